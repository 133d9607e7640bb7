// Reads the cells of a legacy .xls workbook. Any file the operator hands back is
// treated as hostile: every failure is a false result, never a crash.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace plindar {

// A batch sheet is a few kilobytes; anything far larger is not one.
constexpr uint64_t kMaxWorkbookFileBytes = 32u * 1024 * 1024;
// Longest cell text, sheet name or number format read, in UTF-16 units; batch
// values are far shorter, and longer strings are beyond what the cell library
// can be given safely.
constexpr size_t kMaxReadableTextUnits = 8000;
// Largest used range read: rows times columns, summed over the sheets. The cell
// library holds a slot for every position in that range.
constexpr uint64_t kMaxReadableSheetCells = 2u * 1024 * 1024;

enum XlsCellKind {
    XLS_CELL_EMPTY,       // no cell, a blank cell, an empty text, or outside the sheet
    XLS_CELL_TEXT,        // a string, or the text a formula left
    XLS_CELL_NUMBER,      // a number (typed, or a formula's result) shown as `text`
    XLS_CELL_UNREADABLE,  // a value whose shown text cannot be told exactly: see `problem`
};

// Why a cell's value cannot be read as the spreadsheet shows it.
enum XlsCellProblem {
    XLS_PROBLEM_NONE,
    XLS_PROBLEM_DATE,               // a number shown as a date or time
    XLS_PROBLEM_TOO_MANY_DIGITS,    // more than the 15 significant digits kept
    XLS_PROBLEM_EXPONENT,           // shown in exponent form
    XLS_PROBLEM_ROUNDED,            // the format hides some of its decimals
    XLS_PROBLEM_NUMBER_FORMAT,      // a percentage, fraction, currency or other format
    XLS_PROBLEM_BOOLEAN,            // TRUE or FALSE
    XLS_PROBLEM_ERROR,              // an error value such as #N/A
    XLS_PROBLEM_FORMULA_TEXT_LOST,  // a formula whose text result is missing or damaged
};

struct xls_cell_stu {
    XlsCellKind kind = XLS_CELL_EMPTY;
    // UTF-8; for a number the text its number format shows, see ShowNumber.
    std::string text;
    double number = 0;
    bool holdsNumber = false;  // a number, also one that cannot be shown exactly
    XlsCellProblem problem = XLS_PROBLEM_NONE;
    // For XLS_CELL_UNREADABLE: the error ("#N/A"), the boolean ("TRUE"), or the
    // number as plain decimal text, when there is one.
    std::string detail;
};

// A cell that is not a plain string, as the clean copy's reader keeps it: the
// cell library does not show numbers by their format and skips formulas.
struct xls_value_cell_stu {
    uint32_t position = 0;  // row * 256 + column
    uint8_t kind = 0;       // what the cell holds (see xls_reader.cpp)
    uint8_t code = 0;       // a boolean's value or an error's code
    uint16_t xf = 0;        // the cell's format record
    double number = 0;
};

// The number formats of a workbook: the format of each XF record, and the codes
// of the formats the workbook spells out.
struct xls_number_formats_stu {
    std::vector<uint16_t> xfFormat;
    std::map<uint16_t, std::string> codes;  // UTF-8
};

// The decimal text of a number cell as the operator typed it: whole numbers
// without a fraction or exponent ("100", "123456789012345", "-7"), others in the
// shortest form that reads back as the same value ("1.5", "0.1"). Whole numbers
// from 1e15 on, and the values no digit string stands for, use the shortest
// form too ("1e+20", "inf", "nan").
std::string NumberCellText(double value);

// The workbook the cell library is given instead of the operator's file: the
// Workbook stream of a BIFF8 workbook (Excel 97 and later, as Excel and
// LibreOffice save .xls) rebuilt from the records that carry sheets and cell
// values, each checked against its own length and written out again in the
// plain form this system's writer uses. Everything else (formatting, formulas,
// drawings, blank and error cells) is left out. False, with the reason, for a
// stream that is not such a workbook or is damaged.
bool NormalizeBiff8Stream(const std::vector<uint8_t>& stream, std::vector<uint8_t>* normalized,
                          std::string* error);
// The same, also giving the non-string cells of each sheet (in sheet order, each
// sorted by position, the last record of a position kept) and the number formats.
bool NormalizeBiff8Stream(const std::vector<uint8_t>& stream, std::vector<uint8_t>* normalized,
                          std::string* error, std::vector<std::vector<xls_value_cell_stu>>* values,
                          xls_number_formats_stu* formats);

class CXlsReader {
public:
    CXlsReader() = default;
    ~CXlsReader();
    CXlsReader(const CXlsReader&) = delete;
    CXlsReader& operator=(const CXlsReader&) = delete;

    // Opens a BIFF8 workbook and selects its first sheet, if it has one. False
    // when the file is missing, too large, not such a workbook, damaged or
    // encrypted; LastError then says which.
    bool Open(const std::string& path);
    void Close();
    bool IsOpen() const { return handle_ != nullptr; }

    unsigned SheetCount() const { return sheet_count_; }
    // Name of a sheet (UTF-8); false when there is no such sheet.
    bool SheetName(unsigned index, std::string* name) const;
    bool SelectSheet(unsigned index);

    // Extent of the selected sheet: one past its last used row and column.
    // Error and formula cells count as used.
    uint32_t RowCount() const { return rows_; }
    uint32_t ColumnCount() const { return columns_; }

    // A cell of the selected sheet; any position outside it reads as empty.
    xls_cell_stu ReadCell(uint32_t row, uint32_t column) const;
    // The cell as text: a string as it is, a number as its format shows it, empty
    // for an empty cell and for a value that cannot be shown exactly.
    std::string ReadCellText(uint32_t row, uint32_t column) const {
        return ReadCell(row, column).text;
    }

    const std::string& LastError() const { return last_error_; }

private:
    std::string FormatCode(uint16_t xf) const;
    xls_cell_stu ValueCell(const xls_value_cell_stu& value) const;

    const void* handle_ = nullptr;
    unsigned sheet_count_ = 0;
    uint32_t rows_ = 0;
    uint32_t columns_ = 0;
    uint32_t library_rows_ = 0;  // the extent the cell library knows
    uint32_t library_columns_ = 0;
    std::vector<std::vector<xls_value_cell_stu>> values_;  // per sheet
    const std::vector<xls_value_cell_stu>* selected_values_ = nullptr;
    xls_number_formats_stu formats_;
    std::string last_error_;
};

}  // namespace plindar
