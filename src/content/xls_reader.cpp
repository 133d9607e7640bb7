// Workbook cells through libfreexl. libfreexl trusts the lengths inside the file
// (container directory, string and record sizes), so it never sees the
// operator's file: the Workbook stream is taken out with libgsf, rebuilt here
// from checked records through the same record builders as the workbook writer,
// and handed over in a container of our own making. Handed a file directly, it
// read past a stack buffer on a directory entry whose name length overran its 64
// bytes; that file is kept as the regression fixture
// tests/content/fixtures/xls/regressions/freexl-directory-name-length.xls.
#include "content/xls_reader.h"

#include <freexl.h>
#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-stdio.h>
#include <gsf/gsf-input.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <system_error>

#include "content/biff8_records.h"
#include "content/biff8_writer.h"
#include "content/glib_messages.h"
#include "content/number_format.h"
#include "records/utf8_codec.h"

namespace plindar {
namespace {

using namespace biff8;

// Whole numbers below this are shown with all their digits, as a spreadsheet
// keeps 15 significant digits of what was typed.
constexpr double kWholeNumberDigitsLimit = 1e15;
// Size of the buffer NumberCellText hands to std::to_chars; if a value's text does not fit,
// to_chars reports an error and NumberCellText returns an empty string.
constexpr size_t kNumberTextCapacity = 64;

// Every XF record kept is stored at exactly this many bytes. ReadXf zero-pads a shorter payload
// and cuts off anything longer.
constexpr size_t kXfSize = 20;
// XF records past this count are not stored. Their format numbers are not recorded either, so
// FormatCode treats an XF index beyond the stored ones as format 0.
constexpr size_t kMaxXfRecords = 65536;
// ReadBoundSheet fails once this many sheet records are held, so one more sheet record ends the
// read.
constexpr size_t kMaxSheets = 4096;
// A FORMAT record whose code is longer than this many characters counts as damaged.
constexpr size_t kMaxFormatUnits = 255;
// Columns per sheet. Position packs a cell as row * 256 + column, and any cell at column 256 or
// beyond fails the read.
constexpr uint32_t kMaxColumns = 256;

// Payload sizes of the cell records: row, column and format come first.
constexpr size_t kCellHeaderSize = 6;
// NUMBER payload: the cell header followed by an 8-byte little-endian double.
constexpr size_t kNumberSize = kCellHeaderSize + 8;
// RK payload: the cell header followed by a 4-byte RK value, which RkValue decodes.
constexpr size_t kRkSize = kCellHeaderSize + 4;
// BOOLERR payload: the cell header, a value byte, then a byte that is nonzero when the value is an
// error code.
constexpr size_t kBoolErrSize = kCellHeaderSize + 2;
// LABELSST payload: the cell header followed by a 32-bit index into the shared string table.
constexpr size_t kLabelSstSize = kCellHeaderSize + 4;
// LABEL payload up to its characters: the cell header and a 16-bit character count. The string's
// flags byte sits at this offset.
constexpr size_t kLabelHeaderSize = kCellHeaderSize + 2;

// Each formatting run after a shared string's characters takes this many bytes, and
// ReadSharedStrings skips them.
constexpr size_t kRichRunSize = 4;

// XF records: the number format comes after the font.
constexpr size_t kXfFormatOffset = 2;

// FORMULA: the cell header, the cached result (8 bytes), flags and a chain field,
// then the formula itself. A result that is not a number has 0xFFFF in its last
// two bytes and its type in its first; a boolean or error code follows the type.
constexpr size_t kFormulaFixedSize = kCellHeaderSize + 14;
// Offset of the last two bytes of the cached 8-byte result. If they hold 0xFFFF, the result is not
// a number.
constexpr size_t kFormulaResultMarker = kCellHeaderSize + 6;
constexpr uint16_t kFormulaNotANumber = 0xFFFF;
// Offset of the boolean value or error code inside a non-number result.
constexpr size_t kFormulaResultCode = kCellHeaderSize + 2;
// Result types read from the first byte of a non-number cached result. ReadFormula treats any
// other type byte as a lost text.
enum FormulaResult : uint8_t {
    FORMULA_RESULT_TEXT = 0,  // in the STRING record that follows
    FORMULA_RESULT_BOOLEAN = 1,
    FORMULA_RESULT_ERROR = 2,
    FORMULA_RESULT_EMPTY_TEXT = 3,
};
// STRING: the length in characters, then the string's flags and characters.
constexpr size_t kStringLengthSize = 2;

// RK values: bit 0 divides by 100, bit 1 marks a 30-bit integer, else the bits
// are the top of a double.
constexpr uint32_t kRkHundredths = 0x1;
// An RK value with this bit set holds a 30-bit signed integer in its upper bits. Without it, those
// bits are the top 30 bits of a double.
constexpr uint32_t kRkInteger = 0x2;
constexpr uint32_t kRkValueMask = 0xFFFFFFFC;
constexpr int kRkIntegerShift = 2;
constexpr int kRkDoubleShift = 32;
constexpr double kRkDivisor = 100;

// What a cell that is not a plain string holds (xls_value_cell_stu::kind). A
// string marks its position as the cell library's, so the last record of a
// position wins in both.
enum ValueKind : uint8_t {
    VALUE_STRING,
    VALUE_EMPTY,
    VALUE_NUMBER,
    VALUE_BOOLEAN,
    VALUE_ERROR,
    VALUE_TEXT_LOST,  // a formula's text result that is missing or damaged
};

struct error_name_stu {
    uint8_t code;
    const char* name;
};
constexpr error_name_stu kErrorNames[] = {
    {0x00, "#NULL!"}, {0x07, "#DIV/0!"}, {0x0F, "#VALUE!"}, {0x17, "#REF!"},
    {0x1D, "#NAME?"}, {0x24, "#NUM!"},   {0x2A, "#N/A"},
};

// Packs a cell into one sortable number, ordered by row and then column. For example, row 3,
// column 5 gives 3 * 256 + 5 = 773, and SelectSheet takes it apart again with / and % by
// kMaxColumns.
constexpr uint32_t Position(uint32_t row, uint32_t column) {
    return row * kMaxColumns + column;
}

// Decodes an RK value. For an integer, the signed 32 bits are shifted right by two, which keeps
// the sign. Otherwise the top 30 bits become the high half of a double whose low 32 bits are zero.
// For example, 0x193 has bits 0 and 1 set: 403 >> 2 = 100, then divided by 100 gives 1.
double RkValue(uint32_t rk) {
    double value = 0;
    if ((rk & kRkInteger) != 0) {
        value = static_cast<double>(static_cast<int32_t>(rk) >> kRkIntegerShift);
    } else {
        const uint64_t bits = static_cast<uint64_t>(rk & kRkValueMask) << kRkDoubleShift;
        std::memcpy(&value, &bits, sizeof(value));
    }
    return (rk & kRkHundredths) != 0 ? value / kRkDivisor : value;
}

// Assembles the eight bytes least significant first, so the double is read the same way whatever
// the host's byte order.
double DoubleAt(const uint8_t* bytes) {
    uint64_t bits = 0;
    for (size_t i = 0; i < sizeof(bits); ++i) {
        bits |= static_cast<uint64_t>(bytes[i]) << (8 * i);
    }
    double value = 0;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

// Joins a high surrogate and the low surrogate after it into one code point, for example D83D DE00
// into U+1F600. A surrogate without its partner becomes the replacement character.
std::string Utf8Of(const std::u16string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        const bool high = c >= 0xD800 && c <= 0xDBFF;
        if (high && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = kReplacementCharacter;
        }
        AppendUtf8(c, &out);
    }
    return out;
}

// The status number is added to the message so the operator's error shows what the cell library
// returned.
std::string FreexlError(const char* what, int status) {
    return std::string(what) + " (freexl status " + std::to_string(status) + ")";
}

// Little-endian fields of one record's payload, never read past its end.
class CRecordView {
public:
    // A view over bytes owned by someone else. The stream or buffer behind it must outlive every
    // copy of the view.
    CRecordView(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    size_t Size() const { return size_; }
    // Written as two comparisons so that offset + n is never computed and cannot wrap around.
    // Has(Size(), 0) is true.
    bool Has(size_t offset, size_t n) const { return offset <= size_ && n <= size_ - offset; }
    // Out-of-range reads give 0 instead of failing. Callers that need a field to be present must
    // check Has themselves.
    uint8_t U8(size_t o) const { return Has(o, 1) ? data_[o] : 0; }
    uint16_t U16(size_t o) const {
        return Has(o, 2) ? static_cast<uint16_t>(data_[o] | (data_[o + 1] << 8)) : 0;
    }
    uint32_t U32(size_t o) const {
        return Has(o, 4) ? static_cast<uint32_t>(U16(o)) | (static_cast<uint32_t>(U16(o + 2)) << 16)
                         : 0;
    }
    // Does no bounds check: the caller must already have confirmed with Has that the bytes it will
    // touch are inside the record.
    const uint8_t* At(size_t o) const { return data_ + o; }

private:
    const uint8_t* data_;
    size_t size_;
};

// A string of `units` characters whose flags byte is at `pos`, all inside the
// record; rich-text and phonetic fields are stepped over when `extras` allows.
bool ReadRecordString(const CRecordView& r, size_t pos, size_t units, bool extras,
                      std::u16string* out) {
    // The length is capped first, so units * unit below stays small. Characters must fit inside
    // this one record: a string that continues into a CONTINUE record fails here.
    if (!r.Has(pos, 1) || units > kMaxReadableTextUnits) {
        return false;
    }
    const uint8_t flags = r.U8(pos++);
    if (extras) {
        // These fields only say how much rich-text and phonetic data follows the characters. That
        // data lies after the string and is never read, so skipping the count fields is enough.
        pos += (flags & kStringRich) ? 2 : 0;
        pos += (flags & kStringExtended) ? 4 : 0;
    }
    const bool high = (flags & kStringHighByte) != 0;
    const size_t unit = high ? 2 : 1;
    if (!r.Has(pos, units * unit)) {
        return false;
    }
    out->clear();
    // With the high-byte flag, each character is a little-endian 16-bit unit. Without it, each
    // byte is widened to one unit.
    for (size_t i = 0; i < units; ++i) {
        out->push_back(high ? static_cast<char16_t>(r.U16(pos + 2 * i))
                            : static_cast<char16_t>(r.U8(pos + i)));
    }
    return true;
}

// The shared string table as one byte sequence over SST and CONTINUE payloads,
// with the flags byte a string's characters restate where they cross into the
// next record.
class CSstCursor {
public:
    // remaining_ starts as the total of all part sizes, and Consume keeps it in step with pos_, so
    // AtEnd needs no walk over the parts.
    explicit CSstCursor(std::vector<CRecordView> parts) : parts_(std::move(parts)) {
        for (const CRecordView& p : parts_) {
            remaining_ += p.Size();
        }
    }
    bool AtEnd() const { return remaining_ == 0; }

