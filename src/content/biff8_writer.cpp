// BIFF8 workbook writer: the record layout follows what Excel 97 and later write
// for a plain workbook, so Excel, LibreOffice and the common readers open it.
#include "content/biff8_writer.h"

#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-stdio.h>
#include <gsf/gsf-output.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <unordered_map>

#include "content/biff8_records.h"
#include "records/utf8_codec.h"

namespace plindar {
namespace {

using namespace biff8;

constexpr uint16_t kCodepageUtf16 = 0x04B0;
constexpr size_t kWriteAccessLength = 112;
constexpr char kWriterName[] = "Plindar";

// Excel expects fonts 0 to 3 and then 5 (index 4 is never used): five records.
constexpr int kFontRecordCount = 5;
constexpr uint16_t kFontHeightTwips = 200;
constexpr uint16_t kFontWeightNormal = 400;
constexpr uint16_t kColorAutomatic = 0x7FFF;
constexpr char kFontName[] = "Arial";

// XF 0-14 are the built-in style formats, XF 15 the default cell format and, in
// a workbook that uses it, XF 16 the Text cell format.
constexpr int kStyleXfCount = 15;
constexpr uint16_t kDefaultCellXf = 15;
constexpr uint16_t kTextCellXf = 16;
constexpr uint16_t kStyleXfFlags = 0xFFF5;  // locked, style, no parent
constexpr uint16_t kCellXfFlags = 0x0001;   // locked, parent XF 0
constexpr uint8_t kAlignBottom = 0x20;
constexpr uint8_t kStyleXfUnusedAttributes = 0xF4;
// A cell XF says which of its attributes differ from its style; the Text XF
// differs in its number format.
constexpr uint8_t kXfNumberFormatUsed = 0x04;
constexpr uint16_t kXfDefaultColors = 0x20C0;  // pattern colours 64 and 65
constexpr uint16_t kNormalStyleXf = 0x8000;    // built-in style on XF 0
constexpr uint8_t kNormalStyleId = 0;
constexpr uint8_t kNoOutlineLevel = 0xFF;

// Built-in number formats: 0 is General and 49 Text ("@"). Readers know the
// built-in ones without a FORMAT record; Text gets one all the same, so a reader
// that looks formats up only among those records finds it too.
constexpr uint16_t kFormatGeneral = 0;
constexpr uint16_t kFormatText = 49;
constexpr char kFormatTextCode[] = "@";

// WINDOW1 geometry in twips, as Excel writes it for a new workbook.
constexpr uint16_t kWindowLeft = 0x01E0;
constexpr uint16_t kWindowTop = 0x005A;
constexpr uint16_t kWindowWidth = 0x3FCF;
constexpr uint16_t kWindowHeight = 0x2A4E;
constexpr uint16_t kWindow1Flags = 0x0038;  // horizontal and vertical scroll bars, tabs
constexpr uint16_t kTabRatio = 0x0258;

constexpr uint16_t kCalcAutomatic = 1;
constexpr uint16_t kCalcIterations = 100;
constexpr uint16_t kRefModeA1 = 1;
constexpr double kCalcDelta = 0.001;
constexpr uint16_t kDefaultRowHeightTwips = 0x00FF;
constexpr uint16_t kWsBoolFlags = 0x04C1;  // automatic page breaks, outline symbols, fit
constexpr uint16_t kDefaultColumnWidth = 8;
constexpr uint16_t kColInfoUserSet = 0x0002;
// What Excel stores for a column of the default width of 8 characters: the
// characters plus the cell margins, in 1/256 of a character.
constexpr uint16_t kDefaultColumnWidthUnits = 0x0924;
constexpr uint32_t kRowFlags = 0x00000100;  // the bit that is always set
constexpr uint16_t kWindow2FirstSheet = 0x06B6;
constexpr uint16_t kWindow2OtherSheet = 0x00B6;
constexpr uint16_t kGridlineColor = 0x0040;
constexpr uint16_t kCountryUs = 1;

// A stream this short would be kept in the container's mini stream; Excel-made
// files never are, so short workbooks are padded after their last record.
constexpr size_t kMinimumStreamSize = 4096;

// Root-entry class id of an Excel workbook, {00020820-0000-0000-C000-000000000046},
// in the byte order of the container.
constexpr guint8 kExcelClassId[16] = {0x20, 0x08, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                                      0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};

void AddWriteAccess(CStream* stream) {
    const std::u16string name = Utf8ToUtf16(kWriterName);
    CPayload payload;
    payload.U16(static_cast<uint16_t>(name.size())).U8(0).Units(name, false);
    payload.Bytes().resize(kWriteAccessLength, ' ');
    stream->Add(kRecordWriteAccess, payload);
}

void AddFonts(CStream* stream) {
    const std::u16string name = Utf8ToUtf16(kFontName);
    for (int i = 0; i < kFontRecordCount; ++i) {
        stream->Add(kRecordFont, CPayload()
                                     .U16(kFontHeightTwips)
                                     .U16(0)
                                     .U16(kColorAutomatic)
                                     .U16(kFontWeightNormal)
                                     .U16(0)  // no super- or subscript
                                     .U8(0)   // no underline
                                     .U8(0)   // font family
                                     .U8(0)   // character set
                                     .U8(0)
                                     .U8(static_cast<uint8_t>(name.size()))
                                     .U8(0)
                                     .Units(name, false));
    }
}

void AddXf(CStream* stream, uint16_t font, uint16_t flags, uint8_t unused_attributes,
           uint16_t number_format = kFormatGeneral) {
    stream->Add(kRecordXf, CPayload()
                               .U16(font)
                               .U16(number_format)
                               .U16(flags)
                               .U8(kAlignBottom)
                               .U8(0)  // rotation
                               .U8(0)  // indent, shrink, reading order
                               .U8(unused_attributes)
                               .U32(0)  // no borders
                               .U32(0)  // border colours, no fill pattern
                               .U16(kXfDefaultColors));
}

// The Text format's records are written only into a workbook that uses it, so
// one of plain cells stays what it was record for record.
void AddFormats(CStream* stream, bool text_format) {
    if (text_format) {
        const std::u16string code = Utf8ToUtf16(kFormatTextCode);
        stream->Add(kRecordFormat, CPayload()
                                       .U16(kFormatText)
                                       .U16(static_cast<uint16_t>(code.size()))
                                       .U8(0)  // Latin-1 characters
                                       .Units(code, false));
    }
    AddXf(stream, 0, kStyleXfFlags, 0);
    for (int i = 1; i < kStyleXfCount; ++i) {
        // Excel's built-in styles 1-14 use fonts 1, 1, 2, 2 and then 0.
        uint16_t font = i <= 2 ? 1 : (i <= 4 ? 2 : 0);
        AddXf(stream, font, kStyleXfFlags, kStyleXfUnusedAttributes);
    }
    AddXf(stream, 0, kCellXfFlags, 0);
    if (text_format) {
        AddXf(stream, 0, kCellXfFlags, kXfNumberFormatUsed, kFormatText);
    }
    stream->Add(kRecordStyle,
                CPayload().U16(kNormalStyleXf).U8(kNormalStyleId).U8(kNoOutlineLevel));
}

uint16_t XfOf(Biff8Format format) {
    return format == BIFF8_FORMAT_TEXT ? kTextCellXf : kDefaultCellXf;
}

}  // namespace

int CBiff8Workbook::AddSheet(const std::string& name) {
    std::u16string units = Utf8ToUtf16(name);
    if (units.empty() || units.size() > kBiff8MaxSheetNameUnits || units.front() == u'\'' ||
        units.back() == u'\'' || units.find_first_of(u":\\/?*[]") != std::u16string::npos) {
        return -1;
    }
    auto fold = [](std::u16string s) {
        for (char16_t& c : s) {
            if (c >= u'A' && c <= u'Z') {
                c = static_cast<char16_t>(c - u'A' + u'a');
            }
        }
        return s;
    };
    for (const sheet_stu& sheet : sheets_) {
        if (fold(sheet.name) == fold(units)) {
            return -1;
        }
    }
    sheets_.push_back(sheet_stu{std::move(units), {}, {}});
    return static_cast<int>(sheets_.size() - 1);
}

bool CBiff8Workbook::PutCell(int sheet, uint32_t row, uint32_t column, cell_stu cell) {
    if (sheet < 0 || static_cast<size_t>(sheet) >= sheets_.size() || row >= kBiff8MaxRows ||
        column >= kBiff8MaxColumns) {
        return false;
    }
    sheets_[sheet].cells[{row, column}] = std::move(cell);
    return true;
}

bool CBiff8Workbook::SetText(int sheet, uint32_t row, uint32_t column, std::string_view text,
                             Biff8Format format) {
    if (text.empty()) {
        return SetBlank(sheet, row, column, format);
    }
    cell_stu cell;
    cell.kind = CELL_TEXT;
    cell.format = format;
    cell.text = Utf8ToUtf16(text);
    if (cell.text.size() > kBiff8MaxTextUnits) {
        return false;
    }
    return PutCell(sheet, row, column, std::move(cell));
}

bool CBiff8Workbook::SetNumber(int sheet, uint32_t row, uint32_t column, double value,
                               Biff8Format format) {
    cell_stu cell;
    cell.kind = CELL_NUMBER;
    cell.format = format;
    cell.number = value;
    return PutCell(sheet, row, column, std::move(cell));
}

bool CBiff8Workbook::SetBlank(int sheet, uint32_t row, uint32_t column, Biff8Format format) {
    cell_stu cell;
    cell.format = format;
    return PutCell(sheet, row, column, std::move(cell));
}

CBiff8Workbook::column_stu* CBiff8Workbook::Column(int sheet, uint32_t column) {
    if (sheet < 0 || static_cast<size_t>(sheet) >= sheets_.size() || column >= kBiff8MaxColumns) {
        return nullptr;
    }
    return &sheets_[sheet].columns[column];
}

bool CBiff8Workbook::SetColumnWidth(int sheet, uint32_t column, double characters) {
    constexpr double kUnitsPerCharacter = 256.0;
    constexpr double kMaxCharacters = 255.0;
    if (!(characters > 0 && characters <= kMaxCharacters)) {
        return false;
    }
    column_stu* info = Column(sheet, column);
    if (info == nullptr) {
        return false;
    }
    info->width = static_cast<uint16_t>(std::lround(characters * kUnitsPerCharacter));
    return true;
}

bool CBiff8Workbook::SetColumnFormat(int sheet, uint32_t column, Biff8Format format) {
    column_stu* info = Column(sheet, column);
    if (info == nullptr) {
        return false;
    }
    info->format = format;
    return true;
}

bool CBiff8Workbook::UsesTextFormat() const {
    for (const sheet_stu& sheet : sheets_) {
        for (const auto& [position, cell] : sheet.cells) {
            if (cell.kind != CELL_RAW && cell.format == BIFF8_FORMAT_TEXT) {
                return true;
            }
        }
        for (const auto& [index, column] : sheet.columns) {
            if (column.format == BIFF8_FORMAT_TEXT) {
                return true;
            }
        }
    }
    return false;
}

bool CBiff8Workbook::AddRawCellRecord(int sheet, uint16_t type, std::vector<uint8_t> payload,
                                      uint32_t row, uint32_t first_column, uint32_t last_column) {
    if (payload.size() > kBiff8MaxRecordData || last_column < first_column ||
        last_column >= kBiff8MaxColumns) {
        return false;
    }
    cell_stu cell;
    cell.kind = CELL_RAW;
    cell.raw_type = type;
    cell.raw = std::move(payload);
    cell.last_column = static_cast<uint16_t>(last_column);
    return PutCell(sheet, row, first_column, std::move(cell));
}

// The workbook's records in the order a reader expects them: the globals
// substream (with the shared strings and each sheet's offset), then one worksheet
// substream per sheet.
class CWorkbookStreamWriter {
public:
    using sheet_stu = CBiff8Workbook::sheet_stu;
    using cell_stu = CBiff8Workbook::cell_stu;

