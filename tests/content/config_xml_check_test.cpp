// Configuration files against the XML parser: which layouts the line rules may read
// or rewrite, and the check of every per-device file before it is sent.
#include "content/config_xml_check.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "content/config_xml.h"
#include "content/xml_fixtures.h"
#include "records/fixed_text.h"
#include "support/temp_folder.h"

namespace plindar {
namespace {

using test::FileExists;
using test::ReadWholeFile;
using test::TempFolder;

// A device file as the devices export it: one entry a line, a WAN table and a
// wireless table.
const std::string kGood =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<Config Name=\"ROOT\">\n"
    "  <Value Name=\"LOID\" Value=\"oldloid\"/>\n"
    "  <Value Name=\"LOID_PASSWD\" Value=\"oldpw\"/>\n"
    "  <Value Name=\"SUSER_PASSWORD\" Value=\"admin1\"/>\n"
    "  <Dir Name=\"ATM_VC_TBL\">\n"
    "    <Value Name=\"WanName\" Value=\"1_INTERNET\"/>\n"
    "    <Value Name=\"vid\" Value=\"0\"/>\n"
    "    <Value Name=\"pppUser\" Value=\"olduser\"/>\n"
    "    <Value Name=\"pppPasswd\" Value=\"oldpass\"/>\n"
    "    <Value Name=\"ChannelMode\" Value=\"2\"/>\n"
    "  </Dir>\n"
    "  <Dir Name=\"WLAN_MBSSIB_TBL\">\n"
    "    <Value Name=\"ssid\" Value=\"oldssid\"/>\n"
    "    <Value Name=\"wpaPSK\" Value=\"oldkey12\"/>\n"
    "  </Dir>\n"
    "</Config>\n";

// Only the first occurrence of from is replaced. If from is missing, EXPECT_NE records a failure
// naming it, but the text comes back unchanged so the rest of the case still runs.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) {
        text.replace(at, from.size(), to);
    }
    return text;
}

std::string WithoutLineEnds(std::string text) {
    std::erase(text, '\n');
    std::erase(text, '\r');
    return text;
}

// Each '\n' becomes end and every other character is copied. For example, "a\nb" with "\r\n" gives
// "a\r\nb". The CRLF and CR-only cases are built this way.
std::string WithLineEnd(const std::string& text, const std::string& end) {
    std::string out;
    for (char c : text) {
        if (c == '\n') {
            out += end;
        } else {
            out += c;
        }
    }
    return out;
}

// Writes FF FE, then each character followed by a zero byte, so "<C" becomes FF FE 3C 00 43 00.
// This is right only for ASCII input, where each character is one code unit.
std::string Utf16LittleEndianWithBom(const std::string& ascii) {
    std::string out = "\xFF\xFE";
    for (char c : ascii) {
        out += c;
        out += '\0';
    }
    return out;
}

// One layout under both modes; line and message_part are checked only when line_rules is false.
struct layout_case {
    const char* name;
    std::string content;
    bool sent_as_is;           // accepted when the file is only copied
    bool line_rules;           // accepted when the rules read and rewrite it
    size_t line;               // where a refusal points
    const char* message_part;  // what a refusal says
};