    // Plain bytes (counts, run and phonetic data) may cross records unmarked.
    bool Raw(size_t n, uint8_t* out) {
        while (n > 0) {
            if (part_ >= parts_.size()) {
                return false;
            }
            const CRecordView& p = parts_[part_];
            if (pos_ == p.Size()) {
                ++part_;
                pos_ = 0;
                continue;
            }
            const size_t take = std::min(n, p.Size() - pos_);
            if (out != nullptr) {
                std::memcpy(out, p.At(pos_), take);
                out += take;
            }
            Consume(take);
            n -= take;
        }
        return true;
    }
    // The check against remaining_ comes before the narrowing cast. A huge count, such as a
    // phonetic size of 0xFFFFFFFF, is refused at once instead of being cut down to size_t.
    bool Skip(uint64_t n) {
        if (n > remaining_) {
            return false;
        }
        return Raw(static_cast<size_t>(n), nullptr);
    }

    // Reads count characters. Each time a part ends mid-string, the next part's first byte is a
    // new flags byte whose high-byte bit sets the width for the characters that follow, so one
    // string can change width partway through.
    bool Chars(size_t count, bool high, std::u16string* out) {
        out->clear();
        while (count > 0) {
            if (part_ >= parts_.size()) {
                return false;
            }
            if (pos_ == parts_[part_].Size()) {
                ++part_;
                pos_ = 0;
                // A following record that is missing or has no bytes cannot carry the flags byte,
                // so the string counts as damaged.
                if (part_ >= parts_.size() || parts_[part_].Size() == 0) {
                    return false;
                }
                high = (parts_[part_].U8(0) & kStringHighByte) != 0;
                Consume(1);
                continue;
            }
            const CRecordView& p = parts_[part_];
            const size_t unit = high ? 2 : 1;
            // Takes whole characters only. For example, with 5 bytes left and 2-byte characters it
            // takes 2. The single byte left over then gives take == 0 and the read fails.
            const size_t take = std::min(count, (p.Size() - pos_) / unit);
            if (take == 0) {
                return false;  // half a character at the end of a record
            }
            for (size_t i = 0; i < take; ++i) {
                out->push_back(high ? static_cast<char16_t>(p.U16(pos_ + 2 * i))
                                    : static_cast<char16_t>(p.U8(pos_ + i)));
            }
            Consume(take * unit);
            count -= take;
        }
        return true;
    }

private:
    // Moves within the current part only; the callers never ask for more than the part holds.
    void Consume(size_t n) {
        pos_ += n;
        remaining_ -= n;
    }

    std::vector<CRecordView> parts_;
    size_t part_ = 0;
    size_t pos_ = 0;
    size_t remaining_ = 0;
};

// A BOUNDSHEET entry. old_offset is where the sheet's BOF sits in the original stream, and Write
// looks it up among the substreams by that position.
struct sheet_entry_stu {
    uint32_t old_offset;
    uint8_t state;
    uint8_t type;
    std::u16string name;
};

// One substream of the original stream, with its cells already re-encoded. The rows and columns
// extents feed the DIMENSIONS record, while the value_rows and value_columns extents feed only
// SelectSheet and the size limit.
struct substream_stu {
    uint16_t type = kSubstreamWorksheet;
    std::vector<uint8_t> cells;              // cell records, ready to append
    uint32_t string_cells = 0;               // of them, cells that use a shared string
    uint32_t rows = 0;                       // one past the last used row
    uint32_t columns = 0;                    // one past the last used column
    std::vector<xls_value_cell_stu> values;  // cells that are not plain strings
    uint32_t value_rows = 0;                 // the extent of those, which may lie
    uint32_t value_columns = 0;              // beyond the cell records written
};

// Rebuilds a BIFF8 Workbook stream from records it has checked. Run reads the globals, then every
// substream, and only then writes the new stream. The error message goes straight into the string
// passed to the constructor.
class CNormalizer {
public:
    CNormalizer(const std::vector<uint8_t>& in, std::string* error) : in_(in), error_(*error) {}