    explicit CWorkbookStreamWriter(const CBiff8Workbook& workbook)
        : workbook_(workbook), sheets_(workbook.sheets_), stream_(&bytes_) {
        if (sheets_.empty()) {
            sheets_.push_back(sheet_stu{u"Sheet1", {}, {}});
        }
    }

    std::vector<uint8_t> Write() {
        CollectSharedStrings();
        const std::vector<size_t> offset_fields = AddGlobals();
        for (size_t s = 0; s < sheets_.size(); ++s) {
            stream_.Patch32(offset_fields[s], static_cast<uint32_t>(stream_.Position()));
            AddWorksheet(sheets_[s], s == 0);
        }
        return std::move(bytes_);
    }

private:
    // Used range and, per row, its first and one-past-last column.
    struct row_span_stu {
        uint32_t first;
        uint32_t end;
    };
    struct used_range_stu {
        std::map<uint32_t, row_span_stu> rows;
        uint32_t first_column = 0;
        uint32_t end_column = 0;
    };

    // Shared strings in order of first use, row by row, sheet by sheet.
    void CollectSharedStrings() {
        for (const sheet_stu& sheet : sheets_) {
            for (const auto& [position, cell] : sheet.cells) {
                if (cell.kind == CBiff8Workbook::CELL_TEXT) {
                    ++references_;
                    if (string_index_.emplace(cell.text, static_cast<uint32_t>(strings_.size()))
                            .second) {
                        strings_.push_back(cell.text);
                    }
                }
            }
        }
    }

