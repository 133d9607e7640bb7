// A small writer of legacy .xls workbooks (BIFF8 in an OLE2 container): sheets of
// text and number cells, in the General or the Text number format.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace plindar {

// Limits of the file format.
constexpr uint32_t kBiff8MaxRows = 65536;
constexpr uint32_t kBiff8MaxColumns = 256;
// A cell holds at most this many UTF-16 code units.
constexpr size_t kBiff8MaxTextUnits = 32767;
// A sheet name holds 1 to 31 UTF-16 code units.
constexpr size_t kBiff8MaxSheetNameUnits = 31;
// Payload limit of one record; longer content continues in CONTINUE records. The
// format allows 8224 bytes, but some readers, ours among them, keep only 8192.
constexpr size_t kBiff8MaxRecordData = 8192;

// Number format of a cell or of a whole column. A spreadsheet application keeps
// what is typed into a Text cell as text: leading zeros and long digit strings
// stay as typed instead of becoming numbers. The General format is the default.
enum Biff8Format { BIFF8_FORMAT_GENERAL, BIFF8_FORMAT_TEXT };

class CBiff8Workbook {
public:
    // Adds a sheet at the end and returns its index, or -1 when the name is not
    // one a spreadsheet application accepts (empty, longer than 31 units, one of
    // : \ / ? * [ ], an apostrophe at either end, or already used, ignoring the
    // case of A-Z).
    int AddSheet(const std::string& name);
    size_t SheetCount() const { return sheets_.size(); }

    // Each returns false, changing nothing, when the sheet does not exist or the
    // cell lies outside 65536 rows by 256 columns. A later write to the same cell
    // replaces the earlier one.
    //
    // Text is UTF-8; false when it is longer than a cell can hold. An empty text
    // is written as a blank cell, as spreadsheet applications store it: some
    // readers refuse a workbook whose shared strings include an empty one. A text
    // longer than one record (about 4000 CJK or 8000 Latin characters) is split
    // over several records, which Excel and LibreOffice read but libfreexl reads
    // only up to one split.
    bool SetText(int sheet, uint32_t row, uint32_t column, std::string_view text,
                 Biff8Format format = BIFF8_FORMAT_GENERAL);
    bool SetNumber(int sheet, uint32_t row, uint32_t column, double value,
                   Biff8Format format = BIFF8_FORMAT_GENERAL);
    // A cell with a format but no value.
    bool SetBlank(int sheet, uint32_t row, uint32_t column,
                  Biff8Format format = BIFF8_FORMAT_GENERAL);
    // Width of one column in characters of the default font (0 < width < 256).
    bool SetColumnWidth(int sheet, uint32_t column, double characters);
    // The format of the column's cells that hold no cell record of their own, so
    // cells typed into new rows get it too; cells that are written take the
    // format given with them.
    bool SetColumnFormat(int sheet, uint32_t column, Biff8Format format);

    // A cell record of a kind this writer does not make itself (for example the
    // compact RK, MULRK or MULBLANK records other applications write), placed
    // among the sheet's cells at (row, first_column) and counted in the sheet's
    // used range up to last_column. The payload is written as given, so it must
    // start with its own row and column fields. False when out of range or when
    // the payload does not fit one record.
    bool AddRawCellRecord(int sheet, uint16_t type, std::vector<uint8_t> payload, uint32_t row,
                          uint32_t first_column, uint32_t last_column);

    // The whole Workbook stream: globals, shared strings, then one substream per
    // sheet. At least one sheet is needed for a workbook that applications open;
    // with none, a sheet named "Sheet1" is written.
    std::vector<uint8_t> Serialize() const;

    // Writes the workbook as an OLE2 compound file (SaveBiff8Stream).
    bool Save(const std::string& path, std::string* error = nullptr) const;

private:
    // Lays the workbook out as a Workbook stream, one named step at a time.
    friend class CWorkbookStreamWriter;

    enum CellKind { CELL_TEXT, CELL_NUMBER, CELL_BLANK, CELL_RAW };
    struct cell_stu {
        CellKind kind = CELL_BLANK;
        Biff8Format format = BIFF8_FORMAT_GENERAL;
        std::u16string text;
        double number = 0;
        uint16_t raw_type = 0;
        std::vector<uint8_t> raw;
        uint16_t last_column = 0;
    };
    struct column_stu {
        uint16_t width = 0;  // in 1/256 of a character; 0 for the sheet's default
        Biff8Format format = BIFF8_FORMAT_GENERAL;
    };
    struct sheet_stu {
        std::u16string name;
        // Ordered by row, then column: the order cell records must appear in.
        std::map<std::pair<uint32_t, uint32_t>, cell_stu> cells;
        std::map<uint32_t, column_stu> columns;
    };

    bool PutCell(int sheet, uint32_t row, uint32_t column, cell_stu cell);
    column_stu* Column(int sheet, uint32_t column);
    bool UsesTextFormat() const;

    std::vector<sheet_stu> sheets_;
};

// Writes a Workbook stream (from Serialize, or the reader's clean copy of a
// foreign workbook) into an OLE2 compound file. The file appears complete
// or not at all (the container is built beside it and renamed into place). On
// failure returns false and, when `error` is given, says why.
bool SaveBiff8Stream(const std::string& path, std::vector<uint8_t> stream,
                     std::string* error = nullptr);

}  // namespace plindar