TEST(ConfigXmlLayout, EachLayoutIsAcceptedOrRefusedWithItsLine) {
    // One declared-Latin-1 text serves both the ASCII-only case that is accepted and the non-ASCII
    // case that is refused.
    const std::string declared_latin1 =
        Replaced(kGood, "encoding=\"UTF-8\"", "encoding=\"ISO-8859-1\"");
    // Only the four not-well-formed cases fail when sent as is. A line of 0 marks a refusal about
    // the whole file, as for UTF-16 and entity declarations.
    const std::vector<layout_case> cases = {
        {"one entry a line", kGood, true, true, 0, ""},
        {"CR LF line ends", WithLineEnd(kGood, "\r\n"), true, true, 0, ""},
        {"a UTF-8 byte order mark", "\xEF\xBB\xBF" + kGood, true, true, 0, ""},
        {"declared ISO-8859-1, ASCII only", declared_latin1, true, true, 0, ""},
        {"a closing comment that names its table",
         Replaced(kGood, "  </Dir>\n  <Dir Name=\"WLAN_",
                  "  </Dir><!-- ATM_VC_TBL done -->\n  <Dir Name=\"WLAN_"),
         true, true, 0, ""},
        {"a comment beside an entry",
         Replaced(kGood, "Value=\"admin1\"/>", "Value=\"admin1\"/> <!-- login -->"), true, true, 0,
         ""},
        {"an unrelated entry in another form",
         Replaced(kGood, "<Dir Name=\"ATM_VC_TBL\">",
                  "<Value Value='x' Name='Other'/><Dir Name=\"ATM_VC_TBL\">"),
         true, true, 0, ""},
        {"a note in an element of its own between entries",
         Replaced(kGood, "  <Value Name=\"SUSER",
                  "  <Note>set at the depot</Note>\n  <Value Name=\"SUSER"),
         true, true, 0, ""},
        {"stray text on the line before an entry",
         Replaced(kGood, "  <Value Name=\"LOID\" ", "stray\n  <Value Name=\"LOID\" "), true, false,
         4, "stray text touches the entry LOID"},
        {"stray text after an entry, past a comment of its own",
         Replaced(kGood, "Value=\"admin1\"/>\n", "Value=\"admin1\"/>\n  <!-- login -->\n  note\n"),
         true, false, 5, "stray text touches the entry SUSER_PASSWORD"},
        {"minified: everything on one line", WithoutLineEnds(kGood), true, false, 1,
         "shares its line"},
        {"CR-only line ends", WithLineEnd(kGood, "\r"), true, false, 1, "carriage return alone"},
        {"two entries on one line",
         Replaced(kGood, "\"oldloid\"/>\n  <Value", "\"oldloid\"/><Value"), true, false, 3,
         "shares its line"},
        {"an entry over two lines",
         Replaced(kGood, "<Value Name=\"pppUser\" Value=\"olduser\"/>",
                  "<Value Name=\"pppUser\" Value=\"olduser\"\n/>"),
         true, false, 9, "over more than one line"},
        {"a commented-out entry",
         Replaced(kGood, "  <Value Name=\"SUSER",
                  "  <!-- <Value Name=\"LOID\" Value=\"x\"/> -->\n  <Value Name=\"SUSER"),
         true, false, 5, "<Value Name=\"LOID"},
        {"a CDATA note naming an entry",
         Replaced(kGood, "  <Value Name=\"SUSER",
                  "  <Note><![CDATA[\n<Value Name=\"SUSER_PASSWORD\" Value=\"note\"/>]]></Note>\n"
                  "  <Value Name=\"SUSER"),
         true, false, 6, "<Value Name=\"SUSER_PASSWORD"},
        {"a comment that would open a WAN entry",
         Replaced(kGood, "  <Dir Name=\"ATM", "  <!-- ATM_VC_TBL -->\n  <Dir Name=\"ATM"), true,
         false, 6, "ATM_VC_TBL"},
        {"single-quoted attributes",
         Replaced(kGood, "<Value Name=\"LOID\" Value=\"oldloid\"/>",
                  "<Value Name='LOID' Value='oldloid'/>"),
         true, false, 3, "is not written as"},
        {"Value before Name",
         Replaced(kGood, "<Value Name=\"pppUser\" Value=\"olduser\"/>",
                  "<Value Value=\"olduser\" Name=\"pppUser\"/>"),
         true, false, 9, "entry pppUser is not written as"},
        {"spaces around the equals sign",
         Replaced(kGood, "<Value Name=\"vid\" Value=\"0\"/>",
                  "<Value Name=\"vid\" Value = \"0\"/>"),
         true, false, 8, "entry vid is not written as"},
        {"an end tag instead of />",
         Replaced(kGood, "<Value Name=\"LOID\" Value=\"oldloid\"/>",
                  "<Value Name=\"LOID\" Value=\"oldloid\"></Value>"),
         true, false, 3, "is not written as"},
        {"declared ISO-8859-1 with a non-ASCII value",
         Replaced(declared_latin1, "olduser", "oldus\xE9r"), true, false, 9,
         "declared as ISO-8859-1"},
        {"UTF-16 with a byte order mark",
         Utf16LittleEndianWithBom(kGood.substr(kGood.find('\n') + 1)), true, false, 0, "UTF-16"},
        {"entity declarations",
         Replaced(kGood, "<Config Name=\"ROOT\">",
                  "<!DOCTYPE Config [<!ENTITY u \"olduser\">]>\n<Config Name=\"ROOT\">"),
         true, false, 0, "declares entities"},
        {"not well-formed: an unclosed element",
         Replaced(kGood, "  </Dir>\n</Config>", "</Config>"), false, false, 17, "not well-formed"},
        {"not well-formed: an unescaped ampersand", Replaced(kGood, "oldpass", "old&pass"), false,
         false, 10, "not well-formed"},
        {"not well-formed: invalid UTF-8", Replaced(kGood, "olduser", "oldus\xE9r"), false, false,
         9, "not well-formed"},
        {"not well-formed: empty", "", false, false, 1, "not well-formed"},
    };
    for (const layout_case& c : cases) {
        // Every failure inside this iteration carries the case name.
        SCOPED_TRACE(c.name);
        const config_xml_reading_stu as_is =
            ReadConfigXml(c.content, "F.xml", CONFIG_XML_SENT_AS_IS);
        EXPECT_EQ(as_is.check.ok, c.sent_as_is) << as_is.check.message;
        const config_xml_reading_stu rules =
            ReadConfigXml(c.content, "F.xml", CONFIG_XML_LINE_RULES);
        EXPECT_EQ(rules.check.ok, c.line_rules) << rules.check.message;
        // An accepted case has no line or message to check.
        if (c.line_rules) {
            continue;
        }
        EXPECT_EQ(rules.check.line, c.line) << rules.check.message;
        EXPECT_NE(rules.check.message.find(c.message_part), std::string::npos)
            << rules.check.message;
        // rfind with position 0 returns 0 only when the message starts with the file name, so this
        // is a prefix test.
        EXPECT_EQ(rules.check.message.rfind("F.xml", 0), 0u) << "names the file first";
        if (c.line != 0) {
            EXPECT_NE(rules.check.message.find("line " + std::to_string(c.line)), std::string::npos)
                << rules.check.message;
        }
    }
}

