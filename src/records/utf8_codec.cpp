// UTF-8 decoding, encoding, repair and validity, by the well-formed byte ranges.
#include "records/utf8_codec.h"

#include <cstdint>
#include <optional>
#include <utility>

namespace plindar {

namespace {

// The upper bounds of the one-, two- and three-byte encodings, and the first code point that needs
// a surrogate pair in UTF-16.
constexpr unsigned char kLastAscii = 0x7F;
constexpr char32_t kLastTwoByte = 0x7FF;
constexpr char32_t kLastThreeByte = 0xFFFF;
constexpr char32_t kFirstSupplementary = 0x10000;

// Encoding ORs a code point's top bits into these lead prefixes. Each continuation byte carries 6
// payload bits under the 0x80 prefix.
constexpr unsigned char kTwoByteLead = 0xC0;
constexpr unsigned char kThreeByteLead = 0xE0;
constexpr unsigned char kFourByteLead = 0xF0;
constexpr unsigned char kContinuationMin = 0x80;
constexpr unsigned char kContinuationMax = 0xBF;
constexpr unsigned char kContinuationPayloadMask = 0x3F;
constexpr int kContinuationPayloadBits = 6;

// A supplementary code point minus 0x10000 leaves 20 bits. The top 10 go on the high base and the
// low 10 on the low base.
constexpr char16_t kHighSurrogateBase = 0xD800;
constexpr char16_t kLowSurrogateBase = 0xDC00;
constexpr int kSurrogatePayloadBits = 10;
constexpr uint32_t kSurrogatePayloadMask = 0x3FF;

// A lead byte's continuation count and the range its second byte must fall in,
// which is what rules out overlong forms, surrogates and values past U+10FFFF.
struct utf8_lead {
    size_t continuation_bytes;
    unsigned char second_min;
    unsigned char second_max;
    // The lead byte's own value bits, already masked. Decoding shifts them left by 6 for each
    // continuation byte.
    uint32_t payload;
};

// One row of kLeadRanges: lead bytes first..last share a continuation count, a second-byte range
// and a payload mask.
struct lead_range {
    unsigned char first;
    unsigned char last;
    size_t continuation_bytes;
    unsigned char second_min;
    unsigned char second_max;
    unsigned char payload_mask;
};

// The well-formed lead bytes (Unicode's table of well-formed byte sequences).
constexpr lead_range kLeadRanges[] = {
    {0xC2, 0xDF, 1, kContinuationMin, kContinuationMax, 0x1F},
    {0xE0, 0xE0, 2, 0xA0, kContinuationMax, 0x0F},
    {0xE1, 0xEC, 2, kContinuationMin, kContinuationMax, 0x0F},
    {0xED, 0xED, 2, kContinuationMin, 0x9F, 0x0F},
    {0xEE, 0xEF, 2, kContinuationMin, kContinuationMax, 0x0F},
    {0xF0, 0xF0, 3, 0x90, kContinuationMax, 0x07},
    {0xF1, 0xF3, 3, kContinuationMin, kContinuationMax, 0x07},
    {0xF4, 0xF4, 3, kContinuationMin, 0x8F, 0x07},
};

// Bytes 0x80..0xC1 and 0xF5..0xFF match no range, so stray continuation bytes and these leads
// yield nothing.
std::optional<utf8_lead> ReadLead(unsigned char b) {
    for (const lead_range& range : kLeadRanges) {
        if (b >= range.first && b <= range.last) {
            return utf8_lead{range.continuation_bytes, range.second_min, range.second_max,
                             static_cast<uint32_t>(b & range.payload_mask)};
        }
    }
    return std::nullopt;
}

// The code point of the well-formed sequence at text[at] and its length, or nothing.
std::optional<std::pair<char32_t, size_t>> DecodeSequence(std::string_view text, size_t at) {
    auto first = static_cast<unsigned char>(text[at]);
    if (first <= kLastAscii) {
        return std::make_pair(static_cast<char32_t>(first), size_t{1});
    }
    std::optional<utf8_lead> lead = ReadLead(first);
    // text.size() - at counts the bytes from the lead on. It must exceed the continuation count,
    // so a sequence cut off at the end fails instead of being read past the end.
    if (!lead || text.size() - at <= lead->continuation_bytes) {
        return std::nullopt;
    }
    uint32_t code_point = lead->payload;
    for (size_t i = 1; i <= lead->continuation_bytes; ++i) {
        auto b = static_cast<unsigned char>(text[at + i]);
        // Only the second byte has its own range. E0 needs A0..BF, which rules out overlong forms,
        // and ED allows only 80..9F, which rules out surrogates.
        unsigned char min = i == 1 ? lead->second_min : kContinuationMin;
        unsigned char max = i == 1 ? lead->second_max : kContinuationMax;
        if (b < min || b > max) {
            return std::nullopt;
        }
        // Example: E2 82 AC starts with payload 0x2, then becomes (0x2<<6)|0x02 = 0x82, then
        // (0x82<<6)|0x2C = 0x20AC.
        code_point = (code_point << kContinuationPayloadBits) | (b & kContinuationPayloadMask);
    }
    return std::make_pair(static_cast<char32_t>(code_point), lead->continuation_bytes + 1);
}

}  // namespace

std::u16string Utf8ToUtf16(std::string_view text) {
    std::u16string out;
    // Each input byte yields at most one UTF-16 unit (four bytes yield two), so the byte count is
    // enough room.
    out.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        auto sequence = DecodeSequence(text, at);
        // A bad byte becomes one replacement unit and decoding resumes at the next byte, so n bad
        // bytes give n replacements.
        if (!sequence) {
            out += static_cast<char16_t>(kReplacementCharacter);
            ++at;
            continue;
        }
        char32_t code_point = sequence->first;
        if (code_point < kFirstSupplementary) {
            out += static_cast<char16_t>(code_point);
        } else {
            // Example: U+1F600 leaves offset 0xF600, giving high 0xD800+0x3D = 0xD83D and low
            // 0xDC00+0x200 = 0xDE00.
            uint32_t offset = code_point - kFirstSupplementary;
            out += static_cast<char16_t>(kHighSurrogateBase + (offset >> kSurrogatePayloadBits));
            out += static_cast<char16_t>(kLowSurrogateBase + (offset & kSurrogatePayloadMask));
        }
        at += sequence->second;
    }
    return out;
}