    // The globals must come first: LABELSST cells are resolved through sst_index_, and a STRING
    // record through strings_, both of which the globals fill. Nothing is written unless both
    // reads succeed.
    bool Run(std::vector<uint8_t>* out, std::vector<std::vector<xls_value_cell_stu>>* values) {
        if (!ReadGlobals() || !ReadSubstreams()) {
            return false;
        }
        Write(out, values);
        return true;
    }
    const xls_number_formats_stu& Formats() const { return formats_read_; }

private:
    struct record_stu {
        uint16_t type;
        size_t offset;  // of the record header in the stream
        CRecordView data;
    };

    // Records the reason and returns false, so any step can fail with return Fail(...).
    bool Fail(const std::string& why) {
        error_ = why;
        return false;
    }

    // The next record: 1, or 0 at the end of the records (the end of the stream
    // or zero padding after them), or -1 for a record cut short.
    int Next(record_stu* record) {
        // pos_ never passes in_.size(), so this subtraction cannot wrap. Fewer bytes than a record
        // header are taken as the end.
        if (in_.size() - pos_ < kRecordHeaderSize) {
            return 0;
        }
        const CRecordView header(in_.data() + pos_, kRecordHeaderSize);
        const uint16_t type = header.U16(0);
        const uint16_t size = header.U16(2);
        // An all-zero header is taken as padding after the last record rather than as a record.
        if (type == 0 && size == 0) {
            return 0;
        }
        // The stated payload size is checked against the bytes that are actually left before any
        // view is made over them.
        if (in_.size() - pos_ - kRecordHeaderSize < size) {
            return -1;
        }
        *record = record_stu{type, pos_, CRecordView(in_.data() + pos_ + kRecordHeaderSize, size)};
        pos_ += kRecordHeaderSize + size;
        return 1;
    }
    // Looks at the next record's type without moving pos_, so ReadSharedStrings gathers only the
    // CONTINUE records that directly follow the SST.
    bool PeekContinue() const {
        if (in_.size() - pos_ < kRecordHeaderSize) {
            return false;
        }
        return CRecordView(in_.data() + pos_, kRecordHeaderSize).U16(0) == kRecordContinue;
    }

    // Reads up to the globals' EOF. Running out of records first, including into zero padding, is
    // an error, because a workbook needs its EOF before its sheets.
    bool ReadGlobals() {
        if (!ReadGlobalsBof()) {
            return false;
        }
        bool have_sst = false;
        record_stu r{0, 0, CRecordView(nullptr, 0)};
        for (;;) {
            if (Next(&r) != 1) {
                return Fail("the workbook globals end early");
            }
            const CRecordView& d = r.data;
            bool ok = true;
            switch (r.type) {
                case kRecordEof:
                    return true;
                case kRecordBof:
                    return Fail("a substream inside the workbook globals");
                case kRecordFilePass:
                    return Fail("the workbook is encrypted");
                case kRecordDateMode:
                    // Only bit 0 is kept: 1 selects the 1904 date system. The value is copied
                    // unchanged into the rebuilt stream.
                    if (d.Has(0, 2)) {
                        date_mode_ = d.U16(0) & 1;
                    }
                    break;
                case kRecordXf:
                    ReadXf(d);
                    break;
                case kRecordFormat:
                    ok = ReadFormat(d);
                    break;
                case kRecordBoundSheet:
                    ok = ReadBoundSheet(d);
                    break;
                case kRecordSst:
                    if (have_sst) {
                        return Fail("a second shared string table");
                    }
                    have_sst = true;
                    ok = ReadSharedStrings(d);
                    break;
                default:
                    break;  // formatting, names, window settings: not needed
            }
            if (!ok) {
                return false;
            }
        }
    }

    // The stream must open with the BOF of BIFF8 workbook globals.
    bool ReadGlobalsBof() {
        record_stu r{0, 0, CRecordView(nullptr, 0)};
        if (Next(&r) != 1 || r.type != kRecordBof || !r.data.Has(0, 4)) {
            return Fail("not a workbook stream (no BOF record)");
        }
        // The version is compared with BIFF5 first so that an Excel 95 file gets its own message
        // rather than a generic one.
        if (r.data.U16(0) == kBiff5Version) {
            return Fail("an Excel 5/95 workbook; only Excel 97 and later (BIFF8) are read");
        }
        if (r.data.U16(0) != kBiff8Version || r.data.U16(2) != kSubstreamGlobals) {
            return Fail("not a BIFF8 workbook");
        }
        return true;
    }

    // XF payloads shorter than 4 bytes are ignored. xfs_ and formats_read_.xfFormat grow together,
    // one entry per stored XF, and the second holds each XF's number format id.
    void ReadXf(const CRecordView& d) {
        if (d.Has(0, 4) && xfs_.size() < kMaxXfRecords) {
            std::vector<uint8_t> xf(kXfSize, 0);
            std::memcpy(xf.data(), d.At(0), std::min(d.Size(), kXfSize));
            xfs_.push_back(std::move(xf));
            formats_read_.xfFormat.push_back(d.U16(kXfFormatOffset));
        }
    }

    // The count and id are read before the Has check. On a short record they read as 0 and the
    // check then fails anyway. A later FORMAT with the same id replaces the earlier code. An empty
    // code is recorded for FormatCode but not written out.
    bool ReadFormat(const CRecordView& d) {
        std::u16string text;
        const uint16_t units = d.U16(2);
        if (!d.Has(0, 4) || units > kMaxFormatUnits ||
            !ReadRecordString(d, 4, units, true, &text)) {
            return Fail("a damaged number format record");
        }
        formats_read_.codes[d.U16(0)] = Utf8Of(text);
        if (!text.empty()) {
            // The rebuilt FORMAT always stores its characters as 16-bit units, whatever width the
            // original used.
            formats_.push_back(CPayload()
                                   .U16(d.U16(0))
                                   .U16(static_cast<uint16_t>(text.size()))
                                   .U8(kStringHighByte)
                                   .Units(text, true)
                                   .Bytes());
        }
        return true;
    }

    // The BOUNDSHEET layout is a 32-bit BOF offset, a state byte, a type byte, and a one-byte name
    // length followed by the name without rich or phonetic fields. A sheet with an empty name
    // counts as damaged.
    bool ReadBoundSheet(const CRecordView& d) {
        sheet_entry_stu sheet{d.U32(0), d.U8(4), d.U8(5), {}};
        const uint8_t units = d.U8(6);
        if (!d.Has(0, 7) || units == 0 || !ReadRecordString(d, 7, units, false, &sheet.name)) {
            return Fail("a damaged sheet record");
        }
        if (sheets_.size() >= kMaxSheets) {
            return Fail("too many sheets");
        }
        sheets_.push_back(std::move(sheet));
        return true;
    }