// Each fixture must pass the stricter line rules, with its bare name standing in as the file name
// in any message.
TEST(ConfigXmlLayout, TheShippedFixturesAreReadByTheRules) {
    for (const char* name :
         {"identity.xml", "wan.xml", "wan_no_channel_mode.xml", "wireless.xml"}) {
        const config_xml_reading_stu reading =
            ReadConfigXml(ReadWholeFile(test::XmlFixturePath(name)), name, CONFIG_XML_LINE_RULES);
        EXPECT_TRUE(reading.check.ok) << name << ": " << reading.check.message;
    }
}

// Copies the template and overwrites six fields. pppUser carries an ampersand, and the rewrite is
// expected to verify, so that value must come out in a form that still parses.
custom_value_stu DeviceRecord(const custom_value_stu& templ) {
    custom_value_stu v = templ;
    WriteFixedText(v.loid, "newloid");
    WriteFixedText(v.loidPassword, "newpw");
    WriteFixedText(v.pppUser[0], "new&user");
    WriteFixedText(v.pppPassword[0], "newpass");
    WriteFixedText(v.ssid_2_4g, "newssid");
    WriteFixedText(v.wlanPsk_2_4g, "newkey123");
    return v;
}

TEST(ConfigXmlVerify, ARewriteHoldsExactlyTheDeviceValues) {
    custom_value_stu templ{};
    std::string message;
    // The template is parsed from the same text that is then read in line-rules mode; that reading
    // is the reference the written file is compared against.
    ASSERT_TRUE(ParseTemplateText(kGood, &templ, &message)) << message;
    const config_xml_reading_stu source = ReadConfigXml(kGood, "F.xml", CONFIG_XML_LINE_RULES);
    ASSERT_TRUE(source.check.ok) << source.check.message;

    const custom_value_stu values = DeviceRecord(templ);
    std::vector<xml_assignment_stu> assignments;
    // RewriteXmlText returns the new text and appends one assignment for each entry it set.
    const std::string written =
        RewriteXmlText(templ.dualBand, values, SheetColumnsOf(templ, true), kGood, &assignments);
    // Verification takes the reading of the chosen file, the written text and the assignments, and
    // passes only if the output matches the source except at the assigned entries.
    const config_xml_check_stu fine = VerifyDeviceXml(source, written, "D.xml", assignments);
    EXPECT_TRUE(fine.ok) << fine.message;
    // LOID, LOID_PASSWD, pppUser, pppPasswd, ssid, wpaPSK; the login password and vid
    // keep their values and their lines.
    EXPECT_EQ(assignments.size(), 6u);

    struct tamper_case {
        const char* name;
        std::string from;
        std::string to;
        const char* message_part;
    };
    // Each tamper is applied to the verified output. The removed vid line ends in "\r\n" because
    // the rewrite writes CRLF line ends, as the untouched test below shows.
    const tamper_case tampered[] = {
        {"a set value other than the device's", "Value=\"newloid\"", "Value=\"newloiD\"",
         "entry LOID does not hold"},
        {"an entry the rules did not set changed", "Value=\"admin1\"", "Value=\"admin2\"",
         "differs from the chosen file"},
        {"an entry lost", "    <Value Name=\"vid\" Value=\"0\"/>\r\n", "",
         "differs from the chosen file"},
        {"an entry added", "</Config>", "<Value Name=\"X\" Value=\"1\"/></Config>",
         "differs from the chosen file"},
        {"markup broken", "</Config>", "</Confi>", "not well-formed"},
    };
    for (const tamper_case& t : tampered) {
        SCOPED_TRACE(t.name);
        // Replaced flags a tamper whose from text is absent from the written file, so a tamper
        // that did nothing cannot pass silently.
        const std::string bad = Replaced(written, t.from, t.to);
        const config_xml_check_stu check = VerifyDeviceXml(source, bad, "D.xml", assignments);
        EXPECT_FALSE(check.ok);
        EXPECT_NE(check.message.find(t.message_part), std::string::npos) << check.message;
        // The message names the device file D.xml first, not the chosen F.xml.
        EXPECT_EQ(check.message.rfind("D.xml", 0), 0u) << check.message;
    }
}

