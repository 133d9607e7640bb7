// Configuration files: template extraction, the ordered line rewrite and the
// per-device file, against small fixture files.
#include "content/config_xml.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "content/xml_fixtures.h"
#include "records/fixed_text.h"
#include "support/temp_folder.h"

namespace plindar {
namespace {

using test::FileExists;
using test::ReadWholeFile;
using test::TempFolder;

// The fixtures are kept with LF line ends, so their lines are plain LF splits.
std::vector<std::string> FixtureLines(const std::string& name) {
    // Reads the fixture whole. The check that it holds no carriage return lets the split below use
    // LF alone. Without it, a CR left in a line would sit before the CR LF that JoinCrLf adds.
    std::string content = ReadWholeFile(test::XmlFixturePath(name));
    EXPECT_EQ(content.find('\r'), std::string::npos) << name;
    std::vector<std::string> lines;
    size_t start = 0;
    // Each pass takes the text between start and the next LF. After the last LF, start sits just
    // past it, so text without a final line end never reaches the vector. For example, "a\nb\n"
    // gives {"a", "b"}, and start ends at 4, the content size.
    for (size_t end = content.find('\n'); end != std::string::npos;
         start = end + 1, end = content.find('\n', start)) {
        lines.push_back(content.substr(start, end - start));
    }
    // A fixture whose last line lacked an LF would silently drop that line from the expected
    // lines, so start must have reached the end.
    EXPECT_EQ(start, content.size()) << name << " must end with a line end";
    return lines;
}

// Builds the text the rewrite is expected to produce: every line, the last one included, followed
// by CR LF.
std::string JoinCrLf(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& line : lines) {
        out += line + "\r\n";
    }
    return out;
}

// Gives a replacement line in the form the rewrite emits: two spaces of indentation, then the
// Value element. The value is inserted as given, so callers pass text that is already escaped.
std::string Entry(const std::string& name, const std::string& value) {
    return "  <Value Name=\"" + name + "\" Value=\"" + value + "\"/>";
}

// Fills every field with distinct text so a test can tell which field landed on which line. WAN
// slot k gets vid "10" followed by k+1: slot 0 gets "101", slot 1 gets "102", and slot 9 gets
// "1010". User and password are numbered the same way.
custom_value_stu DeviceValues() {
    custom_value_stu v{};
    WriteFixedText(v.loid, "dev-loid");
    WriteFixedText(v.loidPassword, "dev-loid-pw");
    WriteFixedText(v.loginPassword, "dev-admin");
    WriteFixedText(v.ploamPassword, "dev-ploam");
    WriteFixedText(v.ssid_5g, "dev-5g");
    WriteFixedText(v.wlanPsk_5g, "dev-5g-key");
    WriteFixedText(v.ssid_2_4g, "dev-24g");
    WriteFixedText(v.wlanPsk_2_4g, "dev-24g-key");
    // All kMaxWanEntries slots are filled, not only the counted ones, so a test that raises
    // wanCount can see whether a slot past the usual count gets written.
    for (int k = 0; k < kMaxWanEntries; ++k) {
        const std::string n = std::to_string(k + 1);
        WriteFixedText(v.vid[k], "10" + n);
        WriteFixedText(v.pppUser[k], "dev-user" + n);
        WriteFixedText(v.pppPassword[k], "dev-pw" + n);
    }
    // Two entries are counted by default, so the third WAN entry in wan.xml keeps its template
    // lines unless a case raises the count.
    v.wanCount = 2;
    return v;
}

// One table row: the fixture, the band flag passed to the rewrite, an edit applied to the device
// values, and the lines expected to change. Every line not listed must come out exactly as the
// fixture has it.
struct rewrite_case {
    const char* name;
    const char* fixture;
    int dual_band;
    // Runs on a fresh copy of DeviceValues for each case, so an edit made in one case never
    // reaches the next.
    std::function<void(custom_value_stu&)> change;
    std::map<size_t, std::string> replaced;  // line number (from 1) -> its new text
};

// Each case's expected output is the fixture with only the listed lines swapped in. A rule that
// touches one line too many or too few therefore fails the whole-file comparison, not just a line
// check.
TEST(ConfigXmlRewrite, EachRuleReplacesExactlyItsLines) {
    const std::vector<rewrite_case> cases = {
        {"identity entries, whatever their indentation; LOIDX and loid stay",
         "identity.xml",
         kSingleBand,
         [](custom_value_stu&) {},
         {{3, Entry("LOID", "dev-loid")},
          {4, Entry("LOID_PASSWD", "dev-loid-pw")},
          {5, Entry("LOID_OLD", "dev-loid")},
          {6, Entry("LOID_PASSWD_OLD", "dev-loid-pw")},
          {7, Entry("GPON_PLOAM_PASSWD", "dev-ploam")},
          {8, Entry("SUSER_PASSWORD", "dev-admin")}}},
        {"values are written escaped",
         "identity.xml",
         kDualBand,
         [](custom_value_stu& v) {
             // Every XML special character in one value checks that the written value uses the
             // named references.
             WriteFixedText(v.loid, "a&b<c\"d'e>f");
             // An empty password must still produce its entry with an empty value rather than
             // leave the template line in place.
             WriteFixedText(v.loidPassword, "");
             // A tab must come out as a numeric reference.
             WriteFixedText(v.loginPassword, "tab\there");
         },
         {{3, Entry("LOID", "a&amp;b&lt;c&quot;d&apos;e&gt;f")},
          {4, Entry("LOID_PASSWD", "")},
          {5, Entry("LOID_OLD", "a&amp;b&lt;c&quot;d&apos;e&gt;f")},
          {6, Entry("LOID_PASSWD_OLD", "")},
          {7, Entry("GPON_PLOAM_PASSWD", "dev-ploam")},
          {8, Entry("SUSER_PASSWORD", "tab&#9;here")}}},
        {"two interfaces: first SSID only, each table entered once, first group only",
         "wireless.xml",
         kDualBand,
         [](custom_value_stu&) {},
         {{2, Entry("SSID", "dev-5g")},
          {4, Entry("WSC_PSK", "dev-5g-key")},
          {5, Entry("WLAN_WPA_PSK", "dev-5g-key")},
          {6, Entry("WLAN1_SSID", "dev-24g")},
          {7, Entry("WLAN1_WSC_PSK", "dev-24g-key")},
          {8, Entry("WLAN1_WPA_PSK", "dev-24g-key")},
          {10, Entry("ssid", "dev-24g")},
          {11, Entry("wscPsk", "dev-24g-key")},
          {12, Entry("wpaPSK", "dev-24g-key")},
          {18, Entry("ssid", "dev-5g")},
          {19, Entry("wscPsk", "dev-5g-key")},
          {20, Entry("wpaPSK", "dev-5g-key")},
          {26, Entry("WLAN_WPA_PSK", "dev-5g-key")}}},
        {"one interface: first ssid and first WLAN_WPA_PSK, WLAN_MBSSIB_TBL only",
         "wireless.xml",
         kSingleBand,
         [](custom_value_stu&) {},
         {{5, Entry("WLAN_WPA_PSK", "dev-24g-key")},
          {10, Entry("ssid", "dev-24g")},
          {18, Entry("ssid", "dev-24g")},
          {19, Entry("wscPsk", "dev-24g-key")},
          {20, Entry("wpaPSK", "dev-24g-key")}}},
        {"no wireless rules for an unknown band flag",
         "wireless.xml",
         2,
         [](custom_value_stu&) {},
         {}},
        {"two WAN entries: markers open them, the second ChannelMode ends them",
         "wan.xml",
         kSingleBand,
         [](custom_value_stu& v) { WriteFixedText(v.pppUser[1], "a&b<c\"d"); },
         {{6, Entry("vid", "101")},
          {7, Entry("pppUser", "dev-user1")},
          {8, Entry("pppPasswd", "dev-pw1")},
          {13, Entry("vid", "102")},
          {14, Entry("pppUser", "a&amp;b&lt;c&quot;d")},
          {15, Entry("pppPasswd", "dev-pw2")},
          {24, Entry("ssid", "dev-24g")}}},
        {"no WAN entries for a device without any",
         "wan.xml",
         kDualBand,
         [](custom_value_stu& v) { v.wanCount = 0; },
         {{24, Entry("ssid", "dev-5g")}}},
        {"a device count beyond ten is held to ten",
         "wan.xml",
         kDualBand,
         [](custom_value_stu& v) { v.wanCount = 1000; },
         {{6, Entry("vid", "101")},
          {7, Entry("pppUser", "dev-user1")},
          {8, Entry("pppPasswd", "dev-pw1")},
          {13, Entry("vid", "102")},
          {14, Entry("pppUser", "dev-user2")},
          {15, Entry("pppPasswd", "dev-pw2")},
          {20, Entry("vid", "103")},
          {24, Entry("ssid", "dev-5g")}}},
        {"a negative device count opens nothing",
         "wan.xml",
         kDualBand,
         [](custom_value_stu& v) { v.wanCount = -1; },
         {{24, Entry("ssid", "dev-5g")}}},
        {"an entry without ChannelMode: replacement runs on to the next ChannelMode",
         "wan_no_channel_mode.xml",
         kSingleBand,
         [](custom_value_stu&) {},
         {{4, Entry("vid", "101")},
          {5, Entry("pppUser", "dev-user1")},
          {10, Entry("vid", "102")},
          {11, Entry("pppUser", "dev-user2")},
          {12, Entry("pppPasswd", "dev-pw2")},
          {16, Entry("vid", "102")},
          {17, Entry("pppPasswd", "dev-pw2")}}},
    };
    // One folder serves every case. out.xml is written again for each case, which also requires
    // the rewrite to replace the previous case's output.
    TempFolder folder;
    for (const rewrite_case& c : cases) {
        custom_value_stu values = DeviceValues();
        c.change(values);
        // Expected output starts as the fixture lines, and the listed lines are then swapped in by
        // their 1-based number. The ASSERT stops the test before it indexes past the end when a
        // listed number is beyond the fixture.
        std::vector<std::string> expected = FixtureLines(c.fixture);
        for (const auto& [line, text] : c.replaced) {
            ASSERT_LE(line, expected.size()) << c.name;
            expected[line - 1] = text;
        }
        const std::string output = folder.Path() + "out.xml";
        // Goes through the file form of the rewrite, so reading the fixture and writing out.xml
        // are both exercised.
        ASSERT_TRUE(RewriteXmlFile(c.dual_band, values, test::XmlFixturePath(c.fixture), output))
            << c.name;
        // Compared whole, so a change to any unlisted line or to any line end fails the case.
        EXPECT_EQ(ReadWholeFile(output), JoinCrLf(expected)) << c.name;
    }
}

TEST(ConfigXmlRewrite, LineEndsBecomeCrLfAndOtherBytesPassUnchanged) {
    custom_value_stu values = DeviceValues();
    // An LF or a CR LF ends a line and is written as CR LF, and a last line without an end gains
    // one. A CR not followed by LF is an ordinary byte. So "a\nb\r\nc" becomes "a\r\nb\r\nc\r\n",
    // while "stray\rcr\r\r\n" has a single line end and stays as it is. Empty input stays empty. A
    // LOID line is replaced whatever its leading spaces.
    const struct {
        std::string in;
        std::string out;
    } cases[] = {
        {"", ""},
        {"\n\n", "\r\n\r\n"},
        {"a\nb\r\nc", "a\r\nb\r\nc\r\n"},
        {"stray\rcr\r\r\n", "stray\rcr\r\r\n"},
        {"\xff\xfe<Value Name=\"x\" Value=\"\xe4\xb8\xad\x01\"/>\r\n",
         "\xff\xfe<Value Name=\"x\" Value=\"\xe4\xb8\xad\x01\"/>\r\n"},
        {"<Value Name=\"LOID\" Value=\"x\"/>", Entry("LOID", "dev-loid") + "\r\n"},
        {"   <Value Name=\"LOID\" Value=\"x\"/>\nend\n", Entry("LOID", "dev-loid") + "\r\nend\r\n"},
    };
    // Text in, text out, with no files, so these cases cover only the line splitting and the rule
    // matching.
    for (const auto& c : cases) {
        EXPECT_EQ(RewriteXmlText(kSingleBand, values, c.in), c.out) << c.in;
    }
}

// Failures come back as false. When the source cannot be read, no output file may be left behind,
// and a folder given as the source counts as unreadable.
TEST(ConfigXmlRewrite, UnreadableSourceOrUnwritableOutputFails) {
    TempFolder folder;
    const custom_value_stu values = DeviceValues();
    const std::string output = folder.Path() + "out.xml";

    EXPECT_FALSE(RewriteXmlFile(kSingleBand, values, folder.Path() + "missing.xml", output));
    EXPECT_FALSE(FileExists(output));
    EXPECT_FALSE(RewriteXmlFile(kSingleBand, values, folder.Path(), output)) << "a folder";
    EXPECT_FALSE(FileExists(output));
    // Here the source is readable, but the output's folder does not exist, so opening the output
    // fails.
    EXPECT_FALSE(RewriteXmlFile(kSingleBand, values, test::XmlFixturePath("identity.xml"),
                                folder.Path() + "no-such-folder/out.xml"));
}

// The output must be replaced, not overlaid: any of the 4096 'x' bytes left after the new text
// would break the comparison with RewriteXmlText.
TEST(ConfigXmlRewrite, OverwritesAnExistingFileAndMayRewriteInPlace) {
    TempFolder folder;
    const custom_value_stu values = DeviceValues();
    const std::string path = folder.Path() + "device.xml";
    test::WriteWholeFile(path, std::string(4096, 'x'));
    ASSERT_TRUE(RewriteXmlFile(kSingleBand, values, test::XmlFixturePath("identity.xml"), path));
    const std::string once = ReadWholeFile(path);
    EXPECT_EQ(once, RewriteXmlText(kSingleBand, values,
                                   ReadWholeFile(test::XmlFixturePath("identity.xml"))));

    // Source and output are the same path, so this passes only if the source has been read whole
    // before the output is truncated. Rewriting rewritten text gives the same text, since the
    // replaced lines already hold the device values and CR LF ends.
    ASSERT_TRUE(RewriteXmlFile(kSingleBand, values, path, path));
    EXPECT_EQ(ReadWholeFile(path), once);
}

// The template takes LOID and LOID_OLD values from the _OLD entries, as the "-old" expectations
// show. Fields the file does not mention stay empty or zero.
TEST(ConfigXmlTemplate, TakesIdentityEntriesFromTheOldNames) {
    custom_value_stu t;
    // The message starts non-empty, so the test sees that a successful parse clears it.
    std::string message = "stale";
    ASSERT_TRUE(ParseTemplateXml(test::XmlFixturePath("identity.xml"), &t, &message));
    EXPECT_EQ(message, "");
    EXPECT_STREQ(t.loid, "cfg-loid-old");
    EXPECT_STREQ(t.loidPassword, "cfg-loid-pw-old");
    EXPECT_STREQ(t.ploamPassword, "cfg-ploam");
    EXPECT_STREQ(t.loginPassword, "cfg-admin");
    EXPECT_EQ(t.wanCount, 0);
    EXPECT_EQ(t.dualBand, 0);
    EXPECT_STREQ(t.ssid_5g, "");
}

// dualBand is set only when both WLAN_ and WLAN1_ occur. The second case shows these bare
// substrings are enough, anywhere, in either order and on one line, without the full table names.
TEST(ConfigXmlTemplate, DualBandNeedsBothInterfaceNames) {
    const struct {
        const char* content;
        int dual_band;
    } cases[] = {
        {"<a WLAN_MBSSIB_TBL>\n<b WLAN1_MBSSIB_TBL>\n", 1},
        {"<x WLAN1_ WLAN_/>", 1},
        {"<a WLAN1_MBSSIB_TBL>\n", 0},
        {"<a WLAN_MBSSIB_TBL>\n", 0},
        {"", 0},
    };
    for (const auto& c : cases) {
        custom_value_stu t;
        // A null message pointer is accepted.
        ASSERT_TRUE(ParseTemplateText(c.content, &t, nullptr)) << c.content;
        EXPECT_EQ(t.dualBand, c.dual_band) << c.content;
    }
    custom_value_stu t;
    // Uses the overload without a message argument.
    ASSERT_TRUE(ParseTemplateXml(test::XmlFixturePath("wireless.xml"), &t));
    EXPECT_EQ(t.dualBand, 1);
}

// wan.xml has three entries. Each entry takes the Value lines after its marker, up to its
// ChannelMode, which closes it.
TEST(ConfigXmlTemplate, WanEntriesInOrderEndedByChannelMode) {
    custom_value_stu t;
    ASSERT_TRUE(ParseTemplateXml(test::XmlFixturePath("wan.xml"), &t));
    ASSERT_EQ(t.wanCount, 3);
    const char* expected[3][5] = {
        {"1_TR069_R_VID_46", "46", "", "", "1"},
        {"2_INTERNET_R_VID_41", "41", "user&co", "p<w\"AB'>", "2"},
        {"3_OTHER_B_VID_45", "45", "", "", "1"},
    };
    for (int k = 0; k < 3; ++k) {
        EXPECT_STREQ(t.WanName[k], expected[k][0]) << k;
        EXPECT_STREQ(t.vid[k], expected[k][1]) << k;
        EXPECT_STREQ(t.pppUser[k], expected[k][2]) << k;
        EXPECT_STREQ(t.pppPassword[k], expected[k][3]) << k;
        EXPECT_STREQ(t.ChannelMode[k], expected[k][4]) << k;
    }
    // t was never initialised, so an empty slot after the last entry shows that the parse clears
    // the whole record before filling it.
    EXPECT_STREQ(t.WanName[3], "");
    EXPECT_EQ(t.dualBand, 0);

    // The second entry has no ChannelMode, so the third's lines land in it too.
    ASSERT_TRUE(ParseTemplateXml(test::XmlFixturePath("wan_no_channel_mode.xml"), &t));
    // Reusing t shows a second parse replaces the first one's results: the count falls from 3 to
    // 2.
    ASSERT_EQ(t.wanCount, 2);
    // Slot 1 ends with the third entry's name, vid and password, but with user "u2". Each later
    // line overwrites only the field it names in the entry that is still open.
    EXPECT_STREQ(t.WanName[1], "third");
    EXPECT_STREQ(t.vid[1], "30");
    EXPECT_STREQ(t.pppUser[1], "u2");
    EXPECT_STREQ(t.pppPassword[1], "p3");
    EXPECT_STREQ(t.ChannelMode[1], "1");
}

// entries WAN entries, each opened by its marker line and closed by ChannelMode; the
// eleventh's ChannelMode would not even fit its field.
std::string WanTable(int entries) {
    // Entry n gets a marker with Entry="n", WanName "wan" plus n, vid n and ChannelMode n. For n
    // == 11 the ChannelMode is forty '9's, beyond the 7 bytes the refusal message below gives for
    // that field.
    std::string content;
    for (int n = 1; n <= entries; ++n) {
        const std::string id = std::to_string(n);
        content += "<Table Name=\"ATM_VC_TBL\" Entry=\"" + id + "\">\n";
        content += "<Value Name=\"WanName\" Value=\"wan" + id + "\"/>\n";
        content += "<Value Name=\"vid\" Value=\"" + id + "\"/>\n";
        content += "<Value Name=\"ChannelMode\" Value=\"" + (n == 11 ? std::string(40, '9') : id) +
                   "\"/>\n";
    }
    return content;
}

// Parsing eleven entries succeeds even though the eleventh ChannelMode would be refused. That
// shows entries after the tenth are not read at all, while slot 9 holds the tenth.
TEST(ConfigXmlTemplate, KeepsTheFirstTenWanEntries) {
    custom_value_stu t;
    std::string message;
    ASSERT_TRUE(ParseTemplateText(WanTable(11), &t, &message)) << message;
    EXPECT_EQ(t.wanCount, 10);
    EXPECT_STREQ(t.WanName[9], "wan10");
    EXPECT_STREQ(t.vid[9], "10");
    EXPECT_STREQ(t.ChannelMode[9], "10");
}

// Twelve entries with a count of 1000: only ten are rewritten, the tenth getting "10" + "10" =
// "1010". The eleventh and twelfth keep their vid lines as written, without indentation, now
// ending in CR LF.
TEST(ConfigXmlRewrite, AtMostTenWanEntriesAreRewritten) {
    custom_value_stu values = DeviceValues();
    values.wanCount = 1000;
    const std::string out = RewriteXmlText(kSingleBand, values, WanTable(12));
    EXPECT_NE(out.find(Entry("vid", "1010")), std::string::npos) << out;
    EXPECT_NE(out.find("<Value Name=\"vid\" Value=\"11\"/>\r\n"), std::string::npos) << out;
    EXPECT_NE(out.find("<Value Name=\"vid\" Value=\"12\"/>\r\n"), std::string::npos) << out;
}

// A value longer than its field is refused with a message naming the field and its limit, never
// cut short. The length is counted after references are resolved.
TEST(ConfigXmlTemplate, ValueThatDoesNotFitIsRefusedNotCut) {
    const std::string kLong31(31, 'a');
    // The array holds a real zero byte inside the value. sizeof minus one drops only the
    // terminator, so the string built from it keeps the zero byte.
    const char kZeroByteEntry[] = "<Value Name=\"LOID_OLD\" Value=\"a\0b\"/>";
    const struct {
        std::string content;
        std::string message;  // empty: accepted
    } cases[] = {
        {"<Value Name=\"LOID_OLD\" Value=\"" + kLong31 + "\"/>", ""},
        {"<Value Name=\"LOID_OLD\" Value=\"" + kLong31 + "b\"/>",
         "The value of LOID_OLD in the configuration file is longer than 31 bytes"},
        {"<Value Name=\"GPON_PLOAM_PASSWD\" Value=\"" + std::string(34, 'p') + "\"/>",
         "The value of GPON_PLOAM_PASSWD in the configuration file is longer than 33 bytes"},
        // Measured after the references are resolved: 30 + "&" fits.
        {"<Value Name=\"SUSER_PASSWORD\" Value=\"" + std::string(30, 's') + "&amp;\"/>", ""},
        {"<ATM_VC_TBL>\n<Value Name=\"ChannelMode\" Value=\"12345678\"/>",
         "The value of ChannelMode in the configuration file is longer than 7 bytes"},
        {"<ATM_VC_TBL>\n<Value Name=\"pppUser\" Value=\"" + std::string(64, 'u') + "\"/>",
         "The value of pppUser in the configuration file is longer than 63 bytes"},
        // Outside the WAN table nobody reads it.
        {"<Value Name=\"pppUser\" Value=\"" + std::string(64, 'u') + "\"/>", ""},
        {std::string(kZeroByteEntry, sizeof(kZeroByteEntry) - 1),
         "The value of LOID_OLD in the configuration file contains a zero byte"},
    };
    for (const auto& c : cases) {
        custom_value_stu t;
        // The record is filled with 0x55 first, so the check below can tell a record zeroed on
        // failure from one left partly written.
        std::memset(&t, 0x55, sizeof(t));
        std::string message;
        EXPECT_EQ(ParseTemplateText(c.content, &t, &message), c.message.empty()) << c.content;
        EXPECT_EQ(message, c.message);
        if (!c.message.empty()) {
            const custom_value_stu zero{};
            // On a refusal the whole record must be zero, including values parsed before the bad
            // one.
            EXPECT_EQ(std::memcmp(&t, &zero, sizeof(t)), 0) << "left half filled: " << c.content;
        }
    }
    // A value of exactly 31 bytes is kept whole in loid.
    custom_value_stu t;
    ASSERT_TRUE(
        ParseTemplateText("<Value Name=\"LOID_OLD\" Value=\"" + kLong31 + "\"/>", &t, nullptr));
    EXPECT_EQ(std::string(t.loid), kLong31);
}

// The value runs from after Value=" to the first "/> on the same line, and a lone '>' inside does
// not end it. With no "/> later on that line, the value is empty, even when one follows on the
// next line.
TEST(ConfigXmlTemplate, ValueEndsAtFirstCloseOnTheLineOrIsEmpty) {
    const struct {
        const char* line;
        const char* loid;
    } cases[] = {
        {"x<Value Name=\"LOID_OLD\" Value=\"ab\"/><Value Name=\"y\" Value=\"z\"/>", "ab"},
        {"<Value Name=\"LOID_OLD\" Value=\"no close\n\"/>", ""},
        {"<Value Name=\"LOID_OLD\" Value=\"/>", ""},
        {"<Value Name=\"LOID_OLD\" Value=\"1 > 0 &lt; 2\"/>", "1 > 0 < 2"},
    };
    for (const auto& c : cases) {
        custom_value_stu t;
        ASSERT_TRUE(ParseTemplateText(c.line, &t, nullptr)) << c.line;
        EXPECT_STREQ(t.loid, c.loid) << c.line;
    }
}

// Each unreadable path fails with a fixed first line plus the quoted path and its reason. The FIFO
// must be refused by its file type alone.
TEST(ConfigXmlTemplate, UnreadableFileFailsNamingThePathWithoutOpeningAFifo) {
    TempFolder folder;
    const std::string fifo = folder.Path() + "pipe.xml";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const struct {
        std::string path;
        std::string reason;
    } cases[] = {
        {folder.Path() + "missing.xml", "was not found"},
        {folder.Path(), "is a directory"},
        // Opening it for reading would wait for a writer that never comes.
        {fifo, "is not a regular file"},
    };
    for (const auto& c : cases) {
        custom_value_stu t;
        std::string message;
        EXPECT_FALSE(ParseTemplateXml(c.path, &t, &message)) << c.path;
        EXPECT_EQ(message, "Analysis xml settting error?\n'" + c.path + "' " + c.reason);
        // The overload without a message fails in the same way.
        EXPECT_FALSE(ParseTemplateXml(c.path, &t)) << c.path;
    }
}

// Parse, rewrite with the parsed values into the same template, then parse again. The two records
// must match byte for byte, so extraction and rewrite agree on escaping and on where WAN entries
// begin and end.
TEST(ConfigXmlTemplate, ExtractedValuesWrittenBackReadTheSame) {
    TempFolder folder;
    for (const char* fixture : {"identity.xml", "wan.xml", "wan_no_channel_mode.xml"}) {
        custom_value_stu first;
        ASSERT_TRUE(ParseTemplateXml(test::XmlFixturePath(fixture), &first)) << fixture;
        const std::string output = folder.Path() + "round.xml";
        ASSERT_TRUE(RewriteXmlFile(first.dualBand, first, test::XmlFixturePath(fixture), output))
            << fixture;
        custom_value_stu second;
        ASSERT_TRUE(ParseTemplateXml(output, &second)) << fixture;
        EXPECT_EQ(std::memcmp(&first, &second, sizeof(first)), 0) << fixture;
    }
}

// Escaping turns the five special characters into named references and tab, LF and CR into numeric
// ones. Bytes above 0x7F pass unchanged.
TEST(ConfigXmlEscaping, WritesAndResolvesReferences) {
    EXPECT_EQ(EscapeXmlValue("a&b<c>d\"e'f\tg\nh\ri\xc3\xa9"),
              "a&amp;b&lt;c&gt;d&quot;e&apos;f&#9;g&#10;h&#13;i\xc3\xa9");

    // Unescaping resolves named references and decimal or lowercase-x hex numeric references into
    // UTF-8. Uppercase X, values past 0x10FFFF, surrogates, zero, empty or non-digit numbers, a
    // missing semicolon and unknown or uppercase names all stay as written. "&&amp;;" gives "&&;":
    // the first & has no name, "&amp;" becomes "&", and ";" stays.
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"&amp;&lt;&gt;&quot;&apos;", "&<>\"'"},
        {"&#65;&#x42;&#x4a;&#0067;", "ABJC"},
        {"&#233;&#x4E2D;&#x1F600;&#x10FFFF;",
         "\xc3\xa9\xe4\xb8\xad\xf0\x9f\x98\x80\xf4\x8f\xbf\xbf"},
        {"&&amp;;", "&&;"},
        // Not references: kept as they stand.
        {"&#X41;&#x110000;&#xD800;&#0;&#;&#x;&#12a;", "&#X41;&#x110000;&#xD800;&#0;&#;&#x;&#12a;"},
        {"&foo; &AMP; &amp &#65 & amp;", "&foo; &AMP; &amp &#65 & amp;"},
        {"&#00000000000000000000000000000065;", "&#00000000000000000000000000000065;"},
        {"\xff\xfe&", "\xff\xfe&"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UnescapeXmlValue(c.in), c.out) << c.in;
        // Escaping then unescaping must give back every input, malformed references included,
        // because escaping turns each & into &amp; first.
        EXPECT_EQ(UnescapeXmlValue(EscapeXmlValue(c.in)), c.in) << c.in;
    }
}

