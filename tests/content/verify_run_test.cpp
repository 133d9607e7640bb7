// Verification of a customization: reading the wireless values where the rewrite
// puts them, and each device's outcome against the files its receipt names.
#include "content/verify_run.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "content/config_xml.h"
#include "content/config_xml_wireless.h"
#include "content/xml_fixtures.h"
#include "records/fixed_text.h"
#include "records/receipt_reader.h"
#include "records/sha256.h"
#include "support/temp_folder.h"

namespace plindar {
namespace {

using test::ReadWholeFile;
using test::TempFolder;

// memset zeroes every fixed text field, so fields not written read as empty; the 2.4 GHz key holds
// an "&" to check that a value needing XML escaping comes back as written.
custom_value_stu WirelessValues() {
    custom_value_stu values;
    std::memset(&values, 0, sizeof(values));
    WriteFixedText(values.ssid_2_4g, "dev-24g");
    WriteFixedText(values.ssid_5g, "dev-5g");
    WriteFixedText(values.wlanPsk_2_4g, "dev-24g-key&1");
    WriteFixedText(values.wlanPsk_5g, "dev-5g-key");
    return values;
}

// What the rewrite writes for a device is what the reading finds, for both band
// layouts: the verification compares the values meant for the device.
TEST(ConfigXmlWireless, ReadsTheValuesTheRewriteWrote) {
    const std::string wireless = ReadWholeFile(test::XmlFixturePath("wireless.xml"));
    // One radio: the first ssid (inside the table) and WLAN_WPA_PSK.
    const std::string single =
        "<Config>\n<Table Name=\"WLAN_MBSSIB_TBL\">\n  <Value Name=\"ssid\" Value=\"a\"/>\n"
        "  <Value Name=\"wpaPSK\" Value=\"b\"/>\n</Table>\n"
        "<Value Name=\"WLAN_WPA_PSK\" Value=\"c\"/>\n</Config>\n";
    // A negative band means the content is read as it stands, without a rewrite, so the expected
    // values are the fixture's own; default-constructed expectations mean all four values absent.
    const struct {
        const char* what;
        std::string content;
        int band;
        wireless_values_stu expected;
    } cases[] = {
        {"two radios", wireless, kDualBand, {"dev-24g", "dev-5g", "dev-24g-key&1", "dev-5g-key"}},
        {"one radio",
         single,
         kSingleBand,
         {"dev-24g", std::nullopt, "dev-24g-key&1", std::nullopt}},
        {"the chosen file itself",
         wireless,
         -1,
         {"cfg-24g", "cfg-5g-first", "cfg-24g-wpa", "cfg-5g-wpa"}},
        {"no wireless entries", "<Config><Value Name=\"LOID\" Value=\"x\"/></Config>", -1, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string written =
            c.band < 0 ? c.content : RewriteXmlText(c.band, WirelessValues(), c.content);
        wireless_values_stu found;
        std::string message;
        // Reading succeeds with nothing found on a file without wireless entries; it fails only on
        // content that cannot be parsed.
        ASSERT_TRUE(ReadWirelessValues(written, "device.xml", &found, &message)) << message;
        EXPECT_EQ(found.ssid2, c.expected.ssid2);
        EXPECT_EQ(found.ssid5, c.expected.ssid5);
        EXPECT_EQ(found.wpakey2, c.expected.wpakey2);
        EXPECT_EQ(found.wpakey5, c.expected.wpakey5);
    }
    wireless_values_stu found;
    std::string message;
    // Truncated XML fails, and the message names the file name the caller passed.
    EXPECT_FALSE(ReadWirelessValues("<Config><Value", "cut.xml", &found, &message));
    EXPECT_NE(message.find("cut.xml"), std::string::npos) << message;
}

// Keys show their first and last characters around an ellipsis plus their length, counted in
// characters: "été-ké" is 6 characters though longer in UTF-8 bytes. A three-character key and an
// empty key show their length only.
TEST(VerifyRun, KeysAreShownByTheirEndsAndLengthOnly) {
    const struct {
        const char* key;
        const char* shown;
    } cases[] = {
        {"secret-key-1",
         "s\u2026"
         "1 (12 characters)"},
        {"\u00e9t\u00e9-k\u00e9", "\u00e9\u2026\u00e9 (6 characters)"},  // whole characters
        {"abc", "(3 characters)"},
        {"", "(0 characters)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MaskedKey(c.key), c.shown) << c.key;
    }
}

const char kSimMac1[] = "02:5A:00:00:00:01";
const char kSimMac2[] = "02:5A:00:00:00:02";
const char kSimMac3[] = "02:5A:00:00:00:03";
const char kMac4[] = "02:5A:00:00:00:04";
const char kMac5[] = "02:5A:00:00:00:05";

// The top-level SSID is always "five" and WLAN_WPA_PSK takes key5, while WLAN1_SSID takes ssid2;
// no 2.4 GHz key is written, so a reported wpakey2 has nothing to be checked against.
std::string DeviceFile(const std::string& ssid2, const std::string& key5) {
    return "<Config>\n<Value Name=\"SSID\" Value=\"five\"/>\n"
           "<Value Name=\"WLAN_WPA_PSK\" Value=\"" +
           key5 +
           "\"/>\n"
           "<Value Name=\"WLAN1_SSID\" Value=\"" +
           ssid2 + "\"/>\n</Config>\n";
}

class VerifyRunTest : public ::testing::Test {
protected:
    // The per-device file as a customize run leaves it, and its receipt row.
    receipt_row Sent(const std::string& mac, const std::string& content) {
        // The file is written where DeviceXmlPath places it and the receipt names it by file name
        // only, after logo.jpg; the hashes are joined by ';' in the same order as the files, the
        // logo's being 64 'a's.
        const std::string path = DeviceXmlPath(home_.Path(), mac);
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << content;
        receipt_row row;
        row.mac = mac;
        row.operation = "customize";
        row.sent_files = "logo.jpg;" + std::filesystem::path(path).filename().string();
        row.sent_sha256 = std::string(64, 'a') + ";" + Sha256Hex(content.data(), content.size());
        row.result = "success";
        return row;
    }
    // Every call writes the same customize.csv in the home folder, replacing the previous receipt.
    std::string WriteReceipt(const std::vector<receipt_row>& rows) {
        const std::string path = home_.Path() + "customize.csv";
        std::ofstream(path, std::ios::binary) << FormatReceipt(rows);
        return path;
    }
    TempFolder home_;
};

// The logo-only row is loaded among rows with configuration files and later comes out as not
// checked, while a receipt whose only row names no configuration file is refused (next test).
TEST_F(VerifyRunTest, EachDeviceGetsItsOutcomeAndTheRunItsReceipt) {
    receipt_row logo_only;
    logo_only.mac = kMac5;
    logo_only.operation = "customize";
    logo_only.sent_files = "logo.jpg";
    logo_only.sent_sha256 = std::string(64, 'a');
    const std::string receipt = WriteReceipt({Sent(kSimMac1, DeviceFile("one", "key-of-one")),
                                              Sent(kSimMac2, DeviceFile("two", "key-of-two")),
                                              Sent(kSimMac3, DeviceFile("three", "k3k3")),
                                              Sent(kMac4, DeviceFile("four", "k4k4")), logo_only});
    // Changed after the run: no longer what the device was sent.
    std::ofstream(DeviceXmlPath(home_.Path(), kMac4), std::ios::app) << "<!-- -->";

    CVerifyRun run;
    std::string error;
    ASSERT_TRUE(run.Load(home_.Path(), receipt, &error)) << error;
    // As the store holds them: filled up with blanks; MAC case as a device writes it.
    const std::vector<reported_wireless_stu> found = {
        {"02:5a:00:00:00:01", "one   ", "five  ", "untouched", "key-of-one  "},
        {kSimMac2, "two", "five", "", "key-of-TWO"},
        {kMac4, "four", "five", "", "k4k4"},
        {kMac5, "x", "y", "", ""},
    };
    // Results follow receipt order. Device 1 reports a lower-case MAC, blank-padded values and a
    // wpakey2 its file never set, yet verifies. Device 2's key differs only in case and differs.
    // Device 3 is absent from the reports. Device 4 reports matching values, but its file no
    // longer matches the receipt's hash.
    const std::vector<verify_device_stu> results = run.Compare(found);
    ASSERT_EQ(results.size(), 5u);
    EXPECT_EQ(results[0].outcome, VERIFY_VERIFIED);
    EXPECT_EQ(results[1].outcome, VERIFY_DIFFERS);
    ASSERT_EQ(results[1].differing.size(), 1u);
    // Both the expected and the reported key are masked, and only the one differing field is
    // named.
    EXPECT_EQ(DescribeDifferences(results[1].differing),
              "wpakey5 k\u2026o (10 characters) reported k\u2026O (10 characters)");
    EXPECT_EQ(results[2].outcome, VERIFY_NOT_FOUND);
    EXPECT_EQ(results[3].outcome, VERIFY_FILE_CHANGED);
    EXPECT_EQ(results[4].outcome, VERIFY_NOT_CHECKED);
    EXPECT_NE(results[4].reason.find("no configuration file"), std::string::npos);

    // An empty path means the receipt could not be written, with the reason in error.
    const std::string written = run.WriteReceipt(results, 0, &error);
    ASSERT_FALSE(written.empty()) << error;
    EXPECT_TRUE(written.ends_with("-verify.csv")) << written;
    const std::string text = ReadWholeFile(written);
    // The verify receipt never holds a key in plain text.
    EXPECT_EQ(text.find("key-of-two"), std::string::npos) << text;
    std::vector<csv_record_stu> records;
    ASSERT_TRUE(ParseCsv(text, &records, &error)) << error;
    // A header row plus one row for each of the five devices.
    ASSERT_EQ(records.size(), 6u);
    EXPECT_EQ(records[0].fields, std::vector<std::string>(std::begin(kVerifyReceiptColumns),
                                                          std::end(kVerifyReceiptColumns)));
    const char* expected[][3] = {{kSimMac1, "verified", ""},
                                 {kSimMac2, "differs", "wpakey5"},
                                 {kSimMac3, "not found", ""},
                                 {kMac4, "file changed", ""},
                                 {kMac5, "not checked", ""}};
    for (size_t i = 0; i < std::size(expected); ++i) {
        const std::vector<std::string>& row = records[i + 1].fields;
        ASSERT_EQ(row.size(), std::size(kVerifyReceiptColumns));
        EXPECT_EQ(row[0], expected[i][0]);
        EXPECT_EQ(row[1], expected[i][1]);
        EXPECT_EQ(row[2], expected[i][2]);
        // Column 6 of every row names the customize receipt that was verified.
        EXPECT_EQ(row[6], receipt);
    }
}

// Load refuses a receipt from another operation, a row naming no configuration file, and a file
// name leading outside the device folder; for a receipt that does not exist, the error names the
// missing file.
TEST_F(VerifyRunTest, AReceiptThatCannotBeVerifiedIsRefused) {
    receipt_row config = Sent(kSimMac1, DeviceFile("one", "k"));
    config.operation = "config";
    receipt_row logo_only;
    logo_only.mac = kSimMac1;
    logo_only.operation = "customize";
    // A name that climbs out of the folder is no device's file.
    receipt_row climbing = Sent(kSimMac1, DeviceFile("one", "k"));
    // The sent file name climbs out of the folder, so Load treats the row as naming no
    // configuration file rather than reading that path.
    climbing.sent_files = "../../etc/passwd";
    climbing.sent_sha256 = std::string(64, 'a');
    const struct {
        const char* what;
        std::vector<receipt_row> rows;
        const char* message;
    } cases[] = {
        {"a send-config run", {config}, "'config' run"},
        {"no configuration file sent", {logo_only}, "names no configuration file"},
        {"a name outside the folder", {climbing}, "names no configuration file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CVerifyRun run;
        std::string error;
        EXPECT_FALSE(run.Load(home_.Path(), WriteReceipt(c.rows), &error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
    CVerifyRun run;
    std::string error;
    EXPECT_FALSE(run.Load(home_.Path(), home_.Path() + "missing.csv", &error));
    EXPECT_NE(error.find("missing.csv"), std::string::npos) << error;
}

TEST(VerifyRun, TheNewestCustomizeReceiptIsFoundByItsDateAndTime) {
    TempFolder home;
    EXPECT_EQ(NewestCustomizationReceipt(home.Path()), "");
    const char* const files[] = {
        "2024-01-02/235959-customize.csv",   "2024-01-03/000001-customize.csv",
        "2024-01-03/000001-customize-2.csv", "2024-01-03/000001-customize-10.csv",
        "2024-01-03/120000-logo.csv",        "2024-01-03/130000-verify.csv",
        "2024-01-03/140000-customize.txt",   "2024-01-03/1400-customize.csv",
    };
    for (const char* file : files) {
        const std::filesystem::path path = std::filesystem::path(home.Path()) / "Receipts" / file;
        std::filesystem::create_directories(path.parent_path());
        // Every file holds the same header only, so the choice rests on names alone.
        std::ofstream(path) << "mac,result\r\n";
    }
    // home.Path() ends in a separator, so the expected path is joined by plain string
    // concatenation.
    EXPECT_EQ(NewestCustomizationReceipt(home.Path()),
              home.Path() + "Receipts/2024-01-03/000001-customize-10.csv");
}

}  // namespace
}  // namespace plindar
