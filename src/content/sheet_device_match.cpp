// The batch sheet's rows checked against the devices they are sent to.
#include "content/sheet_device_match.h"

#include <algorithm>
#include <iterator>

#include "records/text_trim.h"
#include "records/translate_text.h"

namespace plindar {

namespace {

// MatchSheetRows pairs each device with a sheet row, either by position or by the row's mac cell.
// It records each device's 1-based row, plus a mismatch for every device that has no row or whose
// row has a filled mac cell naming another device. SheetMismatchText turns mismatches into
// translated lines through Fill and Ordinal; DevicesWithoutRows and RowsForOtherDevices split them
// by whether a row exists. ReadBatchSheetForDevices reads the sheet twice: first with an empty row
// list, taking the mac cells from that read, then with the rows the match chose.
constexpr char kRowForOtherDeviceText[] =
    "Row %s of the batch sheet is for %s, but the %s selected device is %s.";
constexpr char kNoRowText[] = "The batch sheet has no row for the %s selected device, %s.";
constexpr char kMoreMismatchesText[] = "... and %s more.";
constexpr char kAddMissingRowsText[] =
    "Every selected device needs a row in the batch sheet; add the missing rows.";

// English ordinals by the last digits; each is a text of its own so that a
// language without such endings can write the number alone.
constexpr char kOrdinalFirst[] = "%sst";
constexpr char kOrdinalSecond[] = "%snd";
constexpr char kOrdinalThird[] = "%srd";
constexpr char kOrdinalOther[] = "%sth";

// Numbers whose last two digits are 11 to 13 keep "th" whatever their last digit; only number %
// 100 is tested, so 111 and 112 also give "111th" and "112th".
constexpr unsigned kTeensFirst = 11;
constexpr unsigned kTeensLast = 13;

// Replaces each %s in turn with the next value. The search resumes after the inserted text, so a
// value that itself contains %s is not filled again. Values beyond the last %s are dropped, and a
// %s with no value left stays as it is.
std::string Fill(std::string text, const std::vector<std::string>& values) {
    size_t from = 0;
    for (const std::string& value : values) {
        const size_t at = text.find("%s", from);
        if (at == std::string::npos) {
            break;
        }
        text.replace(at, 2, value);
        from = at + value.size();
    }
    return text;
}

// Example: 22 has last_two 22, outside 11..13, and 22 % 10 is 2, so "%snd" gives "22nd"; 112 has
// last_two 12, skips the switch and gives "112th".
std::string Ordinal(size_t number) {
    const size_t last_two = number % 100;
    const char* pattern = kOrdinalOther;
    if (last_two < kTeensFirst || last_two > kTeensLast) {
        switch (number % 10) {
            case 1:
                pattern = kOrdinalFirst;
                break;
            case 2:
                pattern = kOrdinalSecond;
                break;
            case 3:
                pattern = kOrdinalThird;
                break;
            default:
                break;
        }
    }
    return Fill(TranslateText(pattern), {std::to_string(number)});
}

// Letter case and blanks around a cell's text are how an operator types, not a
// different device.
bool SameMac(const std::string& cell, const std::string& device) {
    // Only the cell is trimmed; the device's MAC is only lower-cased, so blanks around it would
    // prevent a match.
    return AsciiLower(TrimText(cell)) == AsciiLower(device);
}

bool CellEmpty(const std::string& cell) {
    return TrimText(cell).empty();
}

// A mismatch carries kNoSheetRow exactly when its device had no row; every other mismatch is a
// filled mac cell naming another device, which ForOtherDevice relies on.
bool WithoutRow(const sheet_mismatch_stu& mismatch) {
    return mismatch.row == kNoSheetRow;
}

bool ForOtherDevice(const sheet_mismatch_stu& mismatch) {
    return !WithoutRow(mismatch);
}

// The row list is copied whole, so the result still gives every device's row; only the mismatches
// that `keep` accepts are kept, in their device order.
sheet_match_stu OnlyMismatches(const sheet_match_stu& match,
                               bool (*keep)(const sheet_mismatch_stu&)) {
    sheet_match_stu only;
    only.rows = match.rows;
    std::copy_if(match.mismatches.begin(), match.mismatches.end(),
                 std::back_inserter(only.mismatches), keep);
    return only;
}

}  // namespace

sheet_match_stu MatchSheetRows(const std::vector<std::string>& sheet_macs,
                               const std::vector<std::string>& devices, SheetRowChoice choice) {
    sheet_match_stu match;
    match.rows.assign(devices.size(), kNoSheetRow);
    for (size_t i = 0; i < devices.size(); ++i) {
        // sheet_macs.size() stands for "no row": by MAC it is what find_if yields when no cell
        // names the device, and by position it stays for devices beyond the sheet's last row.
        size_t index = sheet_macs.size();
        if (choice == SHEET_ROWS_BY_MAC) {
            // When several cells name the device, the first such row is taken, so two devices are
            // never told apart by duplicate rows.
            auto named =
                std::find_if(sheet_macs.begin(), sheet_macs.end(),
                             [&](const std::string& cell) { return SameMac(cell, devices[i]); });
            index = static_cast<size_t>(named - sheet_macs.begin());
        } else if (i < sheet_macs.size()) {
            index = i;
        }
        if (index < sheet_macs.size()) {
            // Rows are 1-based: index 0, the first data row, is stored as row 1.
            match.rows[i] = static_cast<uint32_t>(index + 1);
        }
        const bool no_row = index >= sheet_macs.size();
        // An empty mac cell never mismatches. By MAC a found row always names the device, so only
        // no_row can be true there.
        const bool other_device =
            !no_row && !CellEmpty(sheet_macs[index]) && !SameMac(sheet_macs[index], devices[i]);
        if (no_row || other_device) {
            match.mismatches.push_back(
                {i, match.rows[i], no_row ? std::string() : sheet_macs[index], devices[i]});
        }
    }
    return match;
}

std::string SheetMismatchText(const sheet_match_stu& match) {
    std::string text;
    // Example: with 5 mismatches, named is 3, so three lines are written and then "... and 2
    // more.".
    const size_t named = std::min(match.mismatches.size(), kNamedSheetMismatches);
    for (size_t i = 0; i < named; ++i) {
        const sheet_mismatch_stu& mismatch = match.mismatches[i];
        // Devices are counted from 1 in the text: device 0 is the "1st".
        const std::string ordinal = Ordinal(mismatch.device + 1);
        if (!text.empty()) {
            text += '\n';
        }
        text += mismatch.row == kNoSheetRow
                    ? Fill(TranslateText(kNoRowText), {ordinal, mismatch.deviceMac})
                    : Fill(TranslateText(kRowForOtherDeviceText),
                           {std::to_string(mismatch.row), std::string(TrimText(mismatch.rowMac)),
                            ordinal, mismatch.deviceMac});
    }
    if (match.mismatches.size() > named) {
        text += '\n' + Fill(TranslateText(kMoreMismatchesText),
                            {std::to_string(match.mismatches.size() - named)});
    }
    return text;
}

sheet_match_stu DevicesWithoutRows(const sheet_match_stu& match) {
    return OnlyMismatches(match, WithoutRow);
}

sheet_match_stu RowsForOtherDevices(const sheet_match_stu& match) {
    return OnlyMismatches(match, ForOtherDevice);
}

std::string MissingSheetRowsText(const sheet_match_stu& match) {
    const sheet_match_stu missing = DevicesWithoutRows(match);
    if (missing.mismatches.empty()) {
        return {};
    }
    // Only the devices without a row are passed on, so both the named lines and the "more" count
    // cover just those devices.
    return SheetMismatchText(missing) + '\n' + TranslateText(kAddMissingRowsText);
}

sheet_for_devices_stu ReadBatchSheetForDevices(const std::string& path,
                                               const custom_value_stu& templ,
                                               const std::vector<std::string>& devices,
                                               bool wireless_columns, SheetRowChoice choice) {
    sheet_for_devices_stu result;
    // The mac column first: which rows are read depends on it.
    batch_sheet_reading_stu column = ReadBatchSheetRows(path, templ, {}, wireless_columns);
    // A failed first read is returned with an empty match, so callers must check reading.result
    // before trusting match.
    if (column.result != BATCH_READ_OK) {
        result.reading = std::move(column);
        return result;
    }
    result.match = MatchSheetRows(column.sheetMacs, devices, choice);
    // The chosen rows, with kNoSheetRow for devices without one, are read even when there are
    // mismatches; deciding on them is left to the caller.
    result.reading = ReadBatchSheetRows(path, templ, result.match.rows, wireless_columns);
    return result;
}

}  // namespace plindar
