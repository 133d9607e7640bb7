// Batch sheet creation and reading: header layout, prefilled rows, WAN blocks found
// again in the header, and rows taken back by position.
#include "content/batch_sheet.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "content/workbook_file_kind.h"
#include "content/xls_reader.h"
#include "records/decimal_text.h"
#include "records/fixed_text.h"
#include "records/text_trim.h"
#include "records/translate_text.h"

namespace plindar {
namespace {

constexpr char kNotModifiableSuffix[] = "(*This column cannot be modified*)";
constexpr char kMacHeaderPrefix[] = "mac";
constexpr char kTemplateSheetName[] = "Sheet1";
constexpr char kTooLongText[] = "The MAC:%s %s value is longer than %d bytes!";

// Operator texts of a sheet that cannot be read as it is shown. Each names the
// file and, as they apply, the sheet, the row and the column, so the operator can
// find what to correct.
constexpr char kNotXlsText[] =
    "The batch sheet %s is %s, not an Excel 97-2003 workbook. Open it in the spreadsheet "
    "program and save it as \"Excel 97-2003 (.xls)\".";
constexpr char kDamagedXlsText[] =
    "The batch sheet %s cannot be read as an Excel 97-2003 workbook (%s). Open it in the "
    "spreadsheet program and save it as \"Excel 97-2003 (.xls)\".";
constexpr char kNoSheetText[] = "The batch sheet %s has no sheet.";
constexpr char kWrongSheetText[] =
    "The batch sheet %s: the first sheet, \"%s\", is not the batch sheet; the batch sheet is "
    "\"%s\". Move it back to the first place.";
constexpr char kNotBatchSheetText[] =
    "The batch sheet %s: the first sheet, \"%s\", is not a batch sheet; its cell A1 must be "
    "\"%s\".";
constexpr char kMissingColumnText[] =
    "The batch sheet %s, sheet \"%s\": the column \"%s\" is missing; it belongs in column %s.";
constexpr char kExtraColumnText[] =
    "The batch sheet %s, sheet \"%s\": column %s, \"%s\", is not a column of the batch sheet; "
    "\"%s\" belongs there.";
constexpr char kRenamedColumnText[] =
    "The batch sheet %s, sheet \"%s\": column %s is headed \"%s\"; it must be \"%s\".";
constexpr char kMovedColumnText[] =
    "The batch sheet %s, sheet \"%s\": the column \"%s\" is in column %s; it belongs in column "
    "%s.";
constexpr char kIgnoredColumnsText[] =
    "The batch sheet %s, sheet \"%s\": the cells right of column %s (\"%s\") are not read.";
constexpr char kEmptyRowText[] =
    "The batch sheet %s, sheet \"%s\": row %s is empty, but rows below it are filled. Delete "
    "the empty row or fill it.";
constexpr char kUnreadableCellText[] =
    "The batch sheet %s, sheet \"%s\", row %s, column %s (%s): %s. Enter it as text: format "
    "the cell as Text, then type the value again.";

// Why a cell cannot be read, by XlsCellProblem; the placeholder takes the value.
struct cell_problem_text_stu {
    XlsCellProblem problem;
    const char* text;
};
constexpr cell_problem_text_stu kCellProblemTexts[] = {
    {XLS_PROBLEM_DATE, "a date or time cannot be read as it is shown"},
    {XLS_PROBLEM_TOO_MANY_DIGITS,
     "the number %s has more than 15 digits, and the spreadsheet keeps only 15"},
    {XLS_PROBLEM_EXPONENT, "the number %s is shown in exponent form"},
    {XLS_PROBLEM_ROUNDED, "the number %s has more decimals than the cell shows"},
    {XLS_PROBLEM_NUMBER_FORMAT, "the number %s is shown in a format that cannot be read exactly"},
    {XLS_PROBLEM_BOOLEAN, "the cell holds the truth value %s"},
    {XLS_PROBLEM_ERROR, "the cell holds the error %s"},
    {XLS_PROBLEM_FORMULA_TEXT_LOST, "the text of its formula cannot be read"},
};

// Columns are named by letters, as the spreadsheet shows them.
constexpr uint32_t kColumnLetters = 26;
constexpr long long kPppoeChannelMode = 2;
constexpr size_t kHeaderTextCapacity = 32;

// Column widths in characters: wide enough for the header, within reason.
constexpr double kMinColumnWidth = 12;
constexpr double kMaxColumnWidth = 48;
constexpr double kColumnWidthMargin = 2;

constexpr int kTimeYearBase = 1900;

// The sheet's header row and the first device row.
constexpr uint32_t kHeaderRow = 0;
constexpr uint32_t kFirstDeviceRow = 1;

// A header such as "vid%d" for WAN entry k (1-based).
std::string Format(const char* pattern, int k) {
    char text[kHeaderTextCapacity];
    std::snprintf(text, sizeof(text), pattern, k);
    return text;
}

int ClampWanCount(int count) {
    return std::clamp(count, 0, kMaxWanEntries);
}

// The record field a column fills, with its width.
struct field_ref_stu {
    char* data;
    size_t width;
};

field_ref_stu FieldOf(custom_value_stu& record, const batch_column_stu& column) {
    switch (column.field) {
        case BATCH_FIELD_MAC:
            return {record.mac, sizeof(record.mac)};
        case BATCH_FIELD_WAN_NAME:
            return {record.WanName[column.wan], sizeof(record.WanName[column.wan])};
        case BATCH_FIELD_VID:
            return {record.vid[column.wan], sizeof(record.vid[column.wan])};
        case BATCH_FIELD_PPP_USER:
            return {record.pppUser[column.wan], sizeof(record.pppUser[column.wan])};
        case BATCH_FIELD_PPP_PASSWORD:
            return {record.pppPassword[column.wan], sizeof(record.pppPassword[column.wan])};
        case BATCH_FIELD_SSID_5G:
            return {record.ssid_5g, sizeof(record.ssid_5g)};
        case BATCH_FIELD_WLAN_PSK_5G:
            return {record.wlanPsk_5g, sizeof(record.wlanPsk_5g)};
        case BATCH_FIELD_SSID_2_4G:
            return {record.ssid_2_4g, sizeof(record.ssid_2_4g)};
        case BATCH_FIELD_WLAN_PSK_2_4G:
            return {record.wlanPsk_2_4g, sizeof(record.wlanPsk_2_4g)};
        case BATCH_FIELD_LOID:
            return {record.loid, sizeof(record.loid)};
        case BATCH_FIELD_LOID_PASSWORD:
            return {record.loidPassword, sizeof(record.loidPassword)};
        case BATCH_FIELD_PLOAM_PASSWORD:
            return {record.ploamPassword, sizeof(record.ploamPassword)};
        case BATCH_FIELD_LOGIN_PASSWORD:
            return {record.loginPassword, sizeof(record.loginPassword)};
    }
    return {nullptr, 0};
}

// The prefilled value of a device row's cell: the device's MAC, its stored
// wireless texts trimmed, or the template's value.
std::string PrefilledValue(const custom_value_stu& templ, const ap_info_stu& device,
                           const std::string& mac, const batch_column_stu& column) {
    switch (column.field) {
        case BATCH_FIELD_MAC:
            return mac;
        case BATCH_FIELD_SSID_5G:
            return std::string(TrimText(ReadFixedText(device.ssid5)));
        case BATCH_FIELD_WLAN_PSK_5G:
            return std::string(TrimText(ReadFixedText(device.wpakey5)));
        case BATCH_FIELD_SSID_2_4G:
            return std::string(TrimText(ReadFixedText(device.ssid2)));
        case BATCH_FIELD_WLAN_PSK_2_4G:
            return std::string(TrimText(ReadFixedText(device.wpakey2)));
        default:
            break;
    }
    // Only read from here on.
    const field_ref_stu field = FieldOf(const_cast<custom_value_stu&>(templ), column);
    return ReadFixedText(field.data, field.width);
}

// Copies every sheet and cell of a loaded workbook into one that can be written,
// so what the template carries beyond the batch cells survives.
void CopyWorkbook(CXlsReader& reader, CBiff8Workbook* workbook) {
    for (unsigned s = 0; s < reader.SheetCount(); ++s) {
        std::string name;
        int sheet = reader.SheetName(s, &name) ? workbook->AddSheet(name) : -1;
        for (int n = static_cast<int>(s) + 1; sheet < 0; ++n) {
            sheet = workbook->AddSheet("Sheet" + std::to_string(n));
        }
        if (!reader.SelectSheet(s)) {
            continue;
        }
        const uint32_t rows = std::min(reader.RowCount(), kBiff8MaxRows);
        const uint32_t columns = std::min(reader.ColumnCount(), kBiff8MaxColumns);
        for (uint32_t r = 0; r < rows; ++r) {
            for (uint32_t c = 0; c < columns; ++c) {
                const xls_cell_stu cell = reader.ReadCell(r, c);
                if (cell.kind == XLS_CELL_TEXT) {
                    workbook->SetText(sheet, r, c, cell.text);
                } else if (cell.holdsNumber) {
                    workbook->SetNumber(sheet, r, c, cell.number);
                }
            }
        }
    }
    reader.SelectSheet(0);
}

// Fills the placeholders of a translated text in order, without ever reading a
// placeholder inside a value already put in.
std::string FillPlaceholders(std::string text, const std::vector<std::string>& values) {
    size_t from = 0;
    for (const std::string& value : values) {
        const size_t at = text.find('%', from);
        if (at == std::string::npos || at + 1 >= text.size()) {
            break;
        }
        text.replace(at, 2, value);
        from = at + value.size();
    }
    return text;
}

// "A" for column 0, "Z", "AA" and so on.
std::string ColumnName(uint32_t column) {
    std::string name;
    for (uint32_t n = column + 1; n > 0; n = (n - 1) / kColumnLetters) {
        name.insert(name.begin(), static_cast<char>('A' + (n - 1) % kColumnLetters));
    }
    return name;
}

// Rows as the spreadsheet numbers them, from 1.
std::string RowName(uint32_t row) {
    return std::to_string(static_cast<uint64_t>(row) + 1);
}

// A header cell is the written header; the columns that carry a note that
// they cannot be modified may also have lost the note.
bool HeaderMatches(const std::string& text, const batch_column_stu& column) {
    if (text == column.header) {
        return true;
    }
    const std::string_view suffix = kNotModifiableSuffix;
    const std::string_view header = column.header;
    return header.ends_with(suffix) && text == header.substr(0, header.size() - suffix.size());
}

// What a reading needs beyond the reader: the file and sheet for messages.
struct sheet_place_stu {
    std::string path;
    std::string sheet;
};

// The problem of a cell for the operator, its value put in.
std::string CellProblemText(const xls_cell_stu& cell) {
    for (const cell_problem_text_stu& entry : kCellProblemTexts) {
        if (entry.problem == cell.problem) {
            return FillPlaceholders(TranslateText(entry.text), {cell.detail});
        }
    }
    return FillPlaceholders(TranslateText(kCellProblemTexts[0].text), {});
}

// Refuses a cell whose value cannot be read as the sheet shows it.
void RefuseCell(const CXlsReader& reader, const sheet_place_stu& place, uint32_t row,
                uint32_t column, const xls_cell_stu& cell, batch_sheet_reading_stu* reading) {
    reading->result = BATCH_READ_UNREADABLE_CELL;
    reading->records.clear();
    reading->row = row;
    reading->column = column;
    reading->header = reader.ReadCellText(kHeaderRow, column);
    reading->mac = reader.ReadCellText(row, 0);
    reading->message = FillPlaceholders(TranslateText(kUnreadableCellText),
                                        {place.path, place.sheet, RowName(row), ColumnName(column),
                                         reading->header, CellProblemText(cell)});
    reading->error = "row " + RowName(row) + " column " + ColumnName(column) + " (" +
                     reading->header + ") cannot be read as shown: problem " +
                     std::to_string(cell.problem) + " " + cell.detail;
}

// Opens the file as a workbook, or says what it is instead.
bool OpenSheetFile(const std::string& path, CXlsReader* reader, batch_sheet_reading_stu* reading) {
    const WorkbookFileKind kind = SniffWorkbookFile(path);
    if (kind != WORKBOOK_FILE_XLS && kind != WORKBOOK_FILE_UNREADABLE) {
        const std::string what = TranslateText(WorkbookFileKindText(kind));
        reading->message = FillPlaceholders(TranslateText(kNotXlsText), {path, what});
        reading->error = path + " is " + WorkbookFileKindText(kind) + ", not an .xls workbook";
        return false;
    }
    if (!reader->Open(path)) {
        reading->message =
            FillPlaceholders(TranslateText(kDamagedXlsText), {path, reader->LastError()});
        reading->error = reader->LastError();
        return false;
    }
    if (reader->SheetCount() == 0) {
        reading->message = FillPlaceholders(TranslateText(kNoSheetText), {path});
        reading->error = "the workbook has no sheet";
        return false;
    }
    return true;
}

bool IsMacHeader(const CXlsReader& reader) {
    return reader.ReadCellText(kHeaderRow, 0).starts_with(kMacHeaderPrefix);
}

// The first sheet must be the batch sheet: a sheet put in front of it would
// otherwise be read in its place.
bool CheckFirstSheet(CXlsReader* reader, const sheet_place_stu& place,
                     const std::vector<batch_column_stu>& columns,
                     batch_sheet_reading_stu* reading) {
    if (IsMacHeader(*reader)) {
        return true;
    }
    for (unsigned s = 1; s < reader->SheetCount(); ++s) {
        std::string name;
        if (reader->SelectSheet(s) && IsMacHeader(*reader) && reader->SheetName(s, &name)) {
            reading->result = BATCH_READ_WRONG_SHEET;
            reading->message =
                FillPlaceholders(TranslateText(kWrongSheetText), {place.path, place.sheet, name});
            reading->error =
                "the first sheet is \"" + place.sheet + "\"; the batch sheet is \"" + name + "\"";
            return false;
        }
    }
    reading->result = BATCH_READ_BAD_HEADER;
    reading->message = FillPlaceholders(TranslateText(kNotBatchSheetText),
                                        {place.path, place.sheet, columns.front().header});
    reading->error = "the first header does not begin with \"mac\"";
    return false;
}

// Every header cell up to the last column, in place: a column inserted, left
// out, renamed or moved would feed the values to the wrong fields.
bool CheckHeader(const CXlsReader& reader, const sheet_place_stu& place,
                 const std::vector<batch_column_stu>& columns, batch_sheet_reading_stu* reading) {
    const auto count = static_cast<uint32_t>(columns.size());
    std::vector<std::string> found;
    for (uint32_t c = 0; c < std::max(count, reader.ColumnCount()); ++c) {
        found.push_back(reader.ReadCellText(kHeaderRow, c));
    }
    auto expected_at = [&](const std::string& text) -> int {
        for (uint32_t k = 0; k < count; ++k) {
            if (HeaderMatches(text, columns[k])) {
                return static_cast<int>(k);
            }
        }
        return -1;
    };
    for (uint32_t c = 0; c < count; ++c) {
        if (HeaderMatches(found[c], columns[c])) {
            continue;
        }
        const std::string& wanted = columns[c].header;
        const int known = found[c].empty() ? -1 : expected_at(found[c]);
        std::string message;
        if (found[c].empty()) {
            message = FillPlaceholders(TranslateText(kMissingColumnText),
                                       {place.path, place.sheet, wanted, ColumnName(c)});
        } else if (known < 0 && c + 1 < found.size() && HeaderMatches(found[c + 1], columns[c])) {
            message = FillPlaceholders(TranslateText(kExtraColumnText),
                                       {place.path, place.sheet, ColumnName(c), found[c], wanted});
        } else if (known > static_cast<int>(c)) {
            // The column that belongs here is further right, or gone.
            uint32_t moved_to = 0;
            for (uint32_t k = c + 1; k < found.size() && moved_to == 0; ++k) {
                moved_to = HeaderMatches(found[k], columns[c]) ? k : 0;
            }
            message = moved_to != 0
                          ? FillPlaceholders(TranslateText(kMovedColumnText),
                                             {place.path, place.sheet, wanted, ColumnName(moved_to),
                                              ColumnName(c)})
                          : FillPlaceholders(TranslateText(kMissingColumnText),
                                             {place.path, place.sheet, wanted, ColumnName(c)});
        } else {
            message = FillPlaceholders(TranslateText(kRenamedColumnText),
                                       {place.path, place.sheet, ColumnName(c), found[c], wanted});
        }
        reading->result = BATCH_READ_BAD_HEADER;
        reading->row = kHeaderRow;
        reading->column = c;
        reading->header = found[c];
        reading->message = message;
        reading->error =
            "header " + ColumnName(c) + " is \"" + found[c] + "\", expected \"" + wanted + "\"";
        return false;
    }
    return true;
}

// Cells right of the last column are not read; the operator is told once.
std::string IgnoredColumnsNote(const CXlsReader& reader, const sheet_place_stu& place,
                               const std::vector<batch_column_stu>& columns) {
    const auto count = static_cast<uint32_t>(columns.size());
    for (uint32_t row = 0; row < reader.RowCount(); ++row) {
        for (uint32_t c = count; c < reader.ColumnCount(); ++c) {
            if (reader.ReadCell(row, c).kind != XLS_CELL_EMPTY) {
                return FillPlaceholders(
                    TranslateText(kIgnoredColumnsText),
                    {place.path, place.sheet, ColumnName(count - 1), columns.back().header});
            }
        }
    }
    return {};
}

bool RowIsEmpty(const CXlsReader& reader, uint32_t row, uint32_t columns) {
    for (uint32_t c = 0; c < columns; ++c) {
        if (reader.ReadCell(row, c).kind != XLS_CELL_EMPTY) {
            return false;
        }
    }
    return true;
}

// The mac cells of the data rows: up to the last row with a filled cell in the
// batch columns, so rows the operator emptied at the end do not count as rows.
// An empty row above that is refused: rows go to devices by position, and every
// row after it would be a device later than the operator sees.
bool ReadDataRowMacs(const CXlsReader& reader, const sheet_place_stu& place, uint32_t columns,
                     batch_sheet_reading_stu* reading) {
    uint32_t last = 0;
    for (uint32_t row = kFirstDeviceRow; row < reader.RowCount(); ++row) {
        if (!RowIsEmpty(reader, row, columns)) {
            last = row;
        }
    }
    std::vector<std::string> macs;
    for (uint32_t row = kFirstDeviceRow; row <= last; ++row) {
        if (RowIsEmpty(reader, row, columns)) {
            reading->result = BATCH_READ_EMPTY_ROW;
            reading->row = row;
            reading->message = FillPlaceholders(TranslateText(kEmptyRowText),
                                                {place.path, place.sheet, RowName(row)});
            reading->error = "row " + RowName(row) + " is empty, rows below it are filled";
            return false;
        }
        const xls_cell_stu mac = reader.ReadCell(row, 0);
        if (mac.kind == XLS_CELL_UNREADABLE) {
            RefuseCell(reader, place, row, 0, mac, reading);
            return false;
        }
        macs.push_back(mac.text);
    }
    reading->sheetMacs = std::move(macs);
    return true;
}

}  // namespace

std::vector<batch_column_stu> BatchSheetColumns(const custom_value_stu& templ, int wan_count,
                                                bool wireless_columns) {
    std::vector<batch_column_stu> columns;
    columns.push_back({BATCH_FIELD_MAC, -1, std::string(kMacHeaderPrefix) + kNotModifiableSuffix});
    for (int k = 0; k < ClampWanCount(wan_count); ++k) {
        const int entry = k + 1;
        columns.push_back(
            {BATCH_FIELD_WAN_NAME, k, Format("WanName%d", entry) + kNotModifiableSuffix});
        if (ParseAtoi(ReadFixedText(templ.vid[k])) != 0) {
            columns.push_back({BATCH_FIELD_VID, k, Format("vid%d", entry)});
        }
        if (ParseAtoi(ReadFixedText(templ.ChannelMode[k])) == kPppoeChannelMode) {
            columns.push_back({BATCH_FIELD_PPP_USER, k, Format("pppUser%d", entry)});
            columns.push_back({BATCH_FIELD_PPP_PASSWORD, k, Format("pppPassword%d", entry)});
        }
    }
    if (wireless_columns) {
        if (templ.dualBand == 1) {
            columns.push_back({BATCH_FIELD_SSID_5G, -1, "ssid_5g"});
            columns.push_back({BATCH_FIELD_WLAN_PSK_5G, -1, "wlanPsk_5g"});
        }
        columns.push_back({BATCH_FIELD_SSID_2_4G, -1, "ssid_2.4g"});
        columns.push_back({BATCH_FIELD_WLAN_PSK_2_4G, -1, "wlanPsk_2.4g"});
    }
    columns.push_back({BATCH_FIELD_LOID, -1, "loid"});
    columns.push_back({BATCH_FIELD_LOID_PASSWORD, -1, "loidPassword"});
    columns.push_back({BATCH_FIELD_PLOAM_PASSWORD, -1, "ploamPassword"});
    columns.push_back({BATCH_FIELD_LOGIN_PASSWORD, -1, "loginPassword"});
    return columns;
}

bool DecideWirelessColumns(const ap_info_stu& first_device) {
    // A device with a row comes back with both SSIDs blank-padded to the column
    // width, one without a row with empty texts. Looking for a character at the 33rd
    // byte would miss multi-byte SSIDs, whose padded form is cut to fit the field
    // on a character boundary, so a non-empty text is what tells them apart.
    return !ReadFixedText(first_device.ssid2).empty() && !ReadFixedText(first_device.ssid5).empty();
}

std::string BatchSheetPath(const std::string& program_folder, const std::tm& local_time) {
    char name[64];
    std::snprintf(name, sizeof(name), "ExcelFiels%04d-%02d-%02d-%02d-%02d-%02d.xls",
                  local_time.tm_year + kTimeYearBase, local_time.tm_mon + 1, local_time.tm_mday,
                  local_time.tm_hour, local_time.tm_min, local_time.tm_sec);
    return program_folder + kBatchSheetFolder + name;
}

CBiff8Workbook BatchTemplateWorkbook() {
    CBiff8Workbook workbook;
    workbook.AddSheet(kTemplateSheetName);
    return workbook;
}

batch_sheet_creation_stu CreateBatchSheet(const std::string& resource_folder,
                                          const std::string& program_folder,
                                          const custom_value_stu& templ,
                                          const std::vector<std::string>& selected_macs,
                                          const device_row_reader_fn& read_device_row,
                                          const std::tm& local_time) {
    batch_sheet_creation_stu created;
    const std::string path = BatchSheetPath(program_folder, local_time);

    // A missing ModifyExcel folder is made rather than left to fail the copy; a
    // missing template still fails at loading below, with the operator message.
    std::error_code ignored;
    std::filesystem::create_directories(program_folder + kBatchSheetFolder, ignored);
    std::filesystem::copy_file(resource_folder + kBatchTemplatePath, path,
                               std::filesystem::copy_options::overwrite_existing, ignored);
    created.path = path;

    CXlsReader reader;
    if (!reader.Open(path)) {
        created.message = TranslateText(kBatchSheetLoadFailedText);
        created.error = "cannot load " + path + ": " + reader.LastError();
        return created;
    }
    if (reader.SheetCount() == 0) {
        created.error = "the template has no sheet";
        return created;
    }
    CBiff8Workbook workbook;
    CopyWorkbook(reader, &workbook);
    reader.Close();
    constexpr int kFirstSheet = 0;

    std::vector<batch_column_stu> columns;
    for (size_t i = 0; i < selected_macs.size(); ++i) {
        ap_info_stu device{};
        if (read_device_row) {
            read_device_row(selected_macs[i], &device);
        }
        if (i == 0) {
            created.wirelessColumns = DecideWirelessColumns(device);
            columns = BatchSheetColumns(templ, templ.wanCount, created.wirelessColumns);
            for (size_t c = 0; c < columns.size(); ++c) {
                const auto column = static_cast<uint32_t>(c);
                workbook.SetText(kFirstSheet, kHeaderRow, column, columns[c].header);
                const double width =
                    static_cast<double>(columns[c].header.size()) + kColumnWidthMargin;
                workbook.SetColumnWidth(kFirstSheet, column,
                                        std::clamp(width, kMinColumnWidth, kMaxColumnWidth));
                // Text, so that what the operator types stays as typed: a spreadsheet
                // application would make 00123 the number 123 and round an 18-digit
                // LOID to 15 significant digits. The column format reaches the cells
                // of rows the operator adds.
                workbook.SetColumnFormat(kFirstSheet, column, BIFF8_FORMAT_TEXT);
            }
        }
        const auto row = static_cast<uint32_t>(kFirstDeviceRow + i);
        for (size_t c = 0; c < columns.size(); ++c) {
            workbook.SetText(kFirstSheet, row, static_cast<uint32_t>(c),
                             PrefilledValue(templ, device, selected_macs[i], columns[c]),
                             BIFF8_FORMAT_TEXT);
        }
    }

    // A sheet that could not be saved would leave the bare template for the
    // operator to fill, so the failure is reported rather than ignored.
    std::string why;
    if (!workbook.Save(path, &why)) {
        created.error = "cannot save " + path + ": " + why;
        return created;
    }
    created.ok = true;
    return created;
}

batch_sheet_creation_stu CreateBatchSheet(const std::string& resource_folder,
                                          const std::string& program_folder,
                                          const custom_value_stu& templ,
                                          const std::vector<std::string>& selected_macs,
                                          const device_row_reader_fn& read_device_row) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return CreateBatchSheet(resource_folder, program_folder, templ, selected_macs, read_device_row,
                            local);
}