    // Keeps the non-empty strings; an empty one (the cell library refuses them)
    // makes the cells that use it empty cells.
    bool ReadSharedStrings(const CRecordView& first) {
        std::vector<CRecordView> parts = {first};
        record_stu r{0, 0, CRecordView(nullptr, 0)};
        while (PeekContinue() && Next(&r) == 1) {
            parts.push_back(r.data);
        }
        CSstCursor cursor(std::move(parts));
        uint8_t counts[8];
        if (!cursor.Raw(sizeof(counts), counts)) {
            return Fail("a damaged shared string table");
        }
        // U32(4) is the unique-string count. The total at offset 0 is not used, because Write
        // counts the references again for the table it writes.
        const uint32_t unique = CRecordView(counts, sizeof(counts)).U32(4);
        std::u16string text;
        for (uint32_t i = 0; i < unique && !cursor.AtEnd(); ++i) {
            uint8_t header[3];
            if (!cursor.Raw(sizeof(header), header)) {
                return Fail("a damaged shared string table");
            }
            const CRecordView h(header, sizeof(header));
            // Each entry starts with a 16-bit character count and a flags byte. An optional run
            // count and an optional phonetic byte size follow, in that order, before the
            // characters.
            const size_t units = h.U16(0);
            const uint8_t flags = h.U8(2);
            uint8_t field[4] = {0, 0, 0, 0};
            uint64_t runs = 0;
            uint64_t extended = 0;
            if ((flags & kStringRich) != 0) {
                if (!cursor.Raw(2, field)) {
                    return Fail("a damaged shared string table");
                }
                runs = CRecordView(field, 2).U16(0);
            }
            if ((flags & kStringExtended) != 0) {
                if (!cursor.Raw(4, field)) {
                    return Fail("a damaged shared string table");
                }
                extended = CRecordView(field, 4).U32(0);
            }
            if (units > kMaxReadableTextUnits) {
                return Fail("a cell text longer than " + std::to_string(kMaxReadableTextUnits) +
                            " characters");
            }
            if (!cursor.Chars(units, (flags & kStringHighByte) != 0, &text) ||
                !cursor.Skip(runs * kRichRunSize) || !cursor.Skip(extended)) {
                return Fail("a damaged shared string table");
            }
            // strings_ holds only the non-empty strings, and sst_index_ maps each table number to
            // its place there. For example, the table "a", "", "b" gives sst_index_ 0, kNoString,
            // 1 and strings_ "a", "b".
            if (text.empty()) {
                sst_index_.push_back(kNoString);
            } else {
                sst_index_.push_back(static_cast<uint32_t>(strings_.size()));
                strings_.push_back(text);
            }
        }
        return true;
    }

    // Walks every substream after the globals. Records outside a BOF...EOF pair are skipped, and
    // reading stops cleanly at the end of the stream or at zero padding.
    bool ReadSubstreams() {
        record_stu r{0, 0, CRecordView(nullptr, 0)};
        uint64_t cells_in_workbook = 0;
        for (;;) {
            const int got = Next(&r);
            if (got == 0) {
                return true;
            }
            if (got < 0) {
                return Fail("a record cut short");
            }
            if (r.type != kRecordBof) {
                continue;  // nothing belongs between substreams
            }
            // Keyed by the BOF's offset, which is how BOUNDSHEET points at its sheet. operator[]
            // creates the entry, and because substreams_ is a std::map, pointers to entries stay
            // valid as more are added.
            substream_stu& sheet = substreams_[static_cast<uint32_t>(r.offset)];
            // The substream type is the BOF's second field. A BOF too short to hold it reads as
            // type 0.
            sheet.type = r.data.U16(2);
            const bool worksheet = sheet.type == kSubstreamWorksheet;
            // depth counts nested BOF/EOF pairs, so the records of an embedded chart are passed
            // over.
            int depth = 1;
            while (depth > 0) {
                const int more = Next(&r);
                if (more == 0) {
                    break;  // a last substream without EOF is closed here
                }
                if (more < 0) {
                    return Fail("a record cut short");
                }
                if (r.type == kRecordBof) {
                    ++depth;  // an embedded chart: not cells of this sheet
                } else if (r.type == kRecordEof) {
                    --depth;
                } else if (r.type == kRecordFilePass) {
                    return Fail("the workbook is encrypted");
                } else if (depth == 1 && worksheet && !ReadCell(r, &sheet)) {
                    return false;
                }
            }
            // A formula still waiting for its STRING record when its sheet ends does not carry
            // over into the next sheet.
            LoseFormulaText();
            // The used range of each sheet is added to a running total using its larger extents.
            // For example, a sheet with 1000 rows of cells and a value at column 9 adds 1000 * 10
            // = 10000. The read fails once the total passes the limit.
            cells_in_workbook += static_cast<uint64_t>(std::max(sheet.rows, sheet.value_rows)) *
                                 std::max(sheet.columns, sheet.value_columns);
            if (cells_in_workbook > kMaxReadableSheetCells) {
                return Fail("the sheets' used ranges are larger than " +
                            std::to_string(kMaxReadableSheetCells) + " cells");
            }
        }
    }

    // Re-encodes the cell as a new record in the sheet's buffer. row comes from a 16-bit field, so
    // row + 1 cannot overflow.
    bool AddCell(substream_stu* sheet, uint16_t type, uint32_t row, uint32_t column,
                 const std::vector<uint8_t>& payload) {
        if (column >= kMaxColumns) {
            return Fail("a cell outside the 256 columns of a sheet");
        }
        CStream(&sheet->cells).Add(type, payload);
        sheet->rows = std::max(sheet->rows, row + 1);
        sheet->columns = std::max(sheet->columns, column + 1);
        return true;
    }

    // What a cell holds beyond what the cell library is given. A position's last
    // record decides, as it does for the library.
    bool AddValue(substream_stu* sheet, uint32_t row, uint32_t column, ValueKind kind, uint8_t code,
                  uint16_t xf, double number) {
        if (column >= kMaxColumns) {
            return Fail("a cell outside the 256 columns of a sheet");
        }
        sheet->values.push_back({Position(row, column), kind, code, xf, number});
        if (kind != VALUE_STRING && kind != VALUE_EMPTY) {
            sheet->value_rows = std::max(sheet->value_rows, row + 1);
            sheet->value_columns = std::max(sheet->value_columns, column + 1);
        }
        return true;
    }

    // A formula whose text result never came: its cell cannot be read.
    void LoseFormulaText() {
        if (pending_text_.sheet != nullptr) {
            pending_text_.sheet->values.push_back(
                {Position(pending_text_.row, pending_text_.column), VALUE_TEXT_LOST, 0,
                 pending_text_.xf, 0});
            pending_text_.sheet->value_rows =
                std::max<uint32_t>(pending_text_.sheet->value_rows, pending_text_.row + 1u);
            pending_text_.sheet->value_columns =
                std::max<uint32_t>(pending_text_.sheet->value_columns, pending_text_.column + 1u);
        }
        pending_text_ = {};
    }