    // The globals substream; the offset field of each sheet's BOUNDSHEET, patched
    // once the sheet's substream starts.
    std::vector<size_t> AddGlobals() {
        AddBof(&stream_, kSubstreamGlobals);
        stream_.Add16(kRecordInterfaceHdr, kCodepageUtf16);
        stream_.Add16(kRecordMms, 0);
        stream_.Add(kRecordInterfaceEnd);
        AddWriteAccess(&stream_);
        stream_.Add16(kRecordCodepage, kCodepageUtf16);
        stream_.Add16(kRecordDsf, 0);
        CPayload tab_ids;
        for (size_t i = 0; i < sheets_.size(); ++i) {
            tab_ids.U16(static_cast<uint16_t>(i + 1));
        }
        stream_.Add(kRecordTabId, tab_ids);
        constexpr uint16_t kBuiltInFunctionGroups = 0x000E;
        stream_.Add16(kRecordFnGroupCount, kBuiltInFunctionGroups);
        AddProtection();
        stream_.Add(kRecordWindow1, CPayload()
                                        .U16(kWindowLeft)
                                        .U16(kWindowTop)
                                        .U16(kWindowWidth)
                                        .U16(kWindowHeight)
                                        .U16(kWindow1Flags)
                                        .U16(0)  // active sheet
                                        .U16(0)  // first visible tab
                                        .U16(1)  // selected sheets
                                        .U16(kTabRatio));
        stream_.Add16(kRecordDateMode, 0);
        stream_.Add16(kRecordPrecision, 1);
        stream_.Add16(kRecordRefreshAll, 0);
        stream_.Add16(kRecordBookBool, 0);
        AddFonts(&stream_);
        AddFormats(&stream_, workbook_.UsesTextFormat());
        stream_.Add16(kRecordUseSelfs, 1);

        std::vector<size_t> offset_fields;
        for (const sheet_stu& sheet : sheets_) {
            constexpr uint8_t kVisible = 0;
            constexpr uint8_t kWorksheet = 0;
            offset_fields.push_back(AddBoundSheet(&stream_, kVisible, kWorksheet, sheet.name,
                                                  NeedsHighByte(sheet.name)));
        }
        stream_.Add(kRecordCountry, CPayload().U16(kCountryUs).U16(kCountryUs));
        AddSharedStrings(&stream_, strings_, references_);
        stream_.Add(kRecordEof);
        return offset_fields;
    }