batch_sheet_reading_stu ReadBatchSheet(const std::string& path, const custom_value_stu& templ,
                                       size_t device_count, bool wirelessColumns) {
    std::vector<uint32_t> rows(device_count);
    for (size_t i = 0; i < device_count; ++i) {
        rows[i] = kFirstDeviceRow + static_cast<uint32_t>(i);
    }
    return ReadBatchSheetRows(path, templ, rows, wirelessColumns);
}

namespace {

// Refuses the run for a cell whose text does not fit its field: a cut value could
// pass a length rule that the value the operator typed breaks.
void RefuseTooLong(const CXlsReader& reader, uint32_t row, uint32_t column, size_t length,
                   size_t width, batch_sheet_reading_stu* reading) {
    reading->result = BATCH_READ_VALUE_TOO_LONG;
    reading->row = row;
    reading->column = column;
    reading->header = reader.ReadCellText(kHeaderRow, column);
    reading->mac = reader.ReadCellText(row, 0);
    const int limit = static_cast<int>(width - 1);
    reading->message = FillPlaceholders(TranslateText(kTooLongText),
                                        {reading->mac, reading->header, std::to_string(limit)});
    reading->error = "row " + std::to_string(row) + " column " + std::to_string(column) + " (" +
                     reading->header + ") holds " + std::to_string(length) + " bytes, at most " +
                     std::to_string(limit) + " fit";
}

// Reads one device's row into `record`, every column into its field whole. False,
// with `reading` saying why, for a cell that cannot be read or does not fit.
bool ReadRecordRow(const CXlsReader& reader, const sheet_place_stu& place,
                   const std::vector<batch_column_stu>& columns, uint32_t row,
                   custom_value_stu* record, batch_sheet_reading_stu* reading) {
    for (uint32_t column = 0; column < columns.size(); ++column) {
        const xls_cell_stu cell = reader.ReadCell(row, column);
        if (cell.kind == XLS_CELL_UNREADABLE) {
            RefuseCell(reader, place, row, column, cell, reading);
            return false;
        }
        const field_ref_stu field = FieldOf(*record, columns[column]);
        if (cell.text.size() >= field.width) {
            RefuseTooLong(reader, row, column, cell.text.size(), field.width, reading);
            return false;
        }
        WriteFixedText(field.data, field.width, cell.text);
    }
    return true;
}

}  // namespace

