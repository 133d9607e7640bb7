// The BIFF8 vocabulary that the workbook writer and the reader's clean copy share:
// record identifiers, BOF fields, and little-endian builders of record payloads
// and of a Workbook stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace plindar::biff8 {

// Record identifiers.
constexpr uint16_t kRecordBof = 0x0809;
constexpr uint16_t kRecordEof = 0x000A;
constexpr uint16_t kRecordInterfaceHdr = 0x00E1;
constexpr uint16_t kRecordMms = 0x00C1;
constexpr uint16_t kRecordInterfaceEnd = 0x00E2;
constexpr uint16_t kRecordWriteAccess = 0x005C;
constexpr uint16_t kRecordCodepage = 0x0042;
constexpr uint16_t kRecordDsf = 0x0161;
constexpr uint16_t kRecordTabId = 0x013D;
constexpr uint16_t kRecordFnGroupCount = 0x009C;
constexpr uint16_t kRecordWindowProtect = 0x0019;
constexpr uint16_t kRecordProtect = 0x0012;
constexpr uint16_t kRecordObjProtect = 0x0063;
constexpr uint16_t kRecordPassword = 0x0013;
constexpr uint16_t kRecordProt4Rev = 0x01AF;
constexpr uint16_t kRecordProt4RevPass = 0x01BC;
constexpr uint16_t kRecordBackup = 0x0040;
constexpr uint16_t kRecordHideObj = 0x008D;
constexpr uint16_t kRecordWindow1 = 0x003D;
constexpr uint16_t kRecordDateMode = 0x0022;
constexpr uint16_t kRecordPrecision = 0x000E;
constexpr uint16_t kRecordRefreshAll = 0x01B7;
constexpr uint16_t kRecordBookBool = 0x00DA;
constexpr uint16_t kRecordFilePass = 0x002F;
constexpr uint16_t kRecordFont = 0x0031;
constexpr uint16_t kRecordFormat = 0x041E;
constexpr uint16_t kRecordXf = 0x00E0;
constexpr uint16_t kRecordStyle = 0x0293;
constexpr uint16_t kRecordUseSelfs = 0x0160;
constexpr uint16_t kRecordBoundSheet = 0x0085;
constexpr uint16_t kRecordCountry = 0x008C;
constexpr uint16_t kRecordSst = 0x00FC;
constexpr uint16_t kRecordContinue = 0x003C;
constexpr uint16_t kRecordExtSst = 0x00FF;
constexpr uint16_t kRecordCalcMode = 0x000D;
constexpr uint16_t kRecordCalcCount = 0x000C;
constexpr uint16_t kRecordRefMode = 0x000F;
constexpr uint16_t kRecordIteration = 0x0011;
constexpr uint16_t kRecordDelta = 0x0010;
constexpr uint16_t kRecordSaveRecalc = 0x005F;
constexpr uint16_t kRecordPrintHeaders = 0x002A;
constexpr uint16_t kRecordPrintGridlines = 0x002B;
constexpr uint16_t kRecordGridSet = 0x0082;
constexpr uint16_t kRecordGuts = 0x0080;
constexpr uint16_t kRecordDefaultRowHeight = 0x0225;
constexpr uint16_t kRecordWsBool = 0x0081;
constexpr uint16_t kRecordDefColWidth = 0x0055;
constexpr uint16_t kRecordColInfo = 0x007D;
constexpr uint16_t kRecordDimensions = 0x0200;
constexpr uint16_t kRecordRow = 0x0208;
constexpr uint16_t kRecordLabelSst = 0x00FD;
constexpr uint16_t kRecordLabel = 0x0204;
constexpr uint16_t kRecordNumber = 0x0203;
constexpr uint16_t kRecordRk = 0x027E;
constexpr uint16_t kRecordMulRk = 0x00BD;
constexpr uint16_t kRecordBoolErr = 0x0205;
constexpr uint16_t kRecordFormula = 0x0006;
constexpr uint16_t kRecordString = 0x0207;  // the text result of the formula before it
constexpr uint16_t kRecordShrFmla = 0x04BC;
constexpr uint16_t kRecordArray = 0x0221;
constexpr uint16_t kRecordTable = 0x0236;
constexpr uint16_t kRecordBlank = 0x0201;
constexpr uint16_t kRecordWindow2 = 0x023E;

// Size of the record header (type, length) in front of every payload.
constexpr size_t kRecordHeaderSize = 4;