// A value the file's declared encoding cannot hold must stop the write before anything reaches the
// device folder.
TEST(ConfigXmlVerify, AValueTheDeclaredEncodingCannotHoldIsNeverSent) {
    const std::string latin1 = Replaced(kGood, "encoding=\"UTF-8\"", "encoding=\"ISO-8859-1\"");
    TempFolder folder;
    const std::string chosen = folder.Path() + "chosen.xml";
    test::WriteWholeFile(chosen, latin1);
    custom_value_stu templ{};
    std::string message;
    ASSERT_TRUE(ParseTemplateXml(chosen, &templ, &message)) << message;
    custom_value_stu values = DeviceRecord(templ);
    // The bytes C3 A9 are é in UTF-8, which the file's ISO-8859-1 declaration cannot carry as
    // written.
    WriteFixedText(values.pppUser[0], "us\xC3\xA9r");  // é, as UTF-8

    const config_xml_source_stu source = LoadConfigXmlSource(chosen, true);
    ASSERT_TRUE(source.ok) << source.message;
    // The MAC address fixes the device file's name; the next test shows 00:1A:2B:3C:4D:5E landing
    // as ModifyXml/001A2B3C4D5E.xml.
    const xml_write_result result =
        WriteDeviceXml(folder.Path(), source, templ.dualBand, SheetColumnsOf(templ, true), values,
                       "00:1A:2B:3C:4D:5E");
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.message.find("entry pppUser does not hold"), std::string::npos)
        << result.message;
    // Failing the check leaves no file at the path the result reports.
    EXPECT_FALSE(FileExists(result.path)) << "nothing is written for the device";
}

