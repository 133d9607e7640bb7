// Whether the batch sheet's rows are meant for the devices a run is about to
// send to: each row's mac cell checked against the device it will feed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "content/batch_sheet.h"
#include "content/custom_value.h"

namespace plindar {

// How the rows are given to the devices.
enum SheetRowChoice {
    // Row r feeds the r-th device, whatever its mac cell says: a sheet may have
    // been made for other devices and be meant for these.
    SHEET_ROWS_BY_POSITION,
    // Each device takes the row whose mac cell names it: a retry of some devices
    // of a run sends them the rows they had in that run.
    SHEET_ROWS_BY_MAC,
};

// A device whose row names another device, or that has no row.
struct sheet_mismatch_stu {
    size_t device = 0;           // 0-based position in the device list
    uint32_t row = kNoSheetRow;  // the sheet row that would feed it (1 is the first)
    std::string rowMac;          // that row's mac cell as typed
    std::string deviceMac;
};

struct sheet_match_stu {
    std::vector<uint32_t> rows;  // the sheet row of each device, kNoSheetRow for none
    std::vector<sheet_mismatch_stu> mismatches;  // in device order
};

// The rows of `sheet_macs` (the mac cell of each data row, first row first) for
// `devices`. By position a device mismatches when its row's mac cell is filled
// and is not its MAC (blanks around it and letter case aside), or when the sheet
// has no row for it; rows beyond the devices are not sent, so they never
// mismatch. By MAC a device mismatches only when no row names it.
sheet_match_stu MatchSheetRows(const std::vector<std::string>& sheet_macs,
                               const std::vector<std::string>& devices, SheetRowChoice choice);

// Only the devices the sheet has no row for. No option sends a run with such a
// device: it would be sent an empty row, whose values would then be blamed as
// wrong.
sheet_match_stu DevicesWithoutRows(const sheet_match_stu& match);

// Only the rows that name another device: a sheet made for other devices may be
// meant for these, so an operator may accept them.
sheet_match_stu RowsForOtherDevices(const sheet_match_stu& match);

// At most this many mismatches are named; the rest are counted.
constexpr size_t kNamedSheetMismatches = 3;

// The translated lines naming the first mismatches, then how many more there
// are; empty when there is none.
std::string SheetMismatchText(const sheet_match_stu& match);

// The translated refusal of a run with devices the sheet has no row for: the
// lines naming them, then what to do. Empty when every device has a row.
std::string MissingSheetRowsText(const sheet_match_stu& match);

// What a front end needs before it sends a sheet: its records for the devices,
// with the rows chosen, and the mismatches to put to the operator.
struct sheet_for_devices_stu {
    batch_sheet_reading_stu reading;
    sheet_match_stu match;
};

// Reads the sheet's mac column, chooses the rows and reads those rows.
sheet_for_devices_stu ReadBatchSheetForDevices(const std::string& path,
                                               const custom_value_stu& templ,
                                               const std::vector<std::string>& devices,
                                               bool wireless_columns, SheetRowChoice choice);

}  // namespace plindar