// BOF fields as Excel 97 writes them.
constexpr uint16_t kBiff8Version = 0x0600;
constexpr uint16_t kBiff5Version = 0x0500;
constexpr uint16_t kSubstreamGlobals = 0x0005;
constexpr uint16_t kSubstreamWorksheet = 0x0010;
constexpr uint16_t kBuildId = 0x0DBB;
constexpr uint16_t kBuildYear = 0x07CC;
constexpr uint32_t kLowestBiffVersion = 0x0006;

// Flags byte in front of a string's characters.
constexpr uint8_t kStringHighByte = 0x01;  // UTF-16 units rather than Latin-1 bytes
constexpr uint8_t kStringExtended = 0x04;  // phonetic data follows the characters
constexpr uint8_t kStringRich = 0x08;      // formatting runs follow the characters

// A record payload under construction, little-endian.
class CPayload {
public:
    CPayload& U8(uint8_t v) {
        bytes_.push_back(v);
        return *this;
    }
    CPayload& U16(uint16_t v) {
        bytes_.push_back(static_cast<uint8_t>(v));
        bytes_.push_back(static_cast<uint8_t>(v >> 8));
        return *this;
    }
    CPayload& U32(uint32_t v) {
        U16(static_cast<uint16_t>(v));
        return U16(static_cast<uint16_t>(v >> 16));
    }
    CPayload& F64(double v) {
        uint64_t bits = 0;
        std::memcpy(&bits, &v, sizeof(bits));
        U32(static_cast<uint32_t>(bits));
        return U32(static_cast<uint32_t>(bits >> 32));
    }
    CPayload& Zeros(size_t n) {
        bytes_.insert(bytes_.end(), n, 0);
        return *this;
    }
    CPayload& Raw(const uint8_t* data, size_t n) {
        bytes_.insert(bytes_.end(), data, data + n);
        return *this;
    }
    // Characters of a string: Latin-1 bytes when `high_byte` is false, else UTF-16.
    CPayload& Units(std::u16string_view text, bool high_byte) {
        for (char16_t c : text) {
            if (high_byte) {
                U16(c);
            } else {
                U8(static_cast<uint8_t>(c));
            }
        }
        return *this;
    }
    size_t Size() const { return bytes_.size(); }
    const std::vector<uint8_t>& Bytes() const { return bytes_; }
    std::vector<uint8_t>& Bytes() { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
};

// Records appended to a Workbook stream (or to a run of cell records).
class CStream {
public:
    explicit CStream(std::vector<uint8_t>* bytes) : bytes_(*bytes) {}
    void Add(uint16_t type, const std::vector<uint8_t>& payload) {
        CPayload header;
        header.U16(type).U16(static_cast<uint16_t>(payload.size()));
        bytes_.insert(bytes_.end(), header.Bytes().begin(), header.Bytes().end());
        bytes_.insert(bytes_.end(), payload.begin(), payload.end());
    }
    void Add(uint16_t type, const CPayload& payload) { Add(type, payload.Bytes()); }
    void Add(uint16_t type) { Add(type, std::vector<uint8_t>{}); }
    void Add16(uint16_t type, uint16_t value) { Add(type, CPayload().U16(value)); }
    size_t Position() const { return bytes_.size(); }
    void Patch32(size_t at, uint32_t value) {
        for (size_t i = 0; i < 4; ++i) {
            bytes_[at + i] = static_cast<uint8_t>(value >> (8 * i));
        }
    }

private:
    std::vector<uint8_t>& bytes_;
};

// Whether a text needs UTF-16 units, having a character beyond Latin-1.
bool NeedsHighByte(std::u16string_view text);

// BOF of the workbook globals or of a sheet's substream.
void AddBof(CStream* stream, uint16_t substream);

// BOUNDSHEET of one sheet, its name in UTF-16 units when `high_byte`, else in
// Latin-1. Returns where the field with the position of the sheet's BOF is, to be
// patched once that position is known.
size_t AddBoundSheet(CStream* stream, uint8_t state, uint8_t type, std::u16string_view name,
                     bool high_byte);

// The shared string table: SST, CONTINUE records as needed, and EXTSST.
// `references` is the number of cells that use the strings.
void AddSharedStrings(CStream* stream, const std::vector<std::u16string>& strings,
                      uint32_t references);

}  // namespace plindar::biff8
