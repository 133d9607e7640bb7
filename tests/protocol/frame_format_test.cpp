// Frame layout, chunking rules and hostile-input parsing.
#include "protocol/frame_format.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "protocol/mac_text.h"
#include "records/fixed_text.h"

namespace plindar {
namespace {

const mac_address kAdapter = {0x02, 0x50, 0x4C, 0x44, 0x00, 0x01};
const mac_address kDevice = {0x02, 0x5A, 0x00, 0x00, 0x00, 0xAB};

// Views the frame struct as its raw bytes, so every offset checked in these tests is also a check
// that transmit_frame_stu has the wire layout in memory, with no padding.
const uint8_t* Bytes(const transmit_frame_stu& frame) {
    return reinterpret_cast<const uint8_t*>(&frame);
}

TEST(FrameFormat, DiscoverRequestHasEveryByteWhereTheDevicesLookForIt) {
    transmit_frame_stu frame = BuildDiscoverRequest(kAdapter);
    const uint8_t* b = Bytes(frame);
    // Every byte not set below must be zero, type and sequence included: a request is type 0 and
    // differs from an answer only in its code. Bytes 0..5 are the broadcast destination, 6..11 the
    // adapter, and 12..13 the EtherType.
    std::vector<uint8_t> expected(kFrameSize, 0);
    std::memset(expected.data(), 0xFF, 6);
    std::memcpy(expected.data() + 6, kAdapter.data(), 6);
    expected[12] = 0x62;
    expected[13] = 0x62;
    expected[19] = CODE_DISCOVER_REQ;  // code 1, big-endian at offset 18
    EXPECT_EQ(std::vector<uint8_t>(b, b + kFrameSize), expected);
}

// Each 16-bit field is written high byte first. For example, data_length 0x0400 (1024) must appear
// as 04 00 at offset 1284, the last two bytes of a 1286-byte frame.
TEST(FrameFormat, NumbersAreBigEndianAtTheirOffsets) {
    transmit_frame_stu frame;
    std::memset(&frame, 0, sizeof(frame));
    WriteU16(frame.type, 0x0102);
    WriteU16(frame.sequence, 0x0304);
    WriteU16(frame.code, 0x0506);
    WriteU16(frame.transfer_count, 0x0708);
    WriteU16(frame.position, 0x090A);
    WriteU16(frame.data_length, 0x0400);
    const uint8_t* b = Bytes(frame);
    const struct {
        size_t offset;
        uint8_t high, low;
    } fields[] = {{14, 1, 2}, {16, 3, 4}, {18, 5, 6}, {20, 7, 8}, {222, 9, 10}, {1284, 4, 0}};
    for (const auto& field : fields) {
        EXPECT_EQ(b[field.offset], field.high) << "offset " << field.offset;
        EXPECT_EQ(b[field.offset + 1], field.low) << "offset " << field.offset;
    }
}

// The texts lie back to back: ssid2 at 22 and ssid5 at 56 take 34 bytes each, and wpakey2 at 90
// and wpakey5 at 156 take 66 bytes each. The device information therefore ends at 222, where the
// position field starts.
TEST(FrameFormat, DiscoverAnswerCarriesTheDeviceTextsInFrameOrder) {
    transmit_frame_stu frame =
        BuildDiscoverAnswer(kDevice, kAdapter, {"net-2g", "net-5g", "secret-2g", "secret-5g"});
    const char* b = reinterpret_cast<const char*>(Bytes(frame));
    EXPECT_STREQ(b + 22, "net-2g");
    EXPECT_STREQ(b + 56, "net-5g");
    EXPECT_STREQ(b + 90, "secret-2g");
    EXPECT_STREQ(b + 156, "secret-5g");
    EXPECT_EQ(ReadU16(frame.type), FRAME_TYPE_DISCOVER);
    EXPECT_EQ(ReadU16(frame.code), CODE_ACK);
    EXPECT_EQ(FrameSource(frame), kDevice);
    EXPECT_EQ(FrameDestination(frame), kAdapter);
}

// A 40-character SSID keeps only its first 34 bytes, with no terminator, and ReadFixedText stops
// at the field's size. Reading ssid2 therefore gives 34 'S' and not "S...next".
TEST(FrameFormat, FullWidthAnswerTextsAreReadWithoutRunningIntoTheNextField) {
    std::string ssid(40, 'S');  // longer than the 34-byte field: fills it, no terminator
    std::string key(80, 'K');
    transmit_frame_stu frame =
        BuildDiscoverAnswer(kDevice, kAdapter, {ssid.c_str(), "next", key.c_str(), "last"});
    EXPECT_EQ(ReadFixedText(frame.ssid2), std::string(34, 'S'));
    EXPECT_EQ(ReadFixedText(frame.ssid5), "next");
    EXPECT_EQ(ReadFixedText(frame.wpakey2), std::string(66, 'K'));
    EXPECT_EQ(ReadFixedText(frame.wpakey5), "last");
}

TEST(FrameFormat, ShortFramesReadAsZeroBehindTheirEndAndLongOnesAreCut) {
    transmit_frame_stu sent = BuildDiscoverAnswer(kDevice, kAdapter, {"a", "b", "c", "d"});
    // This non-zero value proves that the zeros read back from the 20-byte cut come from
    // ParseFrame and not from the builder.
    WriteU16(sent.data_length, 0x1234);

    // Cut after the code field: everything behind reads as zero.
    transmit_frame_stu short_frame = ParseFrame(Bytes(sent), 20);
    // The first 20 bytes are bytes 0..19, which still hold the code field at 18..19.
    // transfer_count at 20 is the first field lost.
    EXPECT_EQ(ReadU16(short_frame.code), CODE_ACK);
    EXPECT_EQ(ReadU16(short_frame.transfer_count), 0);
    EXPECT_EQ(ReadFixedText(short_frame.ssid2), "");
    EXPECT_EQ(ReadU16(short_frame.data_length), 0);

    // A frame longer than the layout: the extra bytes are never looked at.
    std::vector<uint8_t> oversized(Bytes(sent), Bytes(sent) + kFrameSize);
    oversized.resize(kMaxEthernetFrame, 0xEE);
    transmit_frame_stu long_frame = ParseFrame(oversized.data(), oversized.size());
    EXPECT_EQ(std::memcmp(&long_frame, &sent, kFrameSize), 0);

    // A null buffer with length 0 must parse to an all-zero frame rather than read anything.
    transmit_frame_stu empty = ParseFrame(nullptr, 0);
    EXPECT_EQ(ReadU16(empty.ether_type), 0);
}

// Chunks are numbered from 1 and the field takes the number modulo 65536, with 0 written as
// 0xFFFF. So 65536 gives 0xFFFF, 65537 gives 1 and 0x12345678 gives 0x5678.
TEST(FrameFormat, SequenceNumbersWrapWithFFFFInPlaceOfZero) {
    const struct {
        uint32_t chunk;
        uint16_t field;
    } cases[] = {{1, 1},     {2, 2},           {65535, 65535},      {65536, 0xFFFF},
                 {65537, 1}, {131072, 0xFFFF}, {0x12345678, 0x5678}};
    for (const auto& c : cases) {
        EXPECT_EQ(SequenceForChunk(c.chunk), c.field) << "chunk " << c.chunk;
    }
}

// Walks a file the way the sender does and records (sequence, position, length).
struct chunk_row {
    uint16_t sequence;
    uint16_t position;
    uint64_t length;
    bool operator==(const chunk_row&) const = default;
};

// The do-while makes an empty file still send one chunk, of length 0. Each piece is at most
// kChunkDataSize bytes, and the pre-increment numbers the first chunk 1.
std::vector<chunk_row> PlanFile(uint64_t file_length) {
    std::vector<chunk_row> rows;
    uint64_t offset = 0;
    uint32_t count = 0;
    do {
        uint64_t piece = std::min<uint64_t>(kChunkDataSize, file_length - offset);
        uint16_t position = PositionForChunk(offset, offset + piece, file_length);
        offset += piece;
        rows.push_back({SequenceForChunk(++count), position, piece});
    } while (offset < file_length);
    return rows;
}

// A file that fits one chunk is marked only LAST, never FIRST. A 3000-byte file becomes 1024 +
// 1024 + 952 bytes. ChunkCountForLength must agree with the walk, including 1 for an empty file.
TEST(FrameFormat, FilesAreCutInto1024ByteChunksWithFirstMiddleLastPositions) {
    const struct {
        uint64_t length;
        std::vector<chunk_row> chunks;
    } cases[] = {
        {0, {{1, POSITION_LAST, 0}}},
        {1, {{1, POSITION_LAST, 1}}},
        {1024, {{1, POSITION_LAST, 1024}}},
        {1025, {{1, POSITION_FIRST, 1024}, {2, POSITION_LAST, 1}}},
        {2048, {{1, POSITION_FIRST, 1024}, {2, POSITION_LAST, 1024}}},
        {3000, {{1, POSITION_FIRST, 1024}, {2, POSITION_MIDDLE, 1024}, {3, POSITION_LAST, 952}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PlanFile(c.length), c.chunks) << "file of " << c.length << " bytes";
        EXPECT_EQ(ChunkCountForLength(c.length), c.chunks.size()) << c.length;
    }
}

TEST(FrameFormat, ChunkCountCoversTheWrapOfTheSequenceField) {
    // 65536 × 1024 = 67108864 bytes. The final chunk's sequence wraps to 0xFFFF and its span, from
    // length − 1024 to length, is still LAST.
    const uint64_t length = 65536ull * kChunkDataSize;  // exactly 65536 chunks
    EXPECT_EQ(ChunkCountForLength(length), 65536u);
    EXPECT_EQ(SequenceForChunk(static_cast<uint32_t>(ChunkCountForLength(length))), 0xFFFF);
    EXPECT_EQ(PositionForChunk(length - kChunkDataSize, length, length), POSITION_LAST);
}

TEST(MacText, FormatsUpperForKeysAndLowerForFiltersAndParsesBoth) {
    EXPECT_EQ(FormatMacText(kDevice), "02:5A:00:00:00:AB");
    EXPECT_EQ(FormatMacTextLower(kDevice), "02:5a:00:00:00:ab");
    mac_address parsed{};
    // Parsing accepts either case. The bad inputs are empty, five groups, a trailing colon, a
    // non-hex digit, blanks as separators and wrongly grouped digits.
    ASSERT_TRUE(ParseMacText("02:5a:00:00:00:AB", &parsed));
    EXPECT_EQ(parsed, kDevice);
    for (const char* bad : {"", "02:5A:00:00:00", "02:5A:00:00:00:AB:", "02:5A:00:00:00:AG",
                            "02 5A 00 00 00 AB", "025A:00:00:00:AB0"}) {
        EXPECT_FALSE(ParseMacText(bad, &parsed)) << bad;
    }
}

TEST(FixedText, WritesAreCutOnCharacterBoundariesAndAlwaysTerminated) {
    // Six bytes hold five characters of text plus the terminator. WriteFixedText returns false
    // whenever it had to cut.
    char field[6];
    EXPECT_TRUE(WriteFixedText(field, "abcde"));
    EXPECT_STREQ(field, "abcde");
    EXPECT_FALSE(WriteFixedText(field, "abcdef"));
    EXPECT_STREQ(field, "abcde");
    // "a" then two 2-byte characters: the second cannot be split.
    EXPECT_FALSE(WriteFixedText(field, "a\xC3\xA9\xC3\xA9x"));
    EXPECT_STREQ(field, "a\xC3\xA9\xC3\xA9");
    // "ab" plus one 3-byte character fills all 5 bytes; the second 3-byte character does not fit
    // and is dropped whole.
    EXPECT_FALSE(WriteFixedText(field, "ab\xE4\xB8\xAD\xE4\xB8\xAD"));
    EXPECT_STREQ(field, "ab\xE4\xB8\xAD");
    // The count is of characters, not bytes: 1 + 2 + 3 bytes make 3.
    EXPECT_EQ(Utf8CharacterCount("a\xC3\xA9\xE4\xB8\xAD"), 3u);
}

}  // namespace
}  // namespace plindar