// Without a sheet, the chosen file is copied byte for byte to ModifyXml/ plus the MAC without
// colons plus ".xml" under the program folder. ModifyXml did not exist beforehand in either
// folder, so the write creates it.
TEST(ConfigXmlDevice, WithoutSheetEachDeviceGetsAByteIdenticalCopy) {
    TempFolder folder;
    const std::string source = folder.Path() + "chosen.xml";
    // Mixed line ends, any layout, no line end at the end: a copy keeps all of it.
    const std::string content =
        "<Config><Value Name=\"LOID\" Value=\"kept\"/><a>x</a>\n\t<b>\xc3\xa9</b>\r\n"
        "</Config>";
    test::WriteWholeFile(source, content);
    std::filesystem::create_directory(folder.Path() + "prog");

    for (const std::string& program : {folder.Path(), folder.Path() + "prog"}) {
        const xml_write_result result = WriteDeviceXml(program, source, false, kSingleBand,
                                                       DeviceValues(), "00:1A:2B:3C:4D:5E");
        ASSERT_TRUE(result.ok) << result.message;
        EXPECT_EQ(result.message, "");
        // folder.Path() ends in '/' and "prog" does not. Either way the result path has exactly
        // one slash before ModifyXml.
        const std::string folder_with_slash = program.back() == '/' ? program : program + "/";
        EXPECT_EQ(result.path, folder_with_slash + "ModifyXml/001A2B3C4D5E.xml");
        EXPECT_EQ(ReadWholeFile(result.path), content);
    }
}

