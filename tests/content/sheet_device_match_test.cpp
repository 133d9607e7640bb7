// The batch sheet's rows checked against the devices they feed, and the rows a
// retry of some devices takes.
#include "content/sheet_device_match.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "content/biff8_writer.h"
#include "records/language.h"
#include "support/temp_folder.h"

namespace plindar {
namespace {

// Passed to InitLanguage by the Chinese ordinal test, which switches back to kEnglishLcid before
// its check so later tests in this process still read English texts.
constexpr unsigned kChineseLcid = 2052;

// The language files are read from the folder the build names in PLINDAR_SOURCE_RESOURCES, so the
// texts checked do not depend on the directory the test runs from.
std::string ShippedFolder() {
    return PLINDAR_SOURCE_RESOURCES;
}

// Upper-case MACs differing only in the last byte; cases spell some of them in lower case or with
// blanks to show that matching ignores both.
const std::string kA = "02:5A:00:00:00:01";
const std::string kB = "02:5A:00:00:00:02";
const std::string kC = "02:5A:00:00:00:03";
const std::string kD = "02:5A:00:00:00:04";

// rows holds one entry per device, the 1-based sheet row it takes or 0 when the sheet has none, as
// in "fewerRows" {1, 2, 0, 0}. mismatched and without_row must be ascending, and without_row a
// subset of mismatched, because the test feeds both to std::set_difference.
struct match_case {
    const char* name;
    std::vector<std::string> sheet_macs;
    std::vector<std::string> devices;
    SheetRowChoice choice;
    std::vector<uint32_t> rows;
    std::vector<size_t> mismatched;        // device positions
    std::vector<size_t> without_row = {};  // those of them the sheet has no row for
};

// Keeps only the device positions, in the match's order, so the filtered matches can be compared
// with a plain vector of positions.
std::vector<size_t> Devices(const sheet_match_stu& match) {
    std::vector<size_t> devices;
    for (const sheet_mismatch_stu& mismatch : match.mismatches) {
        devices.push_back(mismatch.device);
    }
    return devices;
}

class SheetRowMatchTest : public ::testing::TestWithParam<match_case> {};

// The rows for other devices are expected to be mismatched minus without_row: in
// "fewerRowsOneDiffering", {1, 2} minus {2} leaves {1}, the device whose row 2 names kD.
TEST_P(SheetRowMatchTest, RowsAndMismatchesFollowTheRule) {
    const match_case& c = GetParam();
    const sheet_match_stu match = MatchSheetRows(c.sheet_macs, c.devices, c.choice);
    EXPECT_EQ(match.rows, c.rows);
    std::vector<size_t> mismatched;
    for (const sheet_mismatch_stu& mismatch : match.mismatches) {
        mismatched.push_back(mismatch.device);
        // A mismatch carries the device's own MAC as given, not the sheet's, and the row it took,
        // which is 0 for a device without a row.
        EXPECT_EQ(mismatch.deviceMac, c.devices[mismatch.device]);
        EXPECT_EQ(mismatch.row, match.rows[mismatch.device]);
    }
    EXPECT_EQ(mismatched, c.mismatched);
    // Devices without a row are refused whatever the operator says; only rows
    // naming another device are put to the operator.
    EXPECT_EQ(Devices(DevicesWithoutRows(match)), c.without_row);
    std::vector<size_t> other_device;
    std::set_difference(c.mismatched.begin(), c.mismatched.end(), c.without_row.begin(),
                        c.without_row.end(), std::back_inserter(other_device));
    EXPECT_EQ(Devices(RowsForOtherDevices(match)), other_device);
    // The missing-rows text is empty exactly when no device lacks a row, whatever rows name other
    // devices.
    EXPECT_EQ(MissingSheetRowsText(match).empty(), c.without_row.empty());
}

// Each case's name becomes its test name, so names must stay unique and be valid identifiers.
INSTANTIATE_TEST_SUITE_P(
    Cases, SheetRowMatchTest,
    ::testing::Values(
        match_case{"equal", {kA, kB, kC}, {kA, kB, kC}, SHEET_ROWS_BY_POSITION, {1, 2, 3}, {}},
        match_case{"caseAndBlanksOnly",
                   {"02:5a:00:00:00:01", " 02:5A:00:00:00:02\t"},
                   {kA, kB},
                   SHEET_ROWS_BY_POSITION,
                   {1, 2},
                   {}},
        // An empty mac cell says nothing about the device: the row is meant for it.
        match_case{
            "emptyMacCell", {kA, "", "  "}, {kA, kB, kC}, SHEET_ROWS_BY_POSITION, {1, 2, 3}, {}},
        match_case{
            "otherDevice", {kA, kC, kB}, {kA, kB, kC}, SHEET_ROWS_BY_POSITION, {1, 2, 3}, {1, 2}},
        match_case{"fewerRows",
                   {kA, kB},
                   {kA, kB, kC, kD},
                   SHEET_ROWS_BY_POSITION,
                   {1, 2, 0, 0},
                   {2, 3},
                   {2, 3}},
        match_case{"fewerRowsOneDiffering",
                   {kA, kD},
                   {kA, kB, kC},
                   SHEET_ROWS_BY_POSITION,
                   {1, 2, 0},
                   {1, 2},
                   {2}},
        // Rows past the last device are not sent to anyone.
        match_case{"moreRows", {kA, kB, kC, kD}, {kA, kB}, SHEET_ROWS_BY_POSITION, {1, 2}, {}},
        match_case{
            "moreRowsOneDiffering", {kA, kD, kC}, {kA, kB}, SHEET_ROWS_BY_POSITION, {1, 2}, {1}},
        match_case{"noDevices", {kA}, {}, SHEET_ROWS_BY_POSITION, {}, {}},
        // A retry of some devices: each takes the row that names it.
        match_case{
            "byMac", {kA, kB, kC, kD}, {kD, "02:5a:00:00:00:02"}, SHEET_ROWS_BY_MAC, {4, 2}, {}},
        match_case{
            "byMacWithoutItsRow", {kA, "", kC}, {kC, kB}, SHEET_ROWS_BY_MAC, {3, 0}, {1}, {1}}),
    [](const ::testing::TestParamInfo<match_case>& info) { return info.param.name; });

// Twenty-three devices against twenty-one sheet entries give seven mismatches; the text names the
// first three and counts the other four, quoting the sheet's MAC as written, lower case included.
TEST(SheetMismatchTextTest, NamesTheFirstMismatchesWithOrdinalsAndCountsTheRest) {
    InitLanguage(ShippedFolder(), kEnglishLcid);
    std::vector<std::string> devices, sheet;
    for (int i = 1; i <= 23; ++i) {
        char mac[18];
        // %02X writes two upper-case hex digits, so device 11 is "0B" and device 22 is "16"; the
        // 18-byte buffer fits 17 characters and the terminator.
        std::snprintf(mac, sizeof(mac), "02:5A:00:00:01:%02X", i);
        devices.push_back(mac);
        sheet.push_back(i == 1 || i == 2 ? "02:5a:00:00:09:09" : "");
    }
    // Cutting the sheet to 21 entries leaves devices 22 and 23 without a row.
    sheet.resize(21);
    sheet[10] = sheet[11] = sheet[12] = "02:5A:00:00:09:09";
    // Devices 1, 2 and 11 to 13 name another device; 22 and 23 have no row.
    sheet_match_stu match = MatchSheetRows(sheet, devices, SHEET_ROWS_BY_POSITION);
    // Seven is rows 1 and 2, rows 11 to 13, and the two devices past the sheet's end.
    ASSERT_EQ(match.mismatches.size(), 7u);
    EXPECT_EQ(SheetMismatchText(match),
              "Row 1 of the batch sheet is for 02:5a:00:00:09:09, but the 1st selected device is "
              "02:5A:00:00:01:01.\n"
              "Row 2 of the batch sheet is for 02:5a:00:00:09:09, but the 2nd selected device is "
              "02:5A:00:00:01:02.\n"
              "Row 11 of the batch sheet is for 02:5A:00:00:09:09, but the 11th selected device "
              "is 02:5A:00:00:01:0B.\n"
              "... and 4 more.");
    // The ordinals that English spells differently.
    match.mismatches.erase(match.mismatches.begin(), match.mismatches.begin() + 3);
    // With the first three gone the text starts at the 12th device; "12th" and "13th" check the
    // teen ordinals, "22nd" the other ending, and a missing row is listed among rows naming other
    // devices in device order.
    EXPECT_EQ(SheetMismatchText(match),
              "Row 12 of the batch sheet is for 02:5A:00:00:09:09, but the 12th selected device "
              "is 02:5A:00:00:01:0C.\n"
              "Row 13 of the batch sheet is for 02:5A:00:00:09:09, but the 13th selected device "
              "is 02:5A:00:00:01:0D.\n"
              "The batch sheet has no row for the 22nd selected device, 02:5A:00:00:01:16.\n"
              "... and 1 more.");
    // With two mismatches left both are named and no "... and N more" line follows.
    match.mismatches.erase(match.mismatches.begin(), match.mismatches.begin() + 2);
    EXPECT_EQ(SheetMismatchText(match),
              "The batch sheet has no row for the 22nd selected device, 02:5A:00:00:01:16.\n"
              "The batch sheet has no row for the 23rd selected device, 02:5A:00:00:01:17.");
    // A match without mismatches gives no text at all.
    EXPECT_EQ(SheetMismatchText(sheet_match_stu{}), "");
}

TEST(SheetMismatchTextTest, MissingRowsAreNamedAloneWithWhatToDo) {
    InitLanguage(ShippedFolder(), kEnglishLcid);
    // Row 2 names another device, devices 3 and 4 have no row.
    const sheet_match_stu match =
        MatchSheetRows({kA, kC}, {kA, kB, kC, kD}, SHEET_ROWS_BY_POSITION);
    // Only devices without a row are listed, followed by the instruction line; the row naming
    // another device is reported separately through RowsForOtherDevices.
    EXPECT_EQ(MissingSheetRowsText(match),
              "The batch sheet has no row for the 3rd selected device, 02:5A:00:00:00:03.\n"
              "The batch sheet has no row for the 4th selected device, 02:5A:00:00:00:04.\n"
              "Every selected device needs a row in the batch sheet; add the missing rows.");
    EXPECT_EQ(SheetMismatchText(RowsForOtherDevices(match)),
              "Row 2 of the batch sheet is for 02:5A:00:00:00:03, but the 2nd selected device is "
              "02:5A:00:00:00:02.");
}

TEST(SheetMismatchTextTest, ChineseWritesTheNumberAloneInsideItsOwnOrdinal) {
    InitLanguage(ShippedFolder(), kChineseLcid);
    // Row 1 names kB while the first device is kA, and the second device has no row.
    sheet_match_stu match = MatchSheetRows({kB}, {kA, kC}, SHEET_ROWS_BY_POSITION);
    const std::string text = SheetMismatchText(match);
    // The language is restored before the check, so a failing expectation still leaves English for
    // the tests that follow.
    InitLanguage(ShippedFolder(), kEnglishLcid);
    EXPECT_EQ(text,
              "批量表第 1 行是 02:5A:00:00:00:02 的，但选中的第 1 台设备是 02:5A:00:00:00:01。\n"
              "批量表中没有选中的第 2 台设备 02:5A:00:00:00:03 的行。");
}

// A sheet as the operator saved it: header, then rows (trailing empty rows too).
std::string WriteSparseSheet(const std::string& path,
                             const std::vector<std::vector<std::string>>& rows) {
    // Empty strings write no cell, so the saved sheet has gaps where the operator left cells
    // blank, and a trailing {} writes nothing at all.
    CBiff8Workbook workbook;
    const int sheet = workbook.AddSheet("Sheet1");
    for (size_t r = 0; r < rows.size(); ++r) {
        for (size_t c = 0; c < rows[r].size(); ++c) {
            if (!rows[r][c].empty()) {
                workbook.SetText(sheet, static_cast<uint32_t>(r), static_cast<uint32_t>(c),
                                 rows[r][c]);
            }
        }
    }
    // EXPECT_TRUE rather than ASSERT_TRUE, because gtest assertions that return early need a void
    // function; a failed save is reported and the path still returned.
    EXPECT_TRUE(workbook.Save(path));
    return path;
}

TEST(ReadBatchSheetForDevicesTest, ReadsTheMacColumnThenTheChosenRows) {
    test::TempFolder folder;
    custom_value_stu templ{};
    const std::vector<std::string> header = {"mac", "loid", "loidPassword", "ploamPassword",
                                             "loginPassword"};
    // Row 4 holds only a login password: still a data row. Nothing after it.
    const std::string path =
        WriteSparseSheet(folder.Path() + "s.xls",
                         {header, {kA, "LA"}, {kB, "LB"}, {kC, "LC"}, {"", "", "", "", "pw4"}, {}});
    // By MAC, devices kC and kA take rows 3 and 1, so the records follow the device order, LC then
    // LA. sheetMacs has four entries: the password-only row counts with an empty MAC, the trailing
    // empty row does not.
    sheet_for_devices_stu read =
        ReadBatchSheetForDevices(path, templ, {kC, kA}, false, SHEET_ROWS_BY_MAC);
    ASSERT_EQ(read.reading.result, BATCH_READ_OK);
    EXPECT_EQ(read.reading.sheetMacs, (std::vector<std::string>{kA, kB, kC, ""}));
    EXPECT_TRUE(read.match.mismatches.empty());
    ASSERT_EQ(read.reading.records.size(), 2u);
    EXPECT_STREQ(read.reading.records[0].loid, "LC");
    EXPECT_STREQ(read.reading.records[1].loid, "LA");

    // By position five devices find four rows; the fifth gets an empty record.
    read = ReadBatchSheetForDevices(path, templ, {kA, kB, kC, kD, "02:5A:00:00:00:05"}, false,
                                    SHEET_ROWS_BY_POSITION);
    // Devices 1 to 4 take rows 1 to 4; kD meets row 4's empty MAC cell, which is no mismatch, so
    // only the fifth device, at position 4, lacks a row.
    ASSERT_EQ(read.reading.result, BATCH_READ_OK);
    ASSERT_EQ(read.match.mismatches.size(), 1u);
    EXPECT_EQ(read.match.mismatches[0].device, 4u);
    ASSERT_EQ(read.reading.records.size(), 5u);
    EXPECT_STREQ(read.reading.records[3].loginPassword, "pw4");
    EXPECT_STREQ(read.reading.records[4].mac, "");
    EXPECT_STREQ(read.reading.records[4].loginPassword, "");

    // A sheet that cannot be read says so before any row is matched.
    read = ReadBatchSheetForDevices(folder.Path() + "missing.xls", templ, {kA}, false,
                                    SHEET_ROWS_BY_POSITION);
    // An unreadable workbook stops before matching, leaving no rows.
    EXPECT_EQ(read.reading.result, BATCH_READ_NO_WORKBOOK);
    EXPECT_TRUE(read.match.rows.empty());
}

}  // namespace
}  // namespace plindar
