// Customization as an operator runs it: the batch sheet made, checked and used,
// and every device receiving its own configuration file and the logo.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "content/biff8_writer.h"
#include "content/xls_reader.h"
#include "support/child_process.h"
#include "support/temp_folder.h"
#include "support/veth_pair.h"

namespace plindar {
namespace {

using test::BackgroundProcess;
using test::CliCommand;
using test::process_result;
using test::RunProgram;
using test::StagedProgram;

// Device file whose every line ends in CRLF, with LOID_OLD entries and one WAN entry on VLAN 100.
// SetUp writes it as device.xml, and sheets made from it carry the vid1, loid and pppPassword1
// columns the tests below edit.
const char kConfig[] =
    "<Config>\r\n"
    "  <Value Name=\"LOID_OLD\" Value=\"loid0001\"/>\r\n"
    "  <Value Name=\"LOID_PASSWD_OLD\" Value=\"pw01\"/>\r\n"
    "  <Value Name=\"SUSER_PASSWORD\" Value=\"admin123\"/>\r\n"
    "  <Dir Name=\"ATM_VC_TBL\">\r\n"
    "    <Value Name=\"WanName\" Value=\"INTERNET_R_VID_100\"/>\r\n"
    "    <Value Name=\"vid\" Value=\"100\"/>\r\n"
    "    <Value Name=\"pppUser\" Value=\"user1\"/>\r\n"
    "    <Value Name=\"pppPasswd\" Value=\"pass1\"/>\r\n"
    "    <Value Name=\"ChannelMode\" Value=\"2\"/>\r\n"
    "  </Dir>\r\n"
    "</Config>\r\n";

// Copies a sheet cell by cell through our reader and writer, changing the cells
// named by (row, header text), as an operator would edit them.
bool EditSheet(const std::string& from, const std::string& to,
               const std::map<std::pair<uint32_t, std::string>, std::string>& edits) {
    // Returns false when the sheet cannot be opened, or when the resolved edits do not number
    // exactly as many as asked: a header missing from row 0's first 32 columns, or a header
    // repeated in two columns, both break the count. For example, {{2, "vid1"}, "5000"} finds the
    // column whose row 0 reads vid1 and puts 5000 into row 2 of it.
    CXlsReader reader;
    if (!reader.Open(from) || !reader.SelectSheet(0)) {
        return false;
    }
    std::map<std::pair<uint32_t, uint32_t>, std::string> changes;
    for (const auto& [cell, text] : edits) {
        for (uint32_t column = 0; column < 32; ++column) {
            if (reader.ReadCellText(0, column) == cell.second) {
                changes[{cell.first, column}] = text;
            }
        }
    }
    if (changes.size() != edits.size()) {
        return false;
    }
    CBiff8Workbook workbook;
    int sheet = workbook.AddSheet("Sheet1");
    // Only the first 64 rows and 32 columns are copied; anything beyond them is not carried over.
    for (uint32_t row = 0; row < 64; ++row) {
        for (uint32_t column = 0; column < 32; ++column) {
            auto change = changes.find({row, column});
            std::string text =
                change != changes.end() ? change->second : reader.ReadCellText(row, column);
            // Empty texts are never written, so an edit to "" leaves that cell blank in the copy.
            if (!text.empty()) {
                workbook.SetText(sheet, row, column, text);
            }
        }
    }
    // to may be the same path as from; several tests edit batch.xls in place this way.
    return workbook.Save(to);
}

class CliCustomizeTest : public ::testing::Test {
protected:
    // Every test starts with the CRLF device file in its own temporary home, which is also where
    // the CLI writes ModifyXml and ModifyPicture.
    void SetUp() override {
        config_ = home_.Path() + "device.xml";
        std::ofstream(config_, std::ios::binary) << kConfig;
    }
    // link holds the global options placed before the command, either a simulation or a real
    // adapter. The sheet always goes to batch.xls in the home folder, where the tests read it
    // back.
    process_result MakeSheet(std::vector<std::string> link) {
        link.insert(link.end(),
                    {"sheet", "--config", config_, "--out", home_.Path() + "batch.xls"});
        return RunProgram(CliCommand(home_.Path(), link));
    }

