// The UTF-8 codec: decoding, repair and the validity check agree on every input.
#include "records/utf8_codec.h"

#include <gtest/gtest.h>

#include <string>

namespace plindar {
namespace {

// Each row pairs a byte string with the UTF-16 text decoding must give and the check's verdict;
// each rejected byte becomes its own U+FFFD, so E0 80 AF gives three replacement characters, not
// one for the whole sequence.
TEST(Utf8Codec, DecodesWellFormedAndReplacesEachBadByte) {
    const struct {
        std::string in;
        std::u16string out;
        bool valid;
        const char* why;
    } cases[] = {
        {"", u"", true, "empty"},
        {"ab\x7F", u"ab\x7F", true, "ASCII"},
        {"caf\xC3\xA9", u"caf\u00E9", true, "two-byte"},
        {"\xE4\xB8\xAD", u"\u4E2D", true, "three-byte"},
        {"\xF0\x9F\x98\x80", u"\U0001F600", true, "four-byte becomes a surrogate pair"},
        {"\xF4\x8F\xBF\xBF", u"\U0010FFFF", true, "highest code point"},
        {"\xEF\xBF\xBD", u"\uFFFD", true, "a replacement character of its own"},
        {"caf\xE9", u"caf\uFFFD", false, "Latin-1 byte"},
        {"\x80x", u"\uFFFDx", false, "stray continuation byte"},
        {"a\xFF\xFE", u"a\uFFFD\uFFFD", false, "bytes never in UTF-8"},
        {"\xC0\xAF", u"\uFFFD\uFFFD", false, "overlong slash"},
        {"\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD", false, "overlong three-byte"},
        {"\xE4\xB8", u"\uFFFD\uFFFD", false, "sequence cut by the end"},
        {"\xE4\xB8x", u"\uFFFD\uFFFDx", false, "sequence cut by ASCII"},
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD", false, "encoded surrogate"},
        {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD", false, "past U+10FFFF"},
        {"\xF5\xFF", u"\uFFFD\uFFFD", false, "lead bytes past F4"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Utf8ToUtf16(c.in), c.out) << c.why;
        EXPECT_EQ(IsValidUtf8(c.in), c.valid) << c.why;
        // Repair keeps valid text as it is and leaves nothing the check refuses.
        std::string cleaned = CleanUtf8(c.in);
        EXPECT_TRUE(IsValidUtf8(cleaned)) << c.why;
        // Decoding the repaired text must give the same result as decoding the raw input, so
        // repair replaces exactly what decoding replaces.
        EXPECT_EQ(Utf8ToUtf16(cleaned), c.out) << c.why;
        if (c.valid) {
            // Valid input comes back unchanged, including EF BF BD, a replacement character that
            // was already in the text.
            EXPECT_EQ(cleaned, c.in) << c.why;
        }
    }
    // One hundred continuation bytes with no lead byte among them must still be refused.
    EXPECT_FALSE(IsValidUtf8(std::string(100, '\x80'))) << "a run of continuation bytes";
}

// Each pair straddles a change of length: 7F and 80 go from one byte to two, 7FF and 800 from two
// to three, 10000 starts four, and 10FFFF is the highest.
TEST(Utf8Codec, EncodesEveryLengthAtItsBoundaries) {
    const struct {
        char32_t code_point;
        std::string bytes;
    } cases[] = {
        {0x41, "A"},
        {0x7F, "\x7F"},
        {0x80, "\xC2\x80"},
        {0x7FF, "\xDF\xBF"},
        {0x800, "\xE0\xA0\x80"},
        {0xFFFD, "\xEF\xBF\xBD"},
        {0x10000, "\xF0\x90\x80\x80"},
        {0x10FFFF, "\xF4\x8F\xBF\xBF"},
    };
    for (const auto& c : cases) {
        // The leading x checks that AppendUtf8 adds to the end of the string without clearing what
        // is there.
        std::string out = "x";
        AppendUtf8(c.code_point, &out);
        EXPECT_EQ(out, "x" + c.bytes) << std::hex << static_cast<uint32_t>(c.code_point);
    }
}

}  // namespace
}  // namespace plindar