// With a sheet, the device file is the chosen file rewritten with the device values: the same text
// RewriteXmlText gives.
TEST(ConfigXmlDevice, WithSheetTheDeviceValuesAreWritten) {
    TempFolder folder;
    std::filesystem::create_directory(folder.Path() + "ModifyXml");
    const custom_value_stu values = DeviceValues();
    const xml_write_result result = WriteDeviceXml(folder.Path(), test::XmlFixturePath("wan.xml"),
                                                   true, kSingleBand, values, "AA:BB:CC:DD:EE:FF");
    ASSERT_TRUE(result.ok) << result.message;
    EXPECT_EQ(result.path, folder.Path() + "ModifyXml/AABBCCDDEEFF.xml");
    EXPECT_EQ(ReadWholeFile(result.path),
              RewriteXmlText(kSingleBand, values, ReadWholeFile(test::XmlFixturePath("wan.xml"))));
}

TEST(ConfigXmlDevice, EveryFailureIsReported) {
    TempFolder folder;
    const custom_value_stu values = DeviceValues();
    const std::string mac = "00:1A:2B:3C:4D:5E";
    const std::string device_path = folder.Path() + "ModifyXml/001A2B3C4D5E.xml";

    const std::string missing = folder.Path() + "missing.xml";
    // A missing source with a sheet fails with the "Modify" first line and the reason. The device
    // path is still reported, and no file is left at it.
    xml_write_result result = WriteDeviceXml(folder.Path(), missing, true, 0, values, mac);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.message, "Modify New Xml file fail!\n'" + missing + "' was not found");
    EXPECT_EQ(result.path, device_path);
    EXPECT_FALSE(FileExists(device_path));

    // Without a sheet, the same failure carries the "Copy" first line instead.
    result = WriteDeviceXml(folder.Path(), missing, false, 0, values, mac);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.message, "Copy New Xml file fail!\n'" + missing + "' was not found");
    EXPECT_FALSE(FileExists(device_path));

    // ModifyXml taken by a plain file: neither a copy nor a rewrite can land.
    TempFolder blocked;
    // A plain file named ModifyXml stands where the folder must go. Only the first line of each
    // message is checked.
    test::WriteWholeFile(blocked.Path() + "ModifyXml", "not a folder");
    for (bool sheet : {false, true}) {
        result = WriteDeviceXml(blocked.Path(), test::XmlFixturePath("identity.xml"), sheet, 0,
                                values, mac);
        EXPECT_FALSE(result.ok) << sheet;
        EXPECT_EQ(result.message.rfind(
                      sheet ? "Modify New Xml file fail!\n" : "Copy New Xml file fail!\n", 0),
                  0u)
            << result.message;
    }

    // MACs that give no usable file name: empty, only colons (empty once they are removed), one
    // with slashes and dots, and one with a zero byte. Each is refused with an empty path and a
    // fixed message.
    const std::string bad_macs[] = {"", ":::", "00/../../x",
                                    std::string("00\0"
                                                "11",
                                                5)};
    for (const std::string& bad_mac : bad_macs) {
        result = WriteDeviceXml(folder.Path(), test::XmlFixturePath("identity.xml"), false, 0,
                                values, bad_mac);
        EXPECT_FALSE(result.ok) << bad_mac;
        EXPECT_EQ(result.path, "") << bad_mac;
        EXPECT_EQ(result.message, "The device MAC address cannot name a file!") << bad_mac;
    }
}

}  // namespace
}  // namespace plindar