    // No protection of any kind, and no backup or hidden objects.
    void AddProtection() {
        for (uint16_t record :
             {kRecordWindowProtect, kRecordProtect, kRecordObjProtect, kRecordPassword,
              kRecordProt4Rev, kRecordProt4RevPass, kRecordBackup, kRecordHideObj}) {
            stream_.Add16(record, 0);
        }
    }

    void AddWorksheet(const sheet_stu& sheet, bool first_sheet) {
        AddBof(&stream_, kSubstreamWorksheet);
        AddSheetSettings();
        for (const auto& [column, info] : sheet.columns) {
            const bool user_width = info.width != 0;
            stream_.Add(kRecordColInfo, CPayload()
                                            .U16(static_cast<uint16_t>(column))
                                            .U16(static_cast<uint16_t>(column))
                                            .U16(user_width ? info.width : kDefaultColumnWidthUnits)
                                            .U16(XfOf(info.format))
                                            .U16(user_width ? kColInfoUserSet : 0)
                                            .U16(0));
        }
        const used_range_stu range = UsedRange(sheet);
        const uint32_t first_row = range.rows.empty() ? 0 : range.rows.begin()->first;
        const uint32_t end_row = range.rows.empty() ? 0 : range.rows.rbegin()->first + 1;
        stream_.Add(kRecordDimensions, CPayload()
                                           .U32(first_row)
                                           .U32(end_row)
                                           .U16(static_cast<uint16_t>(range.first_column))
                                           .U16(static_cast<uint16_t>(range.end_column))
                                           .U16(0));
        AddRowBlocks(sheet, range);
        stream_.Add(kRecordWindow2, CPayload()
                                        .U16(first_sheet ? kWindow2FirstSheet : kWindow2OtherSheet)
                                        .U16(0)  // top row
                                        .U16(0)  // left column
                                        .U16(kGridlineColor)
                                        .U16(0)
                                        .U16(0)  // zoom in page break preview: default
                                        .U16(0)  // zoom in normal view: default
                                        .U32(0));
        stream_.Add(kRecordEof);
    }