    // A number cell (or a formula's number result, which is laid out the same) kept
    // as a NUMBER record of its own.
    bool AddNumberCell(const CRecordView& d, substream_stu* sheet, uint16_t row, uint16_t column,
                       uint16_t xf) {
        return AddValue(sheet, row, column, VALUE_NUMBER, 0, xf, DoubleAt(d.At(kCellHeaderSize))) &&
               AddCell(sheet, kRecordNumber, row, column,
                       CPayload()
                           .U16(row)
                           .U16(column)
                           .U16(xf)
                           .Raw(d.At(kCellHeaderSize), kNumberSize - kCellHeaderSize)
                           .Bytes());
    }

    // The cached result of a formula, as the cell it shows: a number or a
    // boolean as such a cell, a text through the STRING record that follows.
    bool ReadFormula(const CRecordView& d, substream_stu* sheet, uint16_t row, uint16_t column,
                     uint16_t xf) {
        if (!d.Has(0, kFormulaFixedSize)) {
            return Fail("a damaged formula record");
        }
        // Checked here as well because a text result only waits for its STRING record, without
        // passing through AddValue's column check.
        if (column >= kMaxColumns) {
            return Fail("a cell outside the 256 columns of a sheet");
        }
        if (d.U16(kFormulaResultMarker) != kFormulaNotANumber) {
            return AddNumberCell(d, sheet, row, column, xf);
        }
        const uint8_t code = d.U8(kFormulaResultCode);
        switch (d.U8(kCellHeaderSize)) {
            case FORMULA_RESULT_TEXT:
                // Stores a pointer into substreams_, which stays valid because that map never
                // moves its entries.
                pending_text_ = {sheet, row, column, xf};
                return true;
            case FORMULA_RESULT_BOOLEAN:
                return AddBoolean(sheet, row, column, xf, code != 0);
            case FORMULA_RESULT_ERROR:
                return AddValue(sheet, row, column, VALUE_ERROR, code, xf, 0);
            case FORMULA_RESULT_EMPTY_TEXT:
                return AddValue(sheet, row, column, VALUE_EMPTY, 0, xf, 0);
            default:
                return AddValue(sheet, row, column, VALUE_TEXT_LOST, 0, xf, 0);
        }
    }

    // Written as a BOOLERR whose error flag is 0, so the cell library sees an ordinary boolean.
    bool AddBoolean(substream_stu* sheet, uint16_t row, uint16_t column, uint16_t xf, bool value) {
        return AddValue(sheet, row, column, VALUE_BOOLEAN, value ? 1 : 0, xf, value ? 1 : 0) &&
               AddCell(sheet, kRecordBoolErr, row, column,
                       CPayload().U16(row).U16(column).U16(xf).U8(value).U8(0).Bytes());
    }

    // The text result of the formula just read; a long text continued in
    // another record is beyond any field, so it reads as lost rather than cut.
    bool ReadFormulaText(const CRecordView& d) {
        // A copy is taken before pending_text_ is cleared, because the cell's position is still
        // needed afterwards.
        const pending_text_stu formula = pending_text_;
        std::u16string text;
        if (!d.Has(0, kStringLengthSize) ||
            !ReadRecordString(d, kStringLengthSize, d.U16(0), false, &text)) {
            // A damaged STRING record marks only this cell as lost; returning true lets the rest
            // of the sheet be read.
            LoseFormulaText();
            return true;
        }
        pending_text_ = {};
        if (text.empty()) {
            return AddValue(formula.sheet, formula.row, formula.column, VALUE_EMPTY, 0, formula.xf,
                            0);
        }
        // The formula's text is added after the table strings, so in the rebuilt stream it becomes
        // one more shared string that a LABELSST points to.
        strings_.push_back(std::move(text));
        return AddStringCell(formula.sheet, formula.row, formula.column, formula.xf,
                             static_cast<uint32_t>(strings_.size() - 1));
    }

    // Handles one top-level record of a worksheet. First it settles any formula waiting for its
    // text, then it converts the record, if it holds a value, into the cells and values AddCell
    // and AddValue keep.
    bool ReadCell(const record_stu& r, substream_stu* sheet) {
        const CRecordView& d = r.data;
        if (pending_text_.sheet != nullptr) {
            if (r.type == kRecordString) {
                return ReadFormulaText(d);
            }
            // Shared and array formulas may come between a formula and its text.
            if (r.type != kRecordShrFmla && r.type != kRecordArray && r.type != kRecordTable) {
                LoseFormulaText();
            }
        }
        // These are read before any size check. On a short record they are 0, and each case below
        // checks the size it needs before using them.
        const uint16_t row = d.U16(0);
        const uint16_t column = d.U16(2);
        const uint16_t xf = d.U16(4);
        auto damaged = [&]() { return Fail("a damaged cell record"); };
        switch (r.type) {
            case kRecordFormula:
                return ReadFormula(d, sheet, row, column, xf);
            case kRecordNumber:
                if (!d.Has(0, kNumberSize)) {
                    return damaged();
                }
                return AddNumberCell(d, sheet, row, column, xf);
            case kRecordRk:
                if (!d.Has(0, kRkSize)) {
                    return damaged();
                }
                // The RK record is kept as it was, with its value decoded once here for the value
                // list.
                if (!AddValue(sheet, row, column, VALUE_NUMBER, 0, xf,
                              RkValue(d.U32(kCellHeaderSize)))) {
                    return false;
                }
                return AddCell(
                    sheet, kRecordRk, row, column,
                    CPayload().U16(row).U16(column).U16(xf).U32(d.U32(kCellHeaderSize)).Bytes());
            case kRecordMulRk: {
                // Column, then (format, value) pairs, then the last column.
                constexpr size_t kFixed = 6;
                constexpr size_t kPair = 6;
                // The payload holds a row, a first column and a last column (6 bytes in all) plus
                // 6 bytes for each (format, RK) pair. For example, 18 bytes give 2 cells, at the
                // first column and the next one. The last-column field is not used.
                if (d.Size() < kFixed + kPair || (d.Size() - kFixed) % kPair != 0) {
                    return damaged();
                }
                const size_t count = (d.Size() - kFixed) / kPair;
                for (size_t i = 0; i < count; ++i) {
                    const size_t at = 4 + i * kPair;
                    // Columns count up from the first. A run that goes past column 255 fails in
                    // AddValue.
                    const uint32_t c = column + static_cast<uint32_t>(i);
                    if (!AddValue(sheet, row, c, VALUE_NUMBER, 0, d.U16(at),
                                  RkValue(d.U32(at + 2))) ||
                        !AddCell(sheet, kRecordRk, row, c,
                                 CPayload()
                                     .U16(row)
                                     .U16(static_cast<uint16_t>(std::min<uint32_t>(c, 0xFFFF)))
                                     .U16(d.U16(at))
                                     .U32(d.U32(at + 2))
                                     .Bytes())) {
                        return false;
                    }
                }
                return true;
            }
            case kRecordBoolErr:
                if (!d.Has(0, kBoolErrSize)) {
                    return damaged();
                }
                // The value byte holds an error code when the flag byte is set, and the error is
                // recorded in the value list only.
                if (d.U8(kCellHeaderSize + 1) != 0) {
                    // An error value such as #N/A: known here, not to the library.
                    return AddValue(sheet, row, column, VALUE_ERROR, d.U8(kCellHeaderSize), xf, 0);
                }
                return AddBoolean(sheet, row, column, xf, d.U8(kCellHeaderSize) != 0);
            case kRecordLabel: {
                std::u16string text;
                if (!d.Has(0, kLabelHeaderSize) ||
                    !ReadRecordString(d, kLabelHeaderSize, d.U16(kCellHeaderSize), true, &text)) {
                    return damaged();
                }
                // An empty LABEL becomes an empty cell, because the cell library does not accept
                // empty strings.
                if (text.empty()) {
                    return AddValue(sheet, row, column, VALUE_EMPTY, 0, xf, 0);
                }
                strings_.push_back(std::move(text));
                return AddStringCell(sheet, row, column, xf,
                                     static_cast<uint32_t>(strings_.size() - 1));
            }
            case kRecordLabelSst: {
                if (!d.Has(0, kLabelSstSize)) {
                    return damaged();
                }
                const uint32_t index = d.U32(kCellHeaderSize);
                // The index is checked against the entries actually read from the table, not
                // against its stated count.
                if (index >= sst_index_.size()) {
                    return Fail("a cell refers to a shared string that does not exist");
                }
                if (sst_index_[index] == kNoString) {
                    return AddValue(sheet, row, column, VALUE_EMPTY, 0, xf, 0);
                }
                return AddStringCell(sheet, row, column, xf, sst_index_[index]);
            }
            default:
                return true;  // blanks and the rest: no value to read
        }
    }