    test::TempFolder home_;
    std::string config_;
};

// Row 2 of the sheet is the second device's row, so every message here names device 2's MAC with
// the header and the offending value.
TEST_F(CliCustomizeTest, ASheetValueThatBreaksItsRuleIsReportedWithItsExactMessage) {
    std::vector<std::string> link = {"--simulate",        "3",          "--sim-clock-rate",
                                     test::kFastSimClock, "--sim-seed", "1"};
    process_result sheet = MakeSheet(link);
    ASSERT_EQ(sheet.exit_code, 0) << sheet.err;
    std::string batch = home_.Path() + "batch.xls";

    process_result check = RunProgram(
        CliCommand(home_.Path(), {"--simulate", "3", "--sim-clock-rate", test::kFastSimClock,
                                  "check", "--config", config_, "--sheet", batch}));
    // The sheet as made passes check with exit 0 and only ok on stdout.
    EXPECT_EQ(check.exit_code, 0) << check.err;
    EXPECT_EQ(check.out, "ok\n");

    std::string edited = home_.Path() + "edited.xls";
    ASSERT_TRUE(EditSheet(batch, edited, {{{2, "vid1"}, "5000"}}));
    check = RunProgram(
        CliCommand(home_.Path(), {"--simulate", "3", "--sim-clock-rate", test::kFastSimClock,
                                  "check", "--config", config_, "--sheet", edited}));
    // A value that breaks its rule makes check exit 2, and the message names device, header and
    // value exactly.
    EXPECT_EQ(check.exit_code, 2);
    EXPECT_NE(check.err.find("The MAC:02:5A:00:00:00:02 vid1 value:5000 is invalid."),
              std::string::npos)
        << check.err;

    // What the old reading let through: a VLAN ID with digits in front, a tab in
    // a password.
    const struct {
        const char* header;
        const char* value;
        const char* message;
    } refused[] = {
        {"vid1", "100abc", "The MAC:02:5A:00:00:00:02 vid1 value:100abc is invalid."},
        {"pppPassword1", "pass\t1",
         "The MAC:02:5A:00:00:00:02 pppPassword1 is invalid: it contains the control character "
         "U+0009"},
    };
    // Each edit starts again from the unedited batch sheet, so every check sees exactly one bad
    // value.
    for (const auto& r : refused) {
        ASSERT_TRUE(EditSheet(batch, edited, {{{2, r.header}, r.value}})) << r.header;
        check = RunProgram(
            CliCommand(home_.Path(), {"--simulate", "3", "--sim-clock-rate", test::kFastSimClock,
                                      "check", "--config", config_, "--sheet", edited}));
        EXPECT_EQ(check.exit_code, 2) << r.header;
        EXPECT_NE(check.err.find(r.message), std::string::npos) << check.err;
    }
}

TEST_F(CliCustomizeTest, EveryDeviceGetsItsOwnFileAndTheLogoOverVeth) {
    test::VethPair veth;
    PLINDAR_REQUIRE_VETH(veth);
    test::TempFolder store;
    // One simulator plays four devices on the veth end and keeps what each receives under store,
    // in one folder per colon-less MAC.
    BackgroundProcess devsim({StagedProgram("plindar-devsim"), "--interface", veth.Devices(),
                              "--count", "4", "--store", store.Path()});
    // The CLI must not scan before the simulator is listening, or it would find no devices.
    ASSERT_TRUE(devsim.WaitForLine("ready"));
    process_result sheet = MakeSheet({"--adapter", veth.Host()});
    ASSERT_EQ(sheet.exit_code, 0) << sheet.err;
    std::string batch = home_.Path() + "batch.xls";
    std::map<std::pair<uint32_t, std::string>, std::string> changes;
    // Rows 1 to 4 get loid-1 to loid-4, so each device's file can be told apart from the others'.
    for (uint32_t row = 1; row <= 4; ++row) {
        changes[{row, "loid"}] = "loid-" + std::to_string(row);
    }
    ASSERT_TRUE(EditSheet(batch, batch, changes));

    // A logo larger than 229 x 51 is cropped around its centre.
    std::string logo = home_.Path() + "brand.ppm";
    {
        std::ofstream out(logo, std::ios::binary);
        // Binary PPM of 400 by 120 pixels at 3 bytes each, varied by pixel index, so it is larger
        // than 229 by 51 in both directions and must be cropped before sending.
        out << "P6\n400 120\n255\n";
        for (int i = 0; i < 400 * 120; ++i) {
            out << static_cast<char>(i % 251) << static_cast<char>(i % 13) << '\x80';
        }
    }
    process_result run = RunProgram(
        CliCommand(home_.Path(), {"--adapter", veth.Host(), "customize", "--logo", logo, "--config",
                                  config_, "--sheet", batch, "--devices", "all", "--json"}));
    // The simulator is stopped before any assertion can end the test, and before its store is
    // read.
    devsim.Stop();
    ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
    // With --json the summary must count all four devices as succeeded.
    EXPECT_NE(run.out.find("\"total\": 4, \"succeeded\": 4"), std::string::npos) << run.out;

    std::vector<std::string> logos;
    // ModifyPicture holds the image prepared for sending; one file is expected, shared by all
    // devices.
    for (const auto& entry : std::filesystem::directory_iterator(home_.Path() + "ModifyPicture")) {
        logos.push_back(entry.path().string());
    }
    ASSERT_EQ(logos.size(), 1u);
    std::string sent_logo = test::ReadWholeFile(logos[0]);
    for (int device = 1; device <= 4; ++device) {
        char mac[16];
        // The colon-less upper-case MAC, ending in the device number as two hex digits, names both
        // the store folder and the ModifyXml file.
        std::snprintf(mac, sizeof(mac), "025A000000%02X", device);
        std::string folder = store.Path() + mac + "/";
        // para.1 is what the device received. It must equal the file the CLI wrote for that device
        // and carry that device's own row value in LOID_OLD.
        std::string para = test::ReadWholeFile(folder + "para.1");
        EXPECT_EQ(para, test::ReadWholeFile(home_.Path() + "ModifyXml/" + mac + ".xml")) << mac;
        EXPECT_NE(
            para.find("<Value Name=\"LOID_OLD\" Value=\"loid-" + std::to_string(device) + "\"/>"),
            std::string::npos)
            << para;
        // Every device receives byte for byte the same prepared logo.
        EXPECT_EQ(test::ReadWholeFile(folder + "logo.1"), sent_logo) << mac;
    }
}

// Header text of the sheet's MAC column, used to address its cells by name in EditSheet.
const char kMacHeader[] = "mac(*This column cannot be modified*)";

// A logo that fits goes out as it is only when it is a plain baseline JPEG; any other
// image that fits is re-encoded into the program folder, and that file is sent.
TEST_F(CliCustomizeTest, ASmallLogoIsSentAsItIsOnlyWhenItIsAPlainJpeg) {
    test::VethPair veth;
    PLINDAR_REQUIRE_VETH(veth);
    const std::string jpeg = home_.Path() + "small.jpg";
    std::ofstream(jpeg, std::ios::binary)
        << test::ReadWholeFile(std::string(PLINDAR_LOGO_FIXTURES) + "baseline-40x20.jpg");
    const std::string ppm = home_.Path() + "small.ppm";
    std::ofstream(ppm, std::ios::binary) << "P6\n40 20\n255\n" << std::string(40 * 20 * 3, '\x80');
    const std::string prepared_folder = home_.Path() + "ModifyPicture";
    // Both logos share home_, so the order matters: the JPEG runs first, while ModifyPicture is
    // still absent or empty. Run after the PPM, it would find the PPM's prepared file there.
    for (const std::string& logo : {jpeg, ppm}) {
        SCOPED_TRACE(logo);
        // Each logo gets a fresh store and a fresh one-device simulator, so logo.1 always comes
        // from this iteration.
        test::TempFolder store;
        BackgroundProcess devsim({StagedProgram("plindar-devsim"), "--interface", veth.Devices(),
                                  "--count", "1", "--store", store.Path()});
        ASSERT_TRUE(devsim.WaitForLine("ready"));
        const process_result run =
            RunProgram(CliCommand(home_.Path(), {"--adapter", veth.Host(), "customize", "--logo",
                                                 logo, "--devices", "all", "--json"}));
        devsim.Stop();
        ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
        std::vector<std::string> prepared;
        // ModifyPicture need not exist when nothing was re-encoded, and directory_iterator throws
        // on a missing folder.
        if (std::filesystem::is_directory(prepared_folder)) {
            for (const auto& entry : std::filesystem::directory_iterator(prepared_folder)) {
                prepared.push_back(entry.path().string());
            }
        }
        const std::string sent = test::ReadWholeFile(store.Path() + "025A00000001/logo.1");
        if (logo == jpeg) {
            EXPECT_TRUE(prepared.empty());
            EXPECT_EQ(sent, test::ReadWholeFile(jpeg));
            continue;
        }
        ASSERT_EQ(prepared.size(), 1u);
        EXPECT_EQ(sent, test::ReadWholeFile(prepared[0]));
        // The re-encoded file must begin with the JPEG start-of-image marker.
        EXPECT_EQ(sent.substr(0, 2), "\xFF\xD8") << prepared[0];
    }
}

TEST_F(CliCustomizeTest, ASheetWhoseRowsNameOtherDevicesIsReportedAndRefusedUnlessAccepted) {
    const std::vector<std::string> link = {"--simulate", "3", "--sim-clock-rate",
                                           test::kFastSimClock};
    ASSERT_EQ(MakeSheet(link).exit_code, 0);
    const std::string batch = home_.Path() + "batch.xls";
    const std::string swapped = home_.Path() + "swapped.xls";
    // Row 2's MAC cell now names device 3 in lower case. The expected line quotes the cell as
    // written and names the 2nd selected device in upper case.
    ASSERT_TRUE(EditSheet(batch, swapped, {{{2, kMacHeader}, "02:5a:00:00:00:03"}}));
    const std::string line =
        "Row 2 of the batch sheet is for 02:5a:00:00:00:03, but the 2nd selected device is "
        "02:5A:00:00:00:02.";
    // Prepends the simulation options, so each call below lists only the command and its own
    // options.
    auto run = [&](std::vector<std::string> args) {
        args.insert(args.begin(), link.begin(), link.end());
        return RunProgram(CliCommand(home_.Path(), args));
    };

    process_result check = run({"check", "--config", config_, "--sheet", swapped});
    EXPECT_EQ(check.exit_code, 2);
    EXPECT_NE(check.err.find(line), std::string::npos) << check.err;
    // Accepting the mismatch makes it a warning: the same line still goes to stderr, but check
    // exits 0 with ok.
    check = run({"check", "--config", config_, "--sheet", swapped, "--accept-sheet-mismatch"});
    EXPECT_EQ(check.exit_code, 0) << check.err;
    EXPECT_EQ(check.out, "ok\n");
    EXPECT_NE(check.err.find(line), std::string::npos) << check.err;
    // Two of the three devices: the third row is not sent anywhere, so no mismatch.
    check = run({"check", "--config", config_, "--sheet", batch, "--devices",
                 "02:5A:00:00:00:01,02:5A:00:00:00:02"});
    EXPECT_EQ(check.exit_code, 0) << check.err;
    EXPECT_EQ(check.err, "");

    // Without the accepting option, customize is refused with exit 2, and the message names the
    // option that would allow the run.
    process_result refused =
        run({"customize", "--config", config_, "--sheet", swapped, "--devices", "all"});
    EXPECT_EQ(refused.exit_code, 2);
    EXPECT_NE(refused.err.find(line), std::string::npos) << refused.err;
    EXPECT_NE(refused.err.find("--accept-sheet-mismatch"), std::string::npos) << refused.err;
    // The refusal comes before anything is written; not even the ModifyXml folder is created.
    EXPECT_FALSE(std::filesystem::exists(home_.Path() + "ModifyXml"));

    // With mismatches accepted, all three devices are customized and succeed.
    process_result accepted = run({"customize", "--config", config_, "--sheet", swapped,
                                   "--devices", "all", "--accept-sheet-mismatch", "--json"});
    EXPECT_EQ(accepted.exit_code, 0) << accepted.err;
    EXPECT_NE(accepted.out.find("\"total\": 3, \"succeeded\": 3"), std::string::npos)
        << accepted.out;
}

// The rows-against-devices rule as `check` applies it, one sheet edit a case:
// only a mac cell naming another device, or a device without a row, is reported.
// A sheet made for some devices, its second row's MAC cell perhaps edited, checked
// against the devices it is to feed.
struct sheet_rows_case {
    const char* id;             // the case's name in the test's
    std::string sheet_devices;  // the devices the sheet is made for
    std::string mac_cell;       // row 2's mac cell after editing; "-" keeps it
    std::string check_devices;  // the devices it is checked against
    // Exit code check must return: 0 when the rows fit the devices, 2 when something is reported.
    int exit_code;
    const char* message;  // "" when nothing is reported
};

// Lets gtest print a case by its id in failure output instead of its raw bytes.
void PrintTo(const sheet_rows_case& c, std::ostream* out) {
    *out << c.id;
}

class CliSheetRowsTest : public CliCustomizeTest,
                         public ::testing::WithParamInterface<sheet_rows_case> {};

TEST_P(CliSheetRowsTest, TheSheetRowsAreCheckedAgainstTheDevicesTheyFeed) {
    const sheet_rows_case& c = GetParam();
    const std::string made = home_.Path() + "made.xls";
    process_result sheet = RunProgram(CliCommand(
        home_.Path(), {"--simulate", "3", "--sim-clock-rate", test::kFastSimClock, "sheet",
                       "--config", config_, "--out", made, "--devices", c.sheet_devices}));
    ASSERT_EQ(sheet.exit_code, 0) << sheet.err;
    const std::string batch = home_.Path() + "case.xls";
    std::map<std::pair<uint32_t, std::string>, std::string> changes;
    // With "-" the changes stay empty and EditSheet only copies the sheet; its counts match at
    // zero. With "" the cell ends up blank, because EditSheet writes no empty text.
    if (c.mac_cell != "-") {
        changes[{2, kMacHeader}] = c.mac_cell;
    }
    ASSERT_TRUE(EditSheet(made, batch, changes));
    process_result check = RunProgram(CliCommand(
        home_.Path(), {"--simulate", "3", "--sim-clock-rate", test::kFastSimClock, "check",
                       "--config", config_, "--sheet", batch, "--devices", c.check_devices}));
    EXPECT_EQ(check.exit_code, c.exit_code) << check.out << check.err;
    if (*c.message == '\0') {
        EXPECT_EQ(check.out, "ok\n");
        EXPECT_EQ(check.err, "");
    } else {
        EXPECT_NE(check.err.find(c.message), std::string::npos) << check.err;
    }
}

// The first two of the three simulated devices, used both to make a short sheet and to check
// against fewer devices.
const char kFirstTwo[] = "02:5A:00:00:00:01,02:5A:00:00:00:02";

// MACs compare without regard to case (CaseOnly), a blank MAC cell is not a mismatch, and spare
// rows beyond the selected devices are allowed. Only a row naming another device, or a device left
// without a row, makes check exit 2.
INSTANTIATE_TEST_SUITE_P(
    Cases, CliSheetRowsTest,
    ::testing::Values(sheet_rows_case{"Equal", "all", "-", "all", 0, ""},
                      sheet_rows_case{"CaseOnly", "all", "02:5a:00:00:00:02", "all", 0, ""},
                      sheet_rows_case{"EmptyMacCell", "all", "", "all", 0, ""},
                      sheet_rows_case{"MoreRowsThanDevices", "all", "-", kFirstTwo, 0, ""},
                      sheet_rows_case{
                          "AnotherDevice", "all", "02:5A:00:00:00:03", "all", 2,
                          "Row 2 of the batch sheet is for 02:5A:00:00:00:03, but the 2nd selected "
                          "device is 02:5A:00:00:00:02."},
                      sheet_rows_case{"FewerRowsThanDevices", kFirstTwo, "-", "all", 2,
                                      "The batch sheet has no row for the 3rd selected device, "
                                      "02:5A:00:00:00:03."}),
    [](const ::testing::TestParamInfo<sheet_rows_case>& info) {
        // The ids become the test names, so each must be unique and use only letters and digits.
        return std::string(info.param.id);
    });

// The cells of a sheet's first 64 rows and 32 columns as text, row by row.
std::vector<std::vector<std::string>> SheetTexts(const std::string& path) {
    std::vector<std::vector<std::string>> rows;
    CXlsReader reader;
    // An unreadable file gives an empty grid, which the caller asserts against.
    if (!reader.Open(path)) {
        return rows;
    }
    // The grid is always 64 rows of 32 cells, blank where the sheet has nothing, so callers can
    // index any cell in that range.
    for (uint32_t row = 0; row < 64; ++row) {
        rows.emplace_back();
        for (uint32_t column = 0; column < 32; ++column) {
            rows.back().push_back(reader.ReadCellText(row, column));
        }
    }
    return rows;
}

// Rows may differ in length. Each non-empty cell is written where it stands, so a row widened to
// 33 cells keeps its last one.
bool WriteSheetTexts(const std::string& path, const std::vector<std::vector<std::string>>& rows) {
    CBiff8Workbook workbook;
    const int sheet = workbook.AddSheet("Sheet1");
    for (uint32_t row = 0; row < rows.size(); ++row) {
        for (uint32_t column = 0; column < rows[row].size(); ++column) {
            if (!rows[row][column].empty()) {
                workbook.SetText(sheet, row, column, rows[row][column]);
            }
        }
    }
    return workbook.Save(path);
}

// A column inserted before loid once shifted every later value into the next
// field and `check` said ok; now the sheet is refused by name. A column after the
// last is only noted, and a workbook saved in another format is named.
TEST_F(CliCustomizeTest, AChangedSheetLayoutIsRefusedByNameAndColumnsAfterTheLastAreNoted) {
    ASSERT_EQ(MakeSheet({"--simulate", "3", "--sim-clock-rate", test::kFastSimClock}).exit_code, 0);
    const std::vector<std::vector<std::string>> made = SheetTexts(home_.Path() + "batch.xls");
    ASSERT_FALSE(made.empty());
    // Finds the loid column in the header row; both altered layouts below are placed relative to
    // it.
    const auto loid = std::find(made[0].begin(), made[0].end(), "loid");
    ASSERT_NE(loid, made[0].end());
    const auto loid_column = loid - made[0].begin();

    std::vector<std::vector<std::string>> inserted = made;
    std::vector<std::vector<std::string>> appended = made;
    for (size_t row = 0; row < made.size(); ++row) {
        const bool header = row == 0;
        // A device row is one with a MAC in column 0. Other rows get an empty inserted cell, so
        // they stay blank.
        const bool device = !made[row][0].empty();
        // Inserting at loid's index shifts loid and every later column one place right, so every
        // later value would land in the wrong field if columns were read by position.
        inserted[row].insert(inserted[row].begin() + loid_column, header   ? "note"
                                                                  : device ? "ploam01"
                                                                           : "");
        // This second insertion lies four columns past loid, and the outcome expected below is
        // only a note, never a refusal.
        appended[row].insert(appended[row].begin() + loid_column + 4, header   ? "remarks"
                                                                      : device ? "checked"
                                                                               : "");
    }
    const std::string inserted_path = home_.Path() + "inserted.xls";
    const std::string appended_path = home_.Path() + "appended.xls";
    const std::string zip_path = home_.Path() + "saved-as-xlsx.xls";
    ASSERT_TRUE(WriteSheetTexts(inserted_path, inserted));
    ASSERT_TRUE(WriteSheetTexts(appended_path, appended));
    // An .xls name over content laid out as an Excel 2007 package, so the reader must tell the
    // format from the content, not from the name.
    std::ofstream(zip_path, std::ios::binary)
        << std::string("PK\x03\x04\x14\x00\x00\x00\x08\x00", 10) << "[Content_Types].xml"
        << "xl/workbook.xml";

    // Each call runs check against three simulated devices and the given sheet.
    auto check = [&](const std::string& sheet) {
        return RunProgram(
            CliCommand(home_.Path(), {"--simulate", "3", "--sim-clock-rate", test::kFastSimClock,
                                      "check", "--config", config_, "--sheet", sheet}));
    };
    process_result refused = check(inserted_path);
    EXPECT_EQ(refused.exit_code, 2);
    EXPECT_EQ(refused.out, "");
    // The message must name the file, the header that does not belong, and the header expected in
    // its place.
    for (const std::string& part :
         {inserted_path, std::string("\"note\", is not a column of the batch sheet"),
          std::string("\"loid\" belongs there")}) {
        EXPECT_NE(refused.err.find(part), std::string::npos) << part << "\n" << refused.err;
    }

    process_result noted = check(appended_path);
    EXPECT_EQ(noted.exit_code, 0) << noted.err;
    EXPECT_EQ(noted.out, "ok\n");
    // The appended column is accepted with exit 0 and ok, and stderr notes the header that ended
    // up past the columns read.
    EXPECT_NE(noted.err.find("(\"loginPassword\") are not read."), std::string::npos) << noted.err;

    // The mis-saved workbook is refused with exit 2, and the message names the format and how to
    // save the file instead.
    refused = check(zip_path);
    EXPECT_EQ(refused.exit_code, 2);
    for (const std::string& part :
         {zip_path, std::string("an Excel 2007 or later workbook (.xlsx)"),
          std::string("save it as \"Excel 97-2003 (.xls)\"")}) {
        EXPECT_NE(refused.err.find(part), std::string::npos) << part << "\n" << refused.err;
    }
}

TEST_F(CliCustomizeTest, ASheetWithoutARowForEveryDeviceIsRefusedEvenWithMismatchesAccepted) {
    // A sheet made for the first two of three devices.
    const std::string two = home_.Path() + "two.xls";
    process_result sheet = RunProgram(
        CliCommand(home_.Path(),
                   {"--simulate", "3", "--sim-clock-rate", test::kFastSimClock, "sheet", "--config",
                    config_, "--devices", "02:5A:00:00:00:01,02:5A:00:00:00:02", "--out", two}));
    ASSERT_EQ(sheet.exit_code, 0) << sheet.err;
    // Accepting mismatches does not cover a missing row, for check and for customize alike.
    for (const char* command : {"check", "customize"}) {
        process_result refused = RunProgram(CliCommand(
            home_.Path(),
            {"--simulate", "3", "--sim-clock-rate", test::kFastSimClock, command, "--config",
             config_, "--sheet", two, "--devices", "all", "--accept-sheet-mismatch"}));
        EXPECT_EQ(refused.exit_code, 2) << command;
        EXPECT_NE(
            refused.err.find(
                "The batch sheet has no row for the 3rd selected device, 02:5A:00:00:00:03.\n"
                "Every selected device needs a row in the batch sheet; add the missing rows."),
            std::string::npos)
            << command << "\n"
            << refused.err;
        // The empty row is not checked as if it were the device's.
        EXPECT_EQ(refused.err.find("is invalid"), std::string::npos) << refused.err;
        // Nothing reaches stdout: the refusal comes before any device is handled.
        EXPECT_EQ(refused.out, "") << command;
    }
    EXPECT_FALSE(std::filesystem::exists(home_.Path() + "ModifyXml"));
}

// A receipt of an earlier run in which devices 2 and 4 did not succeed; one
// status text holds a comma, quotes and a line break.
const char kReceipt[] =
    "mac,operation,sent_files,sent_sha256,antitheft_enable,ac_name,dns1,dns2,start_time,"
    "end_time,transfers,bytes,retransmissions,transfer_result,status_code,status_text,result\r\n"
    "02:5A:00:00:00:01,config,025A00000001.xml,ab12,,,,,2026-12-11 10:00:00,"
    "2026-12-11 10:00:01,1,400,0,finished,2,Operate success,success\r\n"
    "02:5A:00:00:00:02,config,025A00000002.xml,cd34,,,,,2026-12-11 10:00:00,"
    "2026-12-11 10:00:01,1,400,0,finished,3,\"Operate fail, \"\"code 9\"\"\r\nretry\",failed\r\n"
    "02:5A:00:00:00:03,config,025A00000003.xml,ef56,,,,,2026-12-11 10:00:00,"
    "2026-12-11 10:00:01,1,400,0,finished,2,Operate success,success\r\n"
    "02:5A:00:00:00:04,config,025A00000004.xml,0789,,,,,2026-12-11 10:00:00,"
    "2026-12-11 10:00:16,1,0,9,fail,5,Transmit fail,failed\r\n";

TEST_F(CliCustomizeTest, ARetryFromAReceiptSendsTheFailedDevicesTheirOwnRows) {
    const std::vector<std::string> link = {"--simulate", "4", "--sim-clock-rate",
                                           test::kFastSimClock};
    ASSERT_EQ(MakeSheet(link).exit_code, 0);
    const std::string batch = home_.Path() + "batch.xls";
    std::map<std::pair<uint32_t, std::string>, std::string> changes;
    for (uint32_t row = 1; row <= 4; ++row) {
        changes[{row, "loid"}] = "loid-" + std::to_string(row);
    }
    ASSERT_TRUE(EditSheet(batch, batch, changes));
    const std::string receipt = home_.Path() + "receipt.csv";
    // Device 2's status text is a quoted field holding a comma, doubled quotes and a CRLF. A
    // reader splitting on every comma or line break would misplace that row's result column.
    std::ofstream(receipt, std::ios::binary) << kReceipt;

    std::vector<std::string> args = link;
    // failed: followed by a path selects the receipt's devices marked failed, here devices 2 and
    // 4.
    args.insert(args.end(), {"customize", "--config", config_, "--sheet", batch, "--devices",
                             "failed:" + receipt, "--json"});
    process_result retry = RunProgram(CliCommand(home_.Path(), args));
    ASSERT_EQ(retry.exit_code, 0) << retry.out << retry.err;
    EXPECT_NE(retry.out.find("\"total\": 2, \"succeeded\": 2"), std::string::npos) << retry.out;
    // No batch-sheet message is expected: device 4 is the 2nd selected device, yet it must get row
    // 4's loid-4. Taking rows by position would have given it loid-2 and raised a mismatch.
    EXPECT_EQ(retry.err.find("batch sheet"), std::string::npos) << retry.err;
    for (int device = 1; device <= 4; ++device) {
        char name[32];
        std::snprintf(name, sizeof(name), "ModifyXml/025A000000%02X.xml", device);
        const bool retried = device == 2 || device == 4;
        // Files exist only for the two retried devices, each carrying its own row's LOID.
        ASSERT_EQ(std::filesystem::exists(home_.Path() + name), retried) << name;
        if (retried) {
            EXPECT_NE(test::ReadWholeFile(home_.Path() + name)
                          .find("Value=\"loid-" + std::to_string(device) + "\""),
                      std::string::npos)
                << name;
        }
    }

    // Once every device of the receipt succeeded a retry has nothing to do.
    const std::string done = home_.Path() + "done.csv";
    // A receipt whose devices all succeeded leaves nothing to send, which is reported with exit 0.
    std::ofstream(done, std::ios::binary)
        << "mac,result\r\n02:5A:00:00:00:01,success\r\n02:5A:00:00:00:02,success\r\n";
    process_result nothing = RunProgram(CliCommand(
        home_.Path(), {"--simulate", "4", "--sim-clock-rate", test::kFastSimClock, "customize",
                       "--config", config_, "--devices", "failed:" + done}));
    EXPECT_EQ(nothing.exit_code, 0) << nothing.err;
    EXPECT_NE(nothing.out.find("nothing to send"), std::string::npos) << nothing.out;

    // A receipt without a result column is refused before anything happens.
    std::ofstream(done, std::ios::binary) << "mac,status\r\n02:5A:00:00:00:01,ok\r\n";
    // A receipt with no result column is refused with exit 2 before any device is handled.
    nothing = RunProgram(CliCommand(
        home_.Path(), {"--simulate", "4", "--sim-clock-rate", test::kFastSimClock, "customize",
                       "--config", config_, "--devices", "failed:" + done}));
    EXPECT_EQ(nothing.exit_code, 2);
    EXPECT_NE(nothing.err.find("has no 'result' column"), std::string::npos) << nothing.err;
}

TEST_F(CliCustomizeTest, ADeviceListFileSkipsBlanksAndCommentsAndRefusesABadLine) {
    const std::string list = home_.Path() + "devices.txt";
    // Lines that are comments, indented comments or blank are skipped, and a CRLF ending is
    // trimmed. A lower-case MAC and a dash-separated MAC are both accepted.
    std::ofstream(list, std::ios::binary) << "# the second shelf\n"
                                             "02:5a:00:00:00:03\r\n"
                                             "\n"
                                             "   # spare\n"
                                             "02-5A-00-00-00-01\n";
    process_result sheet = RunProgram(
        CliCommand(home_.Path(),
                   {"--simulate", "4", "--sim-clock-rate", test::kFastSimClock, "sheet", "--config",
                    config_, "--devices", "@" + list, "--out", home_.Path() + "two.xls"}));
    ASSERT_EQ(sheet.exit_code, 0) << sheet.err;
    // The sheet lists the two devices in file order, not address order, written upper-case with
    // colons.
    EXPECT_NE(sheet.out.find("Batch sheet for 2 devices"), std::string::npos) << sheet.out;
    CXlsReader reader;
    ASSERT_TRUE(reader.Open(home_.Path() + "two.xls"));
    EXPECT_EQ(reader.ReadCellText(1, 0), "02:5A:00:00:00:03");
    EXPECT_EQ(reader.ReadCellText(2, 0), "02:5A:00:00:00:01");

    std::ofstream(list, std::ios::binary) << "02:5A:00:00:00:01\n\n02:5A:00:00:00\n";
    process_result bad = RunProgram(
        CliCommand(home_.Path(), {"--simulate", "4", "--sim-clock-rate", test::kFastSimClock,
                                  "send-config", "--file", config_, "--devices", "@" + list}));
    EXPECT_EQ(bad.exit_code, 2);
    EXPECT_NE(bad.err.find("devices.txt, line 3: '02:5A:00:00:00' is not a MAC address"),
              std::string::npos)
        << bad.err;
    // A file with nothing but a comment names no device and is refused with exit 2.
    std::ofstream(list, std::ios::binary) << "# nobody yet\n";
    bad = RunProgram(
        CliCommand(home_.Path(), {"--simulate", "4", "--sim-clock-rate", test::kFastSimClock,
                                  "send-config", "--file", config_, "--devices", "@" + list}));
    EXPECT_EQ(bad.exit_code, 2);
    EXPECT_NE(bad.err.find("names no device"), std::string::npos) << bad.err;
}

}  // namespace
}  // namespace plindar