TEST(ConfigXmlUntouched, ASheetAppliedWithoutEditChangesOnlyTheWirelessValues) {
    custom_value_stu templ{};
    std::string message;
    ASSERT_TRUE(ParseTemplateText(kGood, &templ, &message)) << message;
    // With no _OLD entries the loid columns are prefilled from the entries the
    // rewrite writes, so an untouched row gives them back.
    EXPECT_STREQ(templ.loid, "oldloid");
    EXPECT_STREQ(templ.loidPassword, "oldpw");

    // The row as the sheet gives it back untouched: the template's values, and the
    // device's own SSID and key where the store prefilled them.
    custom_value_stu row = templ;
    // These stand in for the device's own SSID and key that the store prefilled into the row.
    WriteFixedText(row.ssid_2_4g, "device-ssid");
    WriteFixedText(row.wlanPsk_2_4g, "device-key1");
    std::vector<xml_assignment_stu> assignments;
    const std::string written =
        RewriteXmlText(templ.dualBand, row, SheetColumnsOf(templ, true), kGood, &assignments);
    // Expected output: kGood with the SSID and key swapped and every line end turned into CRLF.
    const std::string expected =
        WithLineEnd(Replaced(Replaced(kGood, "Value=\"oldssid\"/>", "Value=\"device-ssid\"/>"),
                             "Value=\"oldkey12\"/>", "Value=\"device-key1\"/>"),
                    "\r\n");
    // Replaced lines take the rewrite's indentation; nothing else moves.
    EXPECT_EQ(written,
              Replaced(Replaced(expected, "    <Value Name=\"ssid\"", "  <Value Name=\"ssid\""),
                       "    <Value Name=\"wpaPSK\"", "  <Value Name=\"wpaPSK\""));
    // The other columns equal what the file holds, so only the two wireless entries count as
    // assignments, whereas the edited record in the test above produced six.
    ASSERT_EQ(assignments.size(), 2u);

    // The first WAN's vid 0 has no column: its line stays even though the record's
    // field is empty.
    custom_value_stu empty_vid = row;
    WriteFixedText(empty_vid.vid[0], "");
    // The output is byte-for-byte the same as with the row's original vid.
    EXPECT_EQ(
        RewriteXmlText(templ.dualBand, empty_vid, SheetColumnsOf(templ, true), kGood, nullptr),
        written);
    // No wireless columns: the SSID and key stay what the file holds.
    EXPECT_EQ(RewriteXmlText(templ.dualBand, row, SheetColumnsOf(templ, false), kGood, nullptr),
              WithLineEnd(kGood, "\r\n"));
}

// A device whose file cannot be put in place must fail outright, leaving the earlier file
// untouched and no temporary file behind.
TEST(ConfigXmlDevice, AFileThatCannotBeWrittenIsNeverReplacedByAnOlderOne) {
    TempFolder folder;
    const std::string chosen = folder.Path() + "chosen.xml";
    test::WriteWholeFile(chosen, kGood);
    custom_value_stu templ{};
    std::string message;
    ASSERT_TRUE(ParseTemplateXml(chosen, &templ, &message)) << message;
    const config_xml_source_stu source = LoadConfigXmlSource(chosen, true);
    ASSERT_TRUE(source.ok) << source.message;

    // The device's name is taken by a folder holding an earlier file: the rename
    // cannot land, even for root, and the device must fail rather than go on.
    const std::string taken = folder.Path() + "ModifyXml/001A2B3C4D5E.xml";
    // A directory now occupies the exact path the device file would take.
    std::filesystem::create_directories(taken);
    // The directory is given content so that replacing it by rename fails.
    test::WriteWholeFile(taken + "/stale", "earlier run");
    const xml_write_result result =
        WriteDeviceXml(folder.Path(), source, templ.dualBand, SheetColumnsOf(templ, true),
                       DeviceRecord(templ), "00:1A:2B:3C:4D:5E");
    EXPECT_FALSE(result.ok);
    // The failure names the device file's path along with the fixed message.
    EXPECT_NE(result.message.find("Modify New Xml file fail!"), std::string::npos);
    EXPECT_NE(result.message.find(taken), std::string::npos) << result.message;
    // No temporary file is left behind beside it.
    size_t entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path() + "ModifyXml")) {
        (void)entry;
        ++entries;
    }
    EXPECT_EQ(entries, 1u);
}

}  // namespace
}  // namespace plindar