    // Calculation, printing and default sizes, the same on every sheet.
    void AddSheetSettings() {
        stream_.Add16(kRecordCalcMode, kCalcAutomatic);
        stream_.Add16(kRecordCalcCount, kCalcIterations);
        stream_.Add16(kRecordRefMode, kRefModeA1);
        stream_.Add16(kRecordIteration, 0);
        stream_.Add(kRecordDelta, CPayload().F64(kCalcDelta));
        stream_.Add16(kRecordSaveRecalc, 1);
        stream_.Add16(kRecordPrintHeaders, 0);
        stream_.Add16(kRecordPrintGridlines, 0);
        stream_.Add16(kRecordGridSet, 1);
        stream_.Add(kRecordGuts, CPayload().U16(0).U16(0).U16(0).U16(0));
        stream_.Add(kRecordDefaultRowHeight, CPayload().U16(0).U16(kDefaultRowHeightTwips));
        stream_.Add16(kRecordWsBool, kWsBoolFlags);
        stream_.Add16(kRecordDefColWidth, kDefaultColumnWidth);
    }

    static used_range_stu UsedRange(const sheet_stu& sheet) {
        used_range_stu range;
        range.first_column = kBiff8MaxColumns;
        for (const auto& [position, cell] : sheet.cells) {
            const uint32_t last =
                cell.kind == CBiff8Workbook::CELL_RAW ? cell.last_column : position.second;
            auto [it, added] =
                range.rows.emplace(position.first, row_span_stu{position.second, last + 1});
            if (!added) {
                it->second.first = std::min(it->second.first, position.second);
                it->second.end = std::max(it->second.end, last + 1);
            }
            range.first_column = std::min(range.first_column, position.second);
            range.end_column = std::max(range.end_column, last + 1);
        }
        if (range.rows.empty()) {
            range.first_column = 0;
        }
        return range;
    }

    // Rows go in blocks of 32: the block's ROW records, then its cells.
    void AddRowBlocks(const sheet_stu& sheet, const used_range_stu& range) {
        constexpr uint32_t kRowsPerBlock = 32;
        auto row_it = range.rows.begin();
        auto cell_it = sheet.cells.begin();
        while (row_it != range.rows.end()) {
            const uint32_t block_end = (row_it->first / kRowsPerBlock + 1) * kRowsPerBlock;
            for (auto r = row_it; r != range.rows.end() && r->first < block_end; ++r) {
                stream_.Add(kRecordRow, CPayload()
                                            .U16(static_cast<uint16_t>(r->first))
                                            .U16(static_cast<uint16_t>(r->second.first))
                                            .U16(static_cast<uint16_t>(r->second.end))
                                            .U16(kDefaultRowHeightTwips)
                                            .U16(0)
                                            .U16(0)
                                            .U32(kRowFlags));
            }
            for (; cell_it != sheet.cells.end() && cell_it->first.first < block_end; ++cell_it) {
                AddCell(static_cast<uint16_t>(cell_it->first.first),
                        static_cast<uint16_t>(cell_it->first.second), cell_it->second);
            }
            while (row_it != range.rows.end() && row_it->first < block_end) {
                ++row_it;
            }
        }
    }