namespace plindar {
namespace {

// A device file with LOID entries but no _OLD ones, a first WAN entry without a VLAN
// (no vid column in the sheet) and one wireless table.
const char kUntouchedConfig[] =
    "<Config>\r\n"
    "  <Value Name=\"LOID\" Value=\"oldloid\"/>\r\n"
    "  <Value Name=\"LOID_PASSWD\" Value=\"oldpw\"/>\r\n"
    "  <Value Name=\"SUSER_PASSWORD\" Value=\"admin123\"/>\r\n"
    "  <Dir Name=\"ATM_VC_TBL\">\r\n"
    "    <Value Name=\"WanName\" Value=\"1_TR069_R_VID_\"/>\r\n"
    "    <Value Name=\"vid\" Value=\"0\"/>\r\n"
    "    <Value Name=\"ChannelMode\" Value=\"1\"/>\r\n"
    "  </Dir>\r\n"
    "  <Dir Name=\"WLAN_MBSSIB_TBL\">\r\n"
    "    <Value Name=\"ssid\" Value=\"factory\"/>\r\n"
    "    <Value Name=\"wpaPSK\" Value=\"factory-key\"/>\r\n"
    "  </Dir>\r\n"
    "</Config>\r\n";

// Replaces the first occurrence of line by by. When line is absent, it records a failure and
// returns text unchanged, so the test goes on to compare.
std::string ReplacedLine(std::string text, const std::string& line, const std::string& by) {
    const size_t at = text.find(line);
    EXPECT_NE(at, std::string::npos) << line;
    return at == std::string::npos ? text : text.replace(at, line.size(), by);
}

// The sheet is made and used without any edit. Only the wireless values the store filled in from
// the simulated devices may change; LOID, passwords and the WAN entry stay byte for byte.
TEST_F(CliCustomizeTest, AnUntouchedSheetChangesOnlyTheWirelessValuesTheStorePrefilled) {
    const std::string config = home_.Path() + "untouched.xml";
    std::ofstream(config, std::ios::binary) << kUntouchedConfig;
    const std::string batch = home_.Path() + "untouched.xls";
    const std::vector<std::string> link = {"--simulate",        "3",          "--sim-clock-rate",
                                           test::kFastSimClock, "--sim-seed", "1"};
    std::vector<std::string> args = link;
    args.insert(args.end(), {"sheet", "--config", config, "--out", batch});
    process_result sheet = RunProgram(CliCommand(home_.Path(), args));
    ASSERT_EQ(sheet.exit_code, 0) << sheet.err;
    args = link;
    args.insert(args.end(),
                {"customize", "--config", config, "--sheet", batch, "--devices", "all"});
    process_result run = RunProgram(CliCommand(home_.Path(), args));
    ASSERT_EQ(run.exit_code, 0) << run.out << run.err;

    CXlsReader reader;
    ASSERT_TRUE(reader.Open(batch) && reader.SelectSheet(0)) << reader.LastError();
    uint32_t ssid_column = 0;
    uint32_t key_column = 0;
    // 0 stands for not found, which is unambiguous because column 0 always holds the MAC.
    for (uint32_t column = 0; column < reader.ColumnCount(); ++column) {
        const std::string header = reader.ReadCellText(0, column);
        ssid_column = header == "ssid_2.4g" ? column : ssid_column;
        key_column = header == "wlanPsk_2.4g" ? column : key_column;
        // A WAN entry whose VLAN is 0 gets no vid column in the sheet.
        EXPECT_NE(header, "vid1") << "a WAN entry without a VLAN has no vid column";
    }
    ASSERT_NE(ssid_column, 0u) << "the simulated devices report their SSIDs";
    for (uint32_t row = 1; row <= 3; ++row) {
        std::string mac = reader.ReadCellText(row, 0);
        // Dropping the colons gives the MAC form used to name the ModifyXml files.
        std::erase(mac, ':');
        const std::string ssid = reader.ReadCellText(row, ssid_column);
        const std::string key = reader.ReadCellText(row, key_column);
        ASSERT_FALSE(ssid.empty() || key.empty()) << row;
        // The expected file is the original with only the ssid and wpaPSK lines replaced by the
        // row's values. The replacement lines carry a two-space indent where the originals had
        // four.
        const std::string expected = ReplacedLine(
            ReplacedLine(kUntouchedConfig, "    <Value Name=\"ssid\" Value=\"factory\"/>",
                         "  <Value Name=\"ssid\" Value=\"" + ssid + "\"/>"),
            "    <Value Name=\"wpaPSK\" Value=\"factory-key\"/>",
            "  <Value Name=\"wpaPSK\" Value=\"" + key + "\"/>");
        EXPECT_EQ(test::ReadWholeFile(home_.Path() + "ModifyXml/" + mac + ".xml"), expected) << mac;
    }
}

TEST_F(CliCustomizeTest, AFileThatIsNotLaidOutForTheRulesIsRefusedBeforeTheScan) {
    // Minified: a copy may go as it is, a personalised run may not.
    std::string minified = kConfig;
    // Removing CR and LF puts the whole file on one line, so the entries share lines.
    std::erase(minified, '\r');
    std::erase(minified, '\n');
    const std::string config = home_.Path() + "minified.xml";
    std::ofstream(config, std::ios::binary) << minified;
    process_result sheet = RunProgram(
        CliCommand(home_.Path(), {"--simulate", "2", "--sim-clock-rate", test::kFastSimClock,
                                  "sheet", "--config", config, "--out", "x.xls"}));
    EXPECT_EQ(sheet.exit_code, 2);
    EXPECT_NE(sheet.err.find(config + " line 1: the entry LOID_OLD shares its line"),
              std::string::npos)
        << sheet.err;
    process_result copy = RunProgram(
        CliCommand(home_.Path(), {"--simulate", "2", "--sim-clock-rate", test::kFastSimClock,
                                  "customize", "--config", config, "--devices", "all"}));
    // customize without a sheet copies the file as it is, so the minified text reaches device 1
    // unchanged.
    EXPECT_EQ(copy.exit_code, 0) << copy.err;
    EXPECT_EQ(test::ReadWholeFile(home_.Path() + "ModifyXml/025A00000001.xml"), minified);

    // Not well-formed: refused whatever the mode, and nothing is written.
    const std::string broken = home_.Path() + "broken.xml";
    std::ofstream(broken, std::ios::binary)
        << "<Config>\r\n  <Value Name=\"LOID\" Value=\"a\"/>\r\n";
    // The copy run above wrote device 1's file. Removing it makes the final check prove that the
    // refused run wrote none.
    std::filesystem::remove_all(home_.Path() + "ModifyXml");
    process_result refused = RunProgram(
        CliCommand(home_.Path(), {"--simulate", "2", "--sim-clock-rate", test::kFastSimClock,
                                  "customize", "--config", broken, "--devices", "all"}));
    EXPECT_EQ(refused.exit_code, 2);
    EXPECT_NE(refused.err.find(broken + " line 3: the file is not well-formed XML"),
              std::string::npos)
        << refused.err;
    EXPECT_FALSE(std::filesystem::exists(home_.Path() + "ModifyXml/025A00000001.xml"));
}

TEST_F(CliCustomizeTest, ADeviceWhoseFileCannotBeWrittenIsSentNothingAndTheOthersGoOn) {
    ASSERT_EQ(MakeSheet({"--simulate", "3", "--sim-clock-rate", test::kFastSimClock}).exit_code, 0);
    // An earlier run's file for device 2, under a name this run cannot replace.
    const std::string taken = home_.Path() + "ModifyXml/025A00000002.xml";
    // A folder occupying the file's path makes writing fail for device 2 only, while devices 1 and
    // 3 go on.
    std::filesystem::create_directories(taken);
    process_result run = RunProgram(CliCommand(
        home_.Path(),
        {"--simulate", "3", "--sim-clock-rate", test::kFastSimClock, "customize", "--config",
         config_, "--sheet", home_.Path() + "batch.xls", "--devices", "all", "--json"}));
    // A partial failure exits 1, unlike the exit 2 refusals that come before anything is sent.
    EXPECT_EQ(run.exit_code, 1) << run.out << run.err;
    EXPECT_NE(run.err.find("02:5A:00:00:00:02: Modify New Xml file fail!"), std::string::npos)
        << run.err;
    // The error must name the path that could not be written and say that device 2 was sent
    // nothing.
    EXPECT_NE(run.err.find(taken), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("nothing was sent to 02:5A:00:00:00:02"), std::string::npos) << run.err;
    // The summary still counts all three devices, two of them succeeded.
    EXPECT_NE(run.out.find("\"total\": 3, \"succeeded\": 2"), std::string::npos) << run.out;
}

}  // namespace
}  // namespace plindar