// Chooses the length from the code point's range alone. Every value above 0xFFFF takes the
// four-byte form.
void AppendUtf8(char32_t code_point, std::string* out) {
    auto byte = [out](uint32_t value) { out->push_back(static_cast<char>(value)); };
    auto continuation = [&](int shift) {
        byte(kContinuationMin | ((code_point >> shift) & kContinuationPayloadMask));
    };
    if (code_point <= kLastAscii) {
        byte(code_point);
    } else if (code_point <= kLastTwoByte) {
        // Example: U+00E9 gives 0xC0|(0xE9>>6) = 0xC3, then 0x80|(0xE9&0x3F) = 0xA9.
        byte(kTwoByteLead | (code_point >> kContinuationPayloadBits));
        continuation(0);
    } else if (code_point <= kLastThreeByte) {
        byte(kThreeByteLead | (code_point >> (2 * kContinuationPayloadBits)));
        continuation(kContinuationPayloadBits);
        continuation(0);
    } else {
        byte(kFourByteLead | (code_point >> (3 * kContinuationPayloadBits)));
        continuation(2 * kContinuationPayloadBits);
        continuation(kContinuationPayloadBits);
        continuation(0);
    }
}

std::string CleanUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        auto sequence = DecodeSequence(text, at);
        if (sequence) {
            // Well-formed sequences are copied byte for byte. Each bad byte becomes the
            // replacement character's three bytes, so the output can outgrow the reserve.
            out.append(text.substr(at, sequence->second));
            at += sequence->second;
        } else {
            AppendUtf8(kReplacementCharacter, &out);
            ++at;
        }
    }
    return out;
}

// True for empty text. Otherwise it stops at the first byte that does not begin a well-formed
// sequence.
bool IsValidUtf8(std::string_view text) {
    for (size_t at = 0; at < text.size();) {
        auto sequence = DecodeSequence(text, at);
        if (!sequence) {
            return false;
        }
        at += sequence->second;
    }
    return true;
}

}  // namespace plindar
