// BIFF8 record builders shared by the workbook writer and the reader's clean copy.
#include "content/biff8_records.h"

#include <algorithm>

#include "content/biff8_writer.h"

namespace plindar::biff8 {
namespace {

constexpr char16_t kLatin1Limit = 0xFF;
// EXTSST keeps at most this many buckets and at least this many strings per bucket.
constexpr size_t kExtSstMaxBuckets = 128;
constexpr size_t kExtSstMinStringsPerBucket = 8;

}  // namespace

bool NeedsHighByte(std::u16string_view text) {
    return std::any_of(text.begin(), text.end(), [](char16_t c) { return c > kLatin1Limit; });
}

void AddBof(CStream* stream, uint16_t substream) {
    stream->Add(kRecordBof, CPayload()
                                .U16(kBiff8Version)
                                .U16(substream)
                                .U16(kBuildId)
                                .U16(kBuildYear)
                                .U32(0)
                                .U32(kLowestBiffVersion));
}

size_t AddBoundSheet(CStream* stream, uint8_t state, uint8_t type, std::u16string_view name,
                     bool high_byte) {
    const size_t position_field = stream->Position() + kRecordHeaderSize;
    stream->Add(kRecordBoundSheet, CPayload()
                                       .U32(0)  // position of the sheet's BOF, patched later
                                       .U8(state)
                                       .U8(type)
                                       .U8(static_cast<uint8_t>(name.size()))
                                       .U8(high_byte ? kStringHighByte : 0)
                                       .Units(name, high_byte));
    return position_field;
}

// EXTSST points at the first string of every bucket of strings.
void AddSharedStrings(CStream* stream, const std::vector<std::u16string>& strings,
                      uint32_t references) {
    const size_t per_bucket = std::max(
        kExtSstMinStringsPerBucket, (strings.size() + kExtSstMaxBuckets - 1) / kExtSstMaxBuckets);
    struct bucket_stu {
        uint32_t position;
        uint16_t offset;
    };
    std::vector<bucket_stu> buckets;

    uint16_t type = kRecordSst;
    CPayload current;
    current.U32(references).U32(static_cast<uint32_t>(strings.size()));
    // Size of a record that holds no string yet.
    size_t fresh_size = current.Size();
    auto flush = [&]() {
        stream->Add(type, current);
        type = kRecordContinue;
        current = CPayload();
        fresh_size = 0;
    };

    for (size_t i = 0; i < strings.size(); ++i) {
        const std::u16string& text = strings[i];
        const bool high_byte = NeedsHighByte(text);
        const size_t unit = high_byte ? 2 : 1;
        // A string that does not fit the rest of the record starts a fresh one, so
        // it is split only when longer than a record and then as few times as
        // possible: some readers cope with one split at most.
        constexpr size_t kStringHeader = 3;
        const size_t whole = kStringHeader + text.size() * unit;
        if (current.Size() + whole > kBiff8MaxRecordData && current.Size() > fresh_size) {
            flush();
        }
        if (i % per_bucket == 0) {
            const size_t offset = kRecordHeaderSize + current.Size();
            buckets.push_back({static_cast<uint32_t>(stream->Position() + offset),
                               static_cast<uint16_t>(offset)});
        }
        const uint8_t flags = high_byte ? kStringHighByte : 0;
        current.U16(static_cast<uint16_t>(text.size())).U8(flags);
        size_t done = 0;
        while (done < text.size()) {
            size_t room = (kBiff8MaxRecordData - current.Size()) / unit;
            if (room == 0) {
                flush();
                current.U8(flags);  // a continued string restates its unit size
                continue;
            }
            size_t take = std::min(room, text.size() - done);
            current.Units(std::u16string_view(text).substr(done, take), high_byte);
            done += take;
        }
    }
    flush();

    CPayload ext;
    ext.U16(static_cast<uint16_t>(per_bucket));
    for (const bucket_stu& b : buckets) {
        ext.U32(b.position).U16(b.offset).U16(0);
    }
    stream->Add(kRecordExtSst, ext);
}

}  // namespace plindar::biff8