    // string_cells counts LABELSST records per sheet. Write adds these counts up for the total
    // reference count in the SST it writes.
    bool AddStringCell(substream_stu* sheet, uint16_t row, uint16_t column, uint16_t xf,
                       uint32_t string) {
        if (!AddValue(sheet, row, column, VALUE_STRING, 0, xf, 0)) {
            return false;
        }
        ++sheet->string_cells;
        return AddCell(sheet, kRecordLabelSst, row, column,
                       CPayload().U16(row).U16(column).U16(xf).U32(string).Bytes());
    }

    // A sheet's values by position, each position's last record kept.
    static std::vector<xls_value_cell_stu> LastByPosition(std::vector<xls_value_cell_stu> values) {
        std::stable_sort(values.begin(), values.end(),
                         [](const xls_value_cell_stu& a, const xls_value_cell_stu& b) {
                             return a.position < b.position;
                         });
        std::vector<xls_value_cell_stu> last;
        for (const xls_value_cell_stu& v : values) {
            if (!last.empty() && last.back().position == v.position) {
                last.back() = v;
            } else {
                last.push_back(v);
            }
        }
        return last;
    }

    // Writes the globals (BOF, date mode, XFs, formats, sheet records, shared strings, EOF), then
    // one substream per sheet record. Each sheet record's offset field is patched once the
    // position of its substream is known.
    void Write(std::vector<uint8_t>* out, std::vector<std::vector<xls_value_cell_stu>>* values) {
        out->clear();
        CStream stream(out);
        AddBof(&stream, kSubstreamGlobals);
        stream.Add16(kRecordDateMode, date_mode_);
        for (const std::vector<uint8_t>& xf : xfs_) {
            stream.Add(kRecordXf, xf);
        }
        for (const std::vector<uint8_t>& format : formats_) {
            stream.Add(kRecordFormat, format);
        }
        // One substream per sheet record, in their order; a sheet whose
        // substream is missing, or already given to another, comes out empty.
        std::vector<const substream_stu*> chosen;
        std::set<uint32_t> used;
        uint32_t references = 0;
        for (const sheet_entry_stu& sheet : sheets_) {
            const auto found = substreams_.find(sheet.old_offset);
            // The set lets each substream be given to only the first sheet record that points at
            // it. A second record with the same offset gets an empty sheet instead.
            const bool use = found != substreams_.end() && used.insert(found->first).second;
            chosen.push_back(use ? &found->second : nullptr);
            references += use ? found->second.string_cells : 0;
        }

        // The position of each BOUNDSHEET's offset field, kept so that the field can be patched
        // once its sheet is placed.
        std::vector<size_t> offset_fields;
        for (const sheet_entry_stu& sheet : sheets_) {
            // Names keep UTF-16 units whatever they hold, as they were read.
            offset_fields.push_back(
                AddBoundSheet(&stream, sheet.state, sheet.type, sheet.name, true));
        }
        AddSharedStrings(&stream, strings_, references);
        stream.Add(kRecordEof);

        // Stands in for a sheet whose substream is missing: no cells, zero extents and no values.
        const substream_stu empty;
        if (values != nullptr) {
            values->clear();
        }
        for (size_t i = 0; i < sheets_.size(); ++i) {
            const bool use = chosen[i] != nullptr;
            const substream_stu& sheet = use ? *chosen[i] : empty;
            if (values != nullptr) {
                // One value list per sheet record, in the same order, which is the order the
                // library numbers its sheets and SelectSheet indexes values_.
                values->push_back(LastByPosition(sheet.values));
            }
            stream.Patch32(offset_fields[i], static_cast<uint32_t>(stream.Position()));
            AddBof(&stream, use ? sheet.type : kSubstreamWorksheet);
            // DIMENSIONS holds the first row (0), one past the last row, the first column (0), one
            // past the last column, and a reserved field.
            stream.Add(kRecordDimensions, CPayload()
                                              .U32(0)
                                              .U32(sheet.rows)
                                              .U16(0)
                                              .U16(static_cast<uint16_t>(sheet.columns))
                                              .U16(0));
            // The cells are appended as already-encoded records, directly after the DIMENSIONS
            // record.
            out->insert(out->end(), sheet.cells.begin(), sheet.cells.end());
            stream.Add(kRecordEof);
        }
    }

    // Marks a table entry that held an empty string, which no cell may use as text.
    static constexpr uint32_t kNoString = 0xFFFFFFFF;

    // A formula with a text result, waiting for the STRING record.
    struct pending_text_stu {
        substream_stu* sheet = nullptr;
        uint16_t row = 0;
        uint16_t column = 0;
        uint16_t xf = 0;
    };