    void AddCell(uint16_t row, uint16_t column, const cell_stu& cell) {
        switch (cell.kind) {
            case CBiff8Workbook::CELL_TEXT:
                stream_.Add(kRecordLabelSst, CPayload()
                                                 .U16(row)
                                                 .U16(column)
                                                 .U16(XfOf(cell.format))
                                                 .U32(string_index_.at(cell.text)));
                break;
            case CBiff8Workbook::CELL_NUMBER:
                stream_.Add(
                    kRecordNumber,
                    CPayload().U16(row).U16(column).U16(XfOf(cell.format)).F64(cell.number));
                break;
            case CBiff8Workbook::CELL_BLANK:
                stream_.Add(kRecordBlank, CPayload().U16(row).U16(column).U16(XfOf(cell.format)));
                break;
            case CBiff8Workbook::CELL_RAW:
                stream_.Add(cell.raw_type, cell.raw);
                break;
        }
    }

    const CBiff8Workbook& workbook_;
    std::vector<sheet_stu> sheets_;
    std::vector<std::u16string> strings_;
    std::unordered_map<std::u16string, uint32_t> string_index_;
    uint32_t references_ = 0;
    std::vector<uint8_t> bytes_;
    CStream stream_;
};

std::vector<uint8_t> CBiff8Workbook::Serialize() const {
    return CWorkbookStreamWriter(*this).Write();
}

bool CBiff8Workbook::Save(const std::string& path, std::string* error) const {
    return SaveBiff8Stream(path, Serialize(), error);
}

bool SaveBiff8Stream(const std::string& path, std::vector<uint8_t> bytes, std::string* error) {
    if (bytes.size() < kMinimumStreamSize) {
        bytes.resize(kMinimumStreamSize, 0);
    }
    auto fail = [&](const std::string& why) {
        if (error != nullptr) {
            *error = why;
        }
        return false;
    };

    GError* open_error = nullptr;
    GsfOutput* sink = gsf_output_stdio_new(path.c_str(), &open_error);
    if (sink == nullptr) {
        std::string why = open_error != nullptr ? open_error->message : "cannot create the file";
        if (open_error != nullptr) {
            g_error_free(open_error);
        }
        return fail(why);
    }
    GsfOutfile* container = gsf_outfile_msole_new(sink);
    g_object_unref(sink);  // the container holds its own reference
    if (container == nullptr) {
        return fail("cannot start the OLE2 container");
    }
    gsf_outfile_msole_set_class_id(GSF_OUTFILE_MSOLE(container), kExcelClassId);

    std::string why;
    GsfOutput* workbook = gsf_outfile_new_child(container, "Workbook", FALSE);
    if (workbook == nullptr) {
        why = "cannot add the Workbook stream";
    } else {
        if (!gsf_output_write(workbook, bytes.size(), bytes.data())) {
            why = "cannot write the Workbook stream";
        }
        if (!gsf_output_close(workbook) && why.empty()) {
            why = "cannot finish the Workbook stream";
        }
        g_object_unref(workbook);
    }
    // Closing the container writes its directory and closes the file; a file
    // whose writing failed there is discarded rather than renamed into place.
    const bool closed = gsf_output_close(GSF_OUTPUT(container));
    if (!closed && why.empty()) {
        const GError* close_error = gsf_output_error(GSF_OUTPUT(container));
        why = close_error != nullptr ? close_error->message : "cannot finish the file";
    }
    g_object_unref(container);
    if (why.empty()) {
        return true;
    }
    if (closed) {
        // The stream failed but the container was still completed: a workbook
        // without its content must not stay behind.
        std::remove(path.c_str());
    }
    return fail(why);
}

}  // namespace plindar