batch_sheet_reading_stu ReadBatchSheetRows(const std::string& path, const custom_value_stu& templ,
                                           const std::vector<uint32_t>& rows,
                                           bool wirelessColumns) {
    batch_sheet_reading_stu reading;
    CXlsReader reader;
    if (!OpenSheetFile(path, &reader, &reading)) {
        return reading;
    }
    sheet_place_stu place{path, {}};
    reader.SheetName(0, &place.sheet);
    reading.sheet = place.sheet;

    // The columns as the sheet was written for this configuration file.
    const int wan_count = ClampWanCount(templ.wanCount);
    const std::vector<batch_column_stu> columns =
        BatchSheetColumns(templ, wan_count, wirelessColumns);
    if (!CheckFirstSheet(&reader, place, columns, &reading) ||
        !CheckHeader(reader, place, columns, &reading)) {
        return reading;
    }
    reading.wanCount = wan_count;
    const auto column_count = static_cast<uint32_t>(columns.size());
    if (!ReadDataRowMacs(reader, place, column_count, &reading)) {
        return reading;
    }

    reading.records.reserve(rows.size());
    for (const uint32_t row : rows) {
        custom_value_stu record{};
        record.wanCount = wan_count;
        if (row != kNoSheetRow && !ReadRecordRow(reader, place, columns, row, &record, &reading)) {
            reading.records.clear();
            return reading;
        }
        reading.records.push_back(record);
    }
    reading.note = IgnoredColumnsNote(reader, place, columns);
    reading.result = BATCH_READ_OK;
    return reading;
}

}  // namespace plindar