    // Both references are bound at construction: the input stream must outlive the normalizer, and
    // the error string receives the reason for any failure.
    const std::vector<uint8_t>& in_;
    std::string& error_;
    size_t pos_ = 0;
    uint16_t date_mode_ = 0;
    std::vector<std::vector<uint8_t>> xfs_;
    std::vector<std::vector<uint8_t>> formats_;
    std::vector<sheet_entry_stu> sheets_;
    std::vector<std::u16string> strings_;
    std::vector<uint32_t> sst_index_;               // shared string number -> index in strings_
    // A std::map so that pending_text_ and Write can keep pointers to entries while more
    // substreams are added.
    std::map<uint32_t, substream_stu> substreams_;  // by the BOF's position
    pending_text_stu pending_text_;
    xls_number_formats_stu formats_read_;
};

// The Workbook stream of an OLE2 file, through libgsf.
bool ReadWorkbookStream(const std::string& path, std::vector<uint8_t>* stream, std::string* error) {
    GError* gerror = nullptr;
    GsfInput* input = gsf_input_stdio_new(path.c_str(), &gerror);
    if (input == nullptr) {
        *error = std::string("cannot read the file: ") +
                 (gerror != nullptr ? gerror->message : path.c_str());
        g_clear_error(&gerror);
        return false;
    }
    GsfInfile* container = gsf_infile_msole_new(input, &gerror);
    g_object_unref(input);
    if (container == nullptr) {
        *error = std::string("not an OLE2 compound file: ") +
                 (gerror != nullptr ? gerror->message : "unreadable container");
        g_clear_error(&gerror);
        return false;
    }
    GsfInput* workbook = nullptr;
    const int children = gsf_infile_num_children(container);
    for (int i = 0; i < children && workbook == nullptr; ++i) {
        const char* name = gsf_infile_name_by_index(container, i);
        if (name != nullptr && g_ascii_strcasecmp(name, "Workbook") == 0) {
            workbook = gsf_infile_child_by_index(container, i);
        }
    }
    g_object_unref(container);
    if (workbook == nullptr) {
        *error = "no Workbook stream: not an Excel 97 or later workbook";
        return false;
    }
    const gsf_off_t size = gsf_input_size(workbook);
    bool ok = size >= 0 && static_cast<uint64_t>(size) <= kMaxWorkbookFileBytes;
    if (!ok) {
        *error = "the Workbook stream is too large";
    } else {
        stream->assign(static_cast<size_t>(size), 0);
        if (size > 0 &&
            gsf_input_read(workbook, static_cast<size_t>(size), stream->data()) == nullptr) {
            *error = "the Workbook stream is cut short";
            ok = false;
        }
    }
    g_object_unref(workbook);
    return ok;
}

// A private file in the temporary folder, removed when it goes out of scope.
class CTemporaryFile {
public:
    // mkstemp creates the file and opens it; the descriptor is closed at once, because only the
    // path is used later. An unset or empty TMPDIR falls back to /tmp. If creation fails, the path
    // stays empty and Open reports that.
    CTemporaryFile() {
        const char* folder = std::getenv("TMPDIR");
        std::string pattern =
            std::string(folder != nullptr && *folder ? folder : "/tmp") + "/plindar-xls-XXXXXX";
        const int fd = mkstemp(pattern.data());
        if (fd >= 0) {
            close(fd);
            path_ = pattern;
        }
    }
    ~CTemporaryFile() {
        if (!path_.empty()) {
            unlink(path_.c_str());
        }
    }
    // Not copyable, so the file is removed exactly once, by the single owner.
    CTemporaryFile(const CTemporaryFile&) = delete;
    CTemporaryFile& operator=(const CTemporaryFile&) = delete;
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

}  // namespace

// Zero, including -0 (which compares equal to 0), gives "0". Whole numbers below 1e15 are written
// in fixed notation with all their digits, for example 123456789012345. Other values get the
// shortest text that reads back as the same double, such as "0.1" or "1e+20".
std::string NumberCellText(double value) {
    if (value == 0) {
        return "0";  // also for -0
    }
    char text[kNumberTextCapacity];
    std::to_chars_result result{};
    if (std::isfinite(value) && std::trunc(value) == value &&
        std::fabs(value) < kWholeNumberDigitsLimit) {
        result = std::to_chars(text, text + sizeof(text), value, std::chars_format::fixed);
    } else {
        result = std::to_chars(text, text + sizeof(text), value);
    }
    if (result.ec != std::errc()) {
        return {};
    }
    return std::string(text, result.ptr);
}

// For callers that need only the rebuilt stream, not the cell values or number formats.
bool NormalizeBiff8Stream(const std::vector<uint8_t>& stream, std::vector<uint8_t>* normalized,
                          std::string* error) {
    return NormalizeBiff8Stream(stream, normalized, error, nullptr, nullptr);
}

// The message goes to a local string first, so *error is changed only on failure and *formats only
// on success.
bool NormalizeBiff8Stream(const std::vector<uint8_t>& stream, std::vector<uint8_t>* normalized,
                          std::string* error, std::vector<std::vector<xls_value_cell_stu>>* values,
                          xls_number_formats_stu* formats) {
    std::string why;
    CNormalizer normalizer(stream, &why);
    const bool ok = normalizer.Run(normalized, values);
    if (!ok && error != nullptr) {
        *error = why;
    }
    if (ok && formats != nullptr) {
        *formats = normalizer.Formats();
    }
    return ok;
}

CXlsReader::~CXlsReader() {
    Close();
}

// Closes the library handle and resets every extent and table. selected_values_ points into
// values_, so it is cleared along with it. last_error_ is left alone.
void CXlsReader::Close() {
    if (handle_ != nullptr) {
        freexl_close(handle_);
        handle_ = nullptr;
    }
    sheet_count_ = 0;
    rows_ = 0;
    columns_ = 0;
    library_rows_ = 0;
    library_columns_ = 0;
    values_.clear();
    selected_values_ = nullptr;
    formats_ = {};
}

// Checks the file's type and size, extracts and rebuilds the Workbook stream, and saves the result
// to a temporary file. The cell library opens that temporary file, never the operator's file, and
// sheet 0 is selected before Open returns true.
bool CXlsReader::Open(const std::string& path) {
    Close();
    last_error_.clear();
    RouteGlibMessagesToDiagnosticLog();

    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(path, ec);
    if (ec || !std::filesystem::is_regular_file(status)) {
        last_error_ = "no workbook file at " + path;
        return false;
    }
    const uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec || size > kMaxWorkbookFileBytes) {
        last_error_ = "file too large for a workbook: " + path;
        return false;
    }

    std::vector<uint8_t> stream;
    std::vector<uint8_t> normalized;
    std::vector<std::vector<xls_value_cell_stu>> values;
    xls_number_formats_stu formats;
    if (!ReadWorkbookStream(path, &stream, &last_error_) ||
        !NormalizeBiff8Stream(stream, &normalized, &last_error_, &values, &formats)) {
        return false;
    }
    CTemporaryFile clean;
    if (clean.Path().empty() ||
        !SaveBiff8Stream(clean.Path(), std::move(normalized), &last_error_)) {
        // The temporary-file failure is added in front of any reason SaveBiff8Stream gave.
        last_error_ = "cannot write the temporary copy: " + last_error_;
        return false;
    }

    const void* handle = nullptr;
    const int opened = freexl_open(clean.Path().c_str(), &handle);
    if (opened != FREEXL_OK || handle == nullptr) {
        // The library may hand back a half-built handle on failure, and reports
        // some failures as success with no handle.
        if (handle != nullptr) {
            freexl_close(handle);
        }
        last_error_ = FreexlError("the cell library cannot read the workbook", opened);
        return false;
    }
    // The values and formats are kept only once the library has opened the rebuilt copy, so a
    // failed open leaves the reader closed.
    handle_ = handle;
    values_ = std::move(values);
    formats_ = std::move(formats);

    unsigned int info = 0;
    const int rc = freexl_get_info(handle_, FREEXL_BIFF_SHEET_COUNT, &info);
    if (rc != FREEXL_OK) {
        last_error_ = FreexlError("cannot count the sheets", rc);
        Close();
        return false;
    }
    sheet_count_ = info;
    if (sheet_count_ > 0 && !SelectSheet(0)) {
        // The reason is saved before Close and put back after it, so the caller sees why selecting
        // sheet 0 failed.
        const std::string why = last_error_;
        Close();
        last_error_ = why;
        return false;
    }
    return true;
}

// Fails on a closed reader, an index past the sheet count, a null name, or a library error. The
// index is narrowed to the library's 16-bit sheet number.
bool CXlsReader::SheetName(unsigned index, std::string* name) const {
    if (handle_ == nullptr || index >= sheet_count_ || name == nullptr) {
        return false;
    }
    const char* text = nullptr;
    if (freexl_get_worksheet_name(handle_, static_cast<unsigned short>(index), &text) !=
            FREEXL_OK ||
        text == nullptr) {
        return false;
    }
    *name = text;
    return true;
}

// The extents are cleared first, so on any failure no sheet is selected and ReadCell returns empty
// cells. The library's extent is then widened by non-string value cells. For example, a boolean at
// row 40 when the library reports 30 rows makes rows_ 41.
bool CXlsReader::SelectSheet(unsigned index) {
    rows_ = 0;
    columns_ = 0;
    library_rows_ = 0;
    library_columns_ = 0;
    selected_values_ = nullptr;
    if (handle_ == nullptr || index >= sheet_count_) {
        last_error_ = "no sheet " + std::to_string(index);
        return false;
    }
    int rc = freexl_select_active_worksheet(handle_, static_cast<unsigned short>(index));
    if (rc != FREEXL_OK) {
        last_error_ = FreexlError("cannot select the sheet", rc);
        return false;
    }
    unsigned int rows = 0;
    unsigned short columns = 0;
    rc = freexl_worksheet_dimensions(handle_, &rows, &columns);
    if (rc != FREEXL_OK) {
        last_error_ = FreexlError("cannot read the sheet's extent", rc);
        return false;
    }
    // The library's own extent is kept apart, so freexl_get_cell_value is never asked for a cell
    // beyond it.
    library_rows_ = rows;
    library_columns_ = columns;
    rows_ = rows;
    columns_ = columns;
    // The sheets are given to the library in the order of their records, one
    // list of values each.
    if (index < values_.size()) {
        selected_values_ = &values_[index];
        for (const xls_value_cell_stu& v : *selected_values_) {
            if (v.kind != VALUE_STRING && v.kind != VALUE_EMPTY) {
                rows_ = std::max(rows_, v.position / kMaxColumns + 1);
                columns_ = std::max(columns_, v.position % kMaxColumns + 1);
            }
        }
    }
    return true;
}

// The format code of a cell's format record: spelled out by the workbook, or
// built in. Empty when neither knows it.
std::string CXlsReader::FormatCode(uint16_t xf) const {
    const uint16_t id = xf < formats_.xfFormat.size() ? formats_.xfFormat[xf] : 0;
    const auto spelled = formats_.codes.find(id);
    if (spelled != formats_.codes.end()) {
        return spelled->second;
    }
    const char* builtin = BuiltinNumberFormat(id);
    return builtin != nullptr ? builtin : "";
}

// Turns a cell from the value list into what the caller sees. Only a number that ShowNumber can
// show comes back as a readable number. Booleans, errors and lost texts come back unreadable, with
// a problem and, where there is one, detail text.
xls_cell_stu CXlsReader::ValueCell(const xls_value_cell_stu& value) const {
    xls_cell_stu cell;
    cell.kind = XLS_CELL_UNREADABLE;
    switch (value.kind) {
        case VALUE_NUMBER: {
            cell.holdsNumber = true;
            cell.number = value.number;
            const number_shown_stu shown = ShowNumber(value.number, FormatCode(value.xf));
            // Indexed by shown.problem, so its order follows that enumeration's order entry for
            // entry.
            static constexpr XlsCellProblem kProblems[] = {
                XLS_PROBLEM_NONE,     XLS_PROBLEM_DATE,    XLS_PROBLEM_TOO_MANY_DIGITS,
                XLS_PROBLEM_EXPONENT, XLS_PROBLEM_ROUNDED, XLS_PROBLEM_NUMBER_FORMAT,
            };
            if (shown.problem == NUMBER_SHOWN) {
                cell.kind = XLS_CELL_NUMBER;
                cell.text = shown.text;
            } else {
                cell.problem = kProblems[shown.problem];
                cell.detail = shown.text;
            }
            break;
        }
        case VALUE_BOOLEAN:
            cell.problem = XLS_PROBLEM_BOOLEAN;
            cell.detail = value.code != 0 ? "TRUE" : "FALSE";
            break;
        case VALUE_ERROR: {
            cell.problem = XLS_PROBLEM_ERROR;
            cell.detail = "#ERROR";
            // An error code that is not in the table keeps the detail "#ERROR".
            for (const error_name_stu& error : kErrorNames) {
                if (error.code == value.code) {
                    cell.detail = error.name;
                }
            }
            break;
        }
        // Reached by VALUE_TEXT_LOST; ReadCell returns empty cells and strings before it calls
        // ValueCell.
        default:
            cell.problem = XLS_PROBLEM_FORMULA_TEXT_LOST;
            break;
    }
    return cell;
}

// Outside the selected extent the cell is empty. A non-string value recorded at the position
// decides the cell. An empty record there makes the cell empty. Otherwise, within the library's
// own extent, the cell library is asked, and only its text is taken from it.
xls_cell_stu CXlsReader::ReadCell(uint32_t row, uint32_t column) const {
    xls_cell_stu cell;
    if (handle_ == nullptr || row >= rows_ || column >= columns_) {
        return cell;
    }
    if (selected_values_ != nullptr && column < kMaxColumns) {
        const uint32_t position = Position(row, column);
        // selected_values_ is sorted by position with one entry per position (see LastByPosition),
        // so a binary search finds the entry, if any, at this position.
        const auto found = std::lower_bound(
            selected_values_->begin(), selected_values_->end(), position,
            [](const xls_value_cell_stu& v, uint32_t p) { return v.position < p; });
        if (found != selected_values_->end() && found->position == position) {
            if (found->kind == VALUE_EMPTY) {
                return cell;
            }
            if (found->kind != VALUE_STRING) {
                return ValueCell(*found);
            }
        }
    }
    // A position that lies only within the extent of the value cells, with no value recorded at
    // it, is empty.
    if (row >= library_rows_ || column >= library_columns_) {
        return cell;
    }
    FreeXL_CellValue value{};
    if (freexl_get_cell_value(handle_, row, static_cast<unsigned short>(column), &value) !=
        FREEXL_OK) {
        return cell;
    }
    switch (value.type) {
        case FREEXL_CELL_TEXT:
        case FREEXL_CELL_SST_TEXT:
            if (value.value.text_value != nullptr) {
                cell.kind = XLS_CELL_TEXT;
                cell.text = value.value.text_value;
            }
            break;
        default:
            // Numbers, booleans and dates are all in the values read above.
            break;
    }
    return cell;
}

}  // namespace plindar
