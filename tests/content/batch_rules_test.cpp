// Batch sheet value rules: each rule's boundaries and the whole-sheet check's order,
// flags and exact messages.
#include "content/batch_rules.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "records/fixed_text.h"

namespace plindar {
namespace {

using ::testing::StartsWith;

const std::u16string kPair = u"\U0001F600";    // one character outside the BMP: two units
const char kEmojiUtf8[] = "\xF0\x9F\x98\x80";  // the same character in a record field

// C0 controls, DEL and C1 controls, at both ends of their ranges and the ones a
// pasted cell brings along.
constexpr std::u16string_view kControlCharacters{u"\x00\x01\t\n\r\x1B\x1F\x7F\x80\x85\x9F", 11};

// Joins the unit sequence the given number of times. Repeat(kPair, n) gives n characters of 2n
// UTF-16 units and 4n UTF-8 bytes.
std::u16string Repeat(std::u16string_view unit, size_t times) {
    std::u16string out;
    for (size_t i = 0; i < times; ++i) {
        out += unit;
    }
    return out;
}

// ASCII letters take one UTF-8 byte each, so the length is both the character count and the byte
// count.
std::u16string Ascii(size_t length) {
    return Repeat(u"a", length);
}

// why labels the case in the failure output.
struct rule_case {
    std::u16string text;
    bool valid;
    const char* why;
};

void ExpectRule(bool (*rule)(std::u16string_view), const std::vector<rule_case>& cases) {
    for (const rule_case& c : cases) {
        EXPECT_EQ(rule(c.text), c.valid) << c.why;
    }
}

// A forbidden character fails even inside a text that is otherwise fine.
void ExpectEachRefused(bool (*rule)(std::u16string_view), std::u16string_view valid,
                       std::u16string_view forbidden) {
    // The base text must pass on its own. Otherwise a refusal below would say nothing about the
    // inserted character.
    ASSERT_TRUE(rule(valid));
    for (char16_t c : forbidden) {
        std::u16string text(valid);
        // Inserted after the first unit, so the character sits inside the text rather than at
        // either end.
        text.insert(text.begin() + 1, c);
        EXPECT_FALSE(rule(text)) << "character U+" << std::hex << static_cast<int>(c);
    }
}

TEST(BatchRulesText, Utf8LengthCountsTheBytesOfEachCharacter) {
    // The byte counts follow UTF-8's bounds. Up to U+007F takes one byte, up to U+07FF two, up to
    // U+FFFF three, and a surrogate pair four. For example, "a" + pair + "b" is 1 + 4 + 1 = 6
    // bytes, and 8 pairs are 32.
    const struct {
        std::u16string text;
        size_t bytes;
    } cases[] = {
        {u"", 0},
        {u"\x7F", 1},
        {u"\u0080", 2},
        {u"\u07FF", 2},
        {u"\u0800", 3},
        {u"\uFFFD", 3},
        {u"a\u00E9\u4E2D", 6},
        {kPair, 4},
        {u"\U0010FFFF", 4},
        {u"a" + kPair + u"b", 6},
        {Repeat(kPair, 8), 32},
        // Unpaired surrogates are stored as U+FFFD.
        {u"\xD800", 3},
        {u"\xDC00", 3},
        {u"\xDC00\xD800", 6},  // low before high is no pair
        {u"\xD800"
         u"a",
         4},
    };
    // A lone high surrogate followed by "a" counts 3 + 1 = 4. The surrogate is replaced rather
    // than joined with the unit after it.
    for (const auto& c : cases) {
        EXPECT_EQ(Utf8Length(c.text), c.bytes) << "length " << c.text.size();
    }
}

TEST(BatchRulesText, ChineseCharsAreTheIdeographRangeAndThePunctuationList) {
    // These 33 punctuation marks count as Chinese characters in addition to the ideograph range
    // U+4E00 to U+9FA5.
    const char16_t punctuation[] = {
        0x00B7, 0x2014, 0x2018, 0x2019, 0x201C, 0x201D, 0x2026, 0x3001, 0x3002, 0x3008, 0x3009,
        0x300A, 0x300B, 0x300C, 0x300D, 0x300E, 0x300F, 0x3010, 0x3011, 0x3014, 0x3015, 0xFE43,
        0xFE44, 0xFE4F, 0xFF01, 0xFF08, 0xFF09, 0xFF0C, 0xFF1A, 0xFF1B, 0xFF1F, 0xFF5E, 0xFFE5,
    };
    // Guards the list's length, so an entry dropped from it or added to it shows up here.
    ASSERT_EQ(std::size(punctuation), 33u);
    for (char16_t c : punctuation) {
        EXPECT_TRUE(IsChineseChar(c)) << std::hex << static_cast<int>(c);
    }
    // Both ends of the ideograph range and one code point inside it.
    for (char16_t c : {0x4E00, 0x4E2D, 0x9FA5}) {
        EXPECT_TRUE(IsChineseChar(c)) << std::hex << static_cast<int>(c);
    }
    // Neighbours of the list and the range, and their ASCII look-alikes.
    for (char16_t c : {0x4DFF, 0x9FA6, 0x00B6, 0x2015, 0x3012, 0x3016, 0xFF1C, 0xFFE4, 0xFFE6,
                       0x0021, 0x003A, 0x0020, 0x00E9, 0xFFFD}) {
        // Each is next to a listed mark or a range end, or is an ASCII form of one, so a range or
        // list that is off by one fails here.
        EXPECT_FALSE(IsChineseChar(c)) << std::hex << static_cast<int>(c);
    }
}

// The eleven characters both PPP rules refuse. ExpectEachRefused inserts them one at a time.
constexpr std::u16string_view kPppForbidden = u"\"&'();<>\\`|";

TEST(BatchRules, PppUser) {
    // The limit is 63 UTF-8 bytes, not 63 characters. 21 ideographs of 3 bytes make 63 and 22 make
    // 66. 15 pairs make 60 bytes, so 3 ASCII letters reach 63 and 4 exceed it.
    ExpectRule(IsValidPppUser, {
                                   {u"", false, "empty"},
                                   {u"a", true, "one character"},
                                   {Ascii(63), true, "63 bytes"},
                                   {Ascii(64), false, "64 bytes"},
                                   {Repeat(u"\u4E2D", 21), true, "21 ideographs, 63 bytes"},
                                   {Repeat(u"\u4E2D", 22), false, "22 ideographs, 66 bytes"},
                                   {Repeat(kPair, 15) + Ascii(3), true, "15 pairs + 3, 63 bytes"},
                                   {Repeat(kPair, 15) + Ascii(4), false, "15 pairs + 4, 64 bytes"},
                                   {u"user name?$%@*=", true, "other punctuation"},
                                   {u"\u4E2D\uFF1A\u00E9", true, "non-ASCII is allowed"},
                               });
    // Each forbidden character is refused inside the otherwise valid "user".
    ExpectEachRefused(IsValidPppUser, u"user", kPppForbidden);
}

TEST(BatchRules, PppPassword) {
    // The limit is 29 bytes. 14 two-byte letters plus "a" make 29, 15 of them make 30, and 10
    // ideographs make 30.
    ExpectRule(IsValidPppPassword, {
                                       {u"", false, "empty"},
                                       {Ascii(29), true, "29 bytes"},
                                       {Ascii(30), false, "30 bytes"},
                                       {Repeat(u"\u00E9", 14) + u"a", true, "14 x 2 + 1 bytes"},
                                       {Repeat(u"\u00E9", 15), false, "15 x 2 bytes"},
                                       {Repeat(u"\u4E2D", 10), false, "10 ideographs, 30 bytes"},
                                       {u"pa ss#word!", true, "other punctuation"},
                                   });
    ExpectEachRefused(IsValidPppPassword, u"secret", kPppForbidden);
}

TEST(BatchRules, Ssid) {
    // Up to 32 UTF-8 bytes, with no space and no listed Chinese character. 16 two-byte letters
    // fill 32, as do 8 emoji of 4 bytes, and 7 emoji (28 bytes) plus 4 letters reach 32 exactly.
    // U+3012 passes because only the list and the ideograph range count as Chinese.
    ExpectRule(IsValidSsid, {
                                {u"", false, "empty"},
                                {u"caf\u00E9", true, "accented letter, 5 bytes"},
                                {Ascii(32), true, "32 bytes"},
                                {Ascii(33), false, "33 bytes"},
                                {Repeat(u"\u00E9", 16), true, "16 x 2 bytes"},
                                {Repeat(u"\u00E9", 16) + u"a", false, "33 bytes of mixed width"},
                                {Repeat(kPair, 6), true, "6 emoji, 24 bytes"},
                                {Repeat(kPair, 8), true, "8 emoji, 32 bytes"},
                                {Repeat(kPair, 9), false, "9 emoji, 36 bytes"},
                                {Repeat(kPair, 7) + Ascii(4), true, "7 emoji + 4, 32 bytes"},
                                {Repeat(kPair, 7) + Ascii(5), false, "7 emoji + 5, 33 bytes"},
                                {u"my wifi", false, "space"},
                                {u" ", false, "space alone"},
                                {u"\u4E2D", false, "one ideograph"},
                                {u"a\u3012b", true, "CJK symbol outside the list"},
                                {u"Net_5G-!@#\"'\\", true, "ASCII punctuation"},
                                {u"a\u00A0b", true, "no-break space is not a space"},
                                {u"caf\uFFFD", true, "replacement character"},
                            });
    // Each of these is a listed Chinese punctuation mark, refused even though "wifi" on its own
    // passes.
    for (char16_t c : {0x00B7, 0x3002, 0xFF01, 0xFF1A, 0xFFE5}) {
        EXPECT_FALSE(IsValidSsid(std::u16string(u"wifi") + c))
            << "punctuation U+" << std::hex << static_cast<int>(c);
    }
}

TEST(BatchRules, WlanPsk) {
    // This rule counts characters rather than bytes, 8 to 63, and only ASCII up to U+007E is
    // allowed. Unlike in an SSID, the space is accepted.
    ExpectRule(IsValidWlanPsk, {
                                   {u"", false, "empty"},
                                   {Ascii(7), false, "7 characters"},
                                   {Ascii(8), true, "8 characters"},
                                   {Ascii(63), true, "63 characters"},
                                   {Ascii(64), false, "64 characters"},
                                   {u"pass word", true, "space is ASCII"},
                                   {u"1234567~", true, "U+007E"},
                                   {u"1234567\u0080", false, "U+0080"},
                                   {u"1234567\u00E9", false, "accented letter"},
                                   {u"1234567\u4E2D", false, "ideograph"},
                                   {u"1234567\uFFFD", false, "replacement character"},
                                   {u"!#$%&()*+,-./:;<=>?@[]^_`{|}~", true, "other punctuation"},
                               });
    // Among the ASCII punctuation, only the quote, the apostrophe and the backslash are refused.
    ExpectEachRefused(IsValidWlanPsk, u"password", u"\"'\\");
}

TEST(BatchRules, Loid) {
    // Empty is allowed. Up to 24 letters, digits and ASCII punctuation are accepted, except the
    // question mark, which is the only ASCII mark missing from the two accepted punctuation cases.
    // No space, no non-ASCII and no control characters.
    ExpectRule(IsValidLoid, {
                                {u"", true, "empty"},
                                {Ascii(24), true, "24 characters"},
                                {Ascii(25), false, "25 characters"},
                                {u"AZaz09", true, "letters and digits"},
                                {u"!\"#$%&'()*+,-./", true, "U+0021 to U+002F"},
                                {u":;<=>@[\\]^_`{|}~", true, "the other punctuation"},
                                {u"loid?", false, "question mark"},
                                {u"lo id", false, "space"},
                                {u"lo\u00E9d", false, "accented letter"},
                                {u"lo\u4E2D", false, "ideograph"},
                                {u"lo\tid", false, "control character"},
                            });
}

TEST(BatchRules, LoidPassword) {
    // Empty is allowed. Up to 12 letters and digits plus the marks - . / : @ and _.
    ExpectRule(IsValidLoidPassword, {
                                        {u"", true, "empty"},
                                        {Ascii(12), true, "12 characters"},
                                        {Ascii(13), false, "13 characters"},
                                        {u"aZ9-./:@_", true, "the six punctuation characters"},
                                        {u"pass word", false, "space"},
                                        {u"\u00E9", false, "accented letter"},
                                    });
    // Every other ASCII punctuation mark is refused, each inserted on its own.
    ExpectEachRefused(IsValidLoidPassword, u"pw", u"!#$%&*+,;<=>?[\\]^`{|}~\"'()");
}

TEST(BatchRules, PloamPassword) {
    // The same character set as the LOID password, but it may not be empty and may be at most 10
    // long.
    ExpectRule(IsValidPloamPassword, {
                                         {u"", false, "empty"},
                                         {Ascii(10), true, "10 characters"},
                                         {Ascii(11), false, "11 characters"},
                                         {u"-./:@_", true, "the six punctuation characters"},
                                         {u"\u00E9", false, "accented letter"},
                                     });
    // The same marks are refused as for the LOID password, with the space listed too.
    ExpectEachRefused(IsValidPloamPassword, u"pw", u" !#$%&*+,;<=>?[\\]^`{|}~\"'()");
}

TEST(BatchRules, LoginPassword) {
    // 1 to 30 characters, every printable ASCII character except the space.
    ExpectRule(IsValidLoginPassword, {
                                         {u"", false, "empty"},
                                         {Ascii(30), true, "30 characters"},
                                         {Ascii(31), false, "31 characters"},
                                         {u"admin pw", false, "space"},
                                         {u" ", false, "space alone"},
                                         {u"!\"#$%&'()*+,-./:;<=>?", true, "ASCII punctuation"},
                                         {u"@[\\]^_`{|}~", true, "more ASCII"},
                                         {u"adm\u00E9n", false, "accented letter"},
                                         {u"admin\uFFFD", false, "replacement character"},
                                     });
}

// No value may hold a control character, whatever else its rule allows.
TEST(BatchRules, EveryRuleRefusesControlCharacters) {
    // Each rule comes with a text it accepts, which is the base every control character is
    // inserted into.
    const struct {
        const char* name;
        bool (*rule)(std::u16string_view);
        std::u16string_view valid;
    } rules[] = {
        {"vid", IsValidVlanId, u"100"},
        {"pppUser", IsValidPppUser, u"user"},
        {"pppPassword", IsValidPppPassword, u"secret"},
        {"ssid", IsValidSsid, u"Home"},
        {"wlanPsk", IsValidWlanPsk, u"password"},
        {"loid", IsValidLoid, u"loid"},
        {"loidPassword", IsValidLoidPassword, u"pw"},
        {"ploamPassword", IsValidPloamPassword, u"pw"},
        {"loginPassword", IsValidLoginPassword, u"admin"},
    };
    for (const auto& r : rules) {
        SCOPED_TRACE(r.name);
        // kControlCharacters begins with NUL, so it is built with an explicit length of 11. Read
        // up to its first zero, it would hold no characters at all.
        ExpectEachRefused(r.rule, r.valid, kControlCharacters);
    }
}

// ---- The whole-sheet check ----

const char kMac[] = "00:1A:2B:3C:4D:5E";

template <size_t N>
void Put(char (&field)[N], std::string_view text) {
    // Fails the test if the text does not fit the fixed field. The assertion returns from Put
    // only, so the caller carries on with the field as WriteFixedText left it.
    ASSERT_TRUE(WriteFixedText(field, text)) << text;
}

// Two WAN entries, both with a VLAN ID and PPPoE, and two wireless interfaces.
custom_value_stu FullTemplate() {
    // Value-initialised, so every field not set below is zero or empty text.
    custom_value_stu templ{};
    templ.wanCount = 2;
    for (int i = 0; i < 2; ++i) {
        // A non-zero template VLAN ID asks for each entry's VLAN ID to be checked, and ChannelMode
        // 2 asks for its PPPoE user and password.
        Put(templ.vid[i], "100");
        Put(templ.ChannelMode[i], "2");
    }
    // dualBand 1 adds the 5 GHz SSID and key to the 2.4 GHz ones that are checked.
    templ.dualBand = 1;
    return templ;
}

// A record that passes every check of FullTemplate with wireless columns.
custom_value_stu ValidRecord(const char* mac = kMac) {
    custom_value_stu r{};
    Put(r.mac, mac);
    // The record's own count bounds which entries are checked; entries past it are not part of the
    // sheet.
    r.wanCount = 2;
    for (int i = 0; i < 2; ++i) {
        Put(r.vid[i], "200");
        Put(r.pppUser[i], "user");
        Put(r.pppPassword[i], "secret");
    }
    Put(r.ssid_5g, "Home-5G");
    Put(r.ssid_2_4g, "Home");
    Put(r.wlanPsk_5g, "password5");
    Put(r.wlanPsk_2_4g, "password24");
    // The LOID is set, so the LOID password beside it is allowed.
    Put(r.loid, "loid-1");
    Put(r.loidPassword, "lp");
    Put(r.ploamPassword, "ploam");
    Put(r.loginPassword, "admin1");
    return r;
}

// Checks a single record. A failure reports record index 0, and a pass reports 1, the number of
// records checked.
batch_check CheckOne(const custom_value_stu& record, const custom_value_stu& templ = FullTemplate(),
                     bool wireless = true) {
    return CheckBatchValues({record}, templ, wireless);
}

// The VLAN ID message. k counts entries from 1, and value is the text exactly as typed.
std::string M1(const std::string& mac, int k, const std::string& value) {
    return "The MAC:" + mac + " vid" + std::to_string(k) + " value:" + value +
           " is invalid. Please check that the following rules are met:VLAN ID must be an "
           "integer ranging from 1 to 4094!";
}

struct message_case {
    const char* name;
    std::function<void(custom_value_stu&)> change;
    std::string message;
};

TEST(CheckBatchValues, EachRuleGivesItsExactMessage) {
    // Each case spoils one value of a valid record and expects that rule's message word for word,
    // using the column labels the messages give, such as ssid_2.4g, rather than the field names.
    const std::vector<message_case> cases = {
        {"M1", [](custom_value_stu& r) { Put(r.vid[1], "4095"); }, M1(kMac, 2, "4095")},
        {"M2", [](custom_value_stu& r) { Put(r.pppUser[1], ""); },
         "The MAC:00:1A:2B:3C:4D:5E pppUser2 is invalid. Please check that the following rules "
         "are met:userName must contain 1 to 63 characters, except special characters "
         "&`()|\\<>;'\""},
        {"M3", [](custom_value_stu& r) { Put(r.pppPassword[0], "a(b)"); },
         "The MAC:00:1A:2B:3C:4D:5E pppPassword1 is invalid. Please check that the following "
         "rules are met:must contain 1 to 29 characters, except special characters "
         "&`()|\\<>;'\""},
        {"M4", [](custom_value_stu& r) { Put(r.ssid_5g, "my ssid"); },
         "The MAC:00:1A:2B:3C:4D:5E ssid_5g is invalid. Please check that the following rules "
         "are met:ssid_5G must contain 1 to 32 UTF-8 bytes.except Chinese or empty!"},
        {"M5", [](custom_value_stu& r) { Put(r.ssid_2_4g, "中"); },
         "The MAC:00:1A:2B:3C:4D:5E ssid_2.4g is invalid. Please check that the following rules "
         "are met:ssid_2.4G must contain 1 to 32 UTF-8 bytes.except Chinese or empty!"},
        {"M6", [](custom_value_stu& r) { Put(r.wlanPsk_5g, "short"); },
         "The MAC:00:1A:2B:3C:4D:5E wlanPsk_5g is invalid. Please check that the following rules "
         "are met:wlanPsk_5G must contain 8 to 63 ASCII characters, except special characters "
         "\\ ' \" "},
        {"M7", [](custom_value_stu& r) { Put(r.wlanPsk_2_4g, "pass\"word"); },
         "The MAC:00:1A:2B:3C:4D:5E wlanPsk_2.4g is invalid. Please check that the following "
         "rules are met：wlanPsk_2.4G must contain 8 to 63 ASCII characters, except special "
         "characters \\ ' \" "},
        {"M8", [](custom_value_stu& r) { Put(r.loid, "loid?"); },
         "The MAC:00:1A:2B:3C:4D:5E loidis is invalid. Please check that the following rules are "
         "met：loid contains a maximum of 24 characters, including digits, uppercase and "
         "lowercase letters, and special characters  `~!@#$%^&*()_+-=[]\\{}|;':\"<>,./"},
        {"M9", [](custom_value_stu& r) { Put(r.loidPassword, "pass word"); },
         "The MAC:00:1A:2B:3C:4D:5E loidPassword is invalid. Please check that the following "
         "rules are met：to enter the loidPassword, you must first enter loid;The 'loidPassword' "
         "support 12 characters, including digits, letters, and special characters.:-_/@;"},
        {"M10", [](custom_value_stu& r) { Put(r.loid, ""); },
         "The MAC:00:1A:2B:3C:4D:5E to set loidPassword, you must set loid first."},
        {"M11", [](custom_value_stu& r) { Put(r.ploamPassword, "12345678901"); },
         "The MAC:00:1A:2B:3C:4D:5E ploamPassword is invalid. Please check that the following "
         "rules are met：ploamPassword must contain 1 to 10 characters, including digits, "
         "letters, and special characters .:-_/@"},
        {"M12", [](custom_value_stu& r) { Put(r.loginPassword, "admin pw"); },
         "The MAC:00:1A:2B:3C:4D:5E loginPassword is invalid. Please check that the following "
         "rules are met：loginPassword must contain 1 to 30 ASCII characters without spaces,not "
         "allowed blank space!"},
        {"control character", [](custom_value_stu& r) { Put(r.pppUser[1], "user\n"); },
         "The MAC:00:1A:2B:3C:4D:5E pppUser2 is invalid: it contains the control character "
         "U+000A (a tab, a line break or another invisible character)!"},
    };
    // The unchanged record must pass first, so each failure below comes from its single change.
    ASSERT_TRUE(CheckOne(ValidRecord()).ok);
    for (const message_case& c : cases) {
        custom_value_stu record = ValidRecord();
        c.change(record);
        batch_check result = CheckOne(record);
        EXPECT_FALSE(result.ok) << c.name;
        EXPECT_EQ(result.message, c.message) << c.name;
        // The only record is the failing one, index 0.
        EXPECT_EQ(result.record, 0u) << c.name;
    }
}

// The VLAN ID goes into the file as typed, so only the plain decimal form of 1 to
// 4094 passes, and a refused one is shown as typed: a number read from its leading
// digits could lie within the range.
TEST(CheckBatchValues, VlanIdIsPlainDigitsInRangeAndShownAsTyped) {
    // "0100" fails even though its value would be 100. The full-width seven is three non-ASCII
    // bytes, not a digit, and eleven digits are refused however they would be read.
    const struct {
        const char* vid;
        bool valid;
    } cases[] = {
        {"1", true},
        {"4094", true},
        {"100", true},
        {"0", false},
        {"4095", false},
        {"99999999999", false},
        {"", false},
        {"100abc", false},
        {"100.5", false},
        {" 7", false},
        {"7 ", false},
        {"12 34", false},
        {"+7", false},
        {"-1", false},
        {"0100", false},  // a leading zero reads as
                          // octal in some parsers
        {"1e3", false},
        {"\xEF\xBC\x97", false},  // FULLWIDTH DIGIT SEVEN
    };
    for (const auto& c : cases) {
        custom_value_stu record = ValidRecord();
        Put(record.vid[0], c.vid);
        batch_check result = CheckOne(record);
        EXPECT_EQ(result.ok, c.valid) << '"' << c.vid << '"';
        // A refused value is echoed exactly as typed, for example "100abc" rather than 100.
        EXPECT_EQ(result.message, c.valid ? "" : M1(kMac, 1, c.vid)) << '"' << c.vid << '"';
    }
}

// A control character is refused in every value field, also where no other rule
// looks (WanName, fields of entries or bands the template does not ask for), and is
// reported before the record's other failures, naming the column and the character.
TEST(CheckBatchValues, ControlCharactersAreRefusedInEveryField) {
    const struct {
        const char* header;
        std::function<void(custom_value_stu&)> change;
        const char* code;
    } cases[] = {
        {"WanName1", [](custom_value_stu& r) { Put(r.WanName[0], "1_INTERNET\r"); }, "U+000D"},
        {"vid1", [](custom_value_stu& r) { Put(r.vid[0], "100\n"); }, "U+000A"},
        {"pppUser2", [](custom_value_stu& r) { Put(r.pppUser[1], "us\ner"); }, "U+000A"},
        {"pppPassword1", [](custom_value_stu& r) { Put(r.pppPassword[0], "sec\tret"); }, "U+0009"},
        {"ssid_5g", [](custom_value_stu& r) { Put(r.ssid_5g, "Home\x7F"); }, "U+007F"},
        {"wlanPsk_5g", [](custom_value_stu& r) { Put(r.wlanPsk_5g, "pass\x1Bword"); }, "U+001B"},
        {"ssid_2.4g", [](custom_value_stu& r) { Put(r.ssid_2_4g, "Home\xC2\x85"); }, "U+0085"},
        {"wlanPsk_2.4g", [](custom_value_stu& r) { Put(r.wlanPsk_2_4g, "\tpassword"); }, "U+0009"},
        {"loid", [](custom_value_stu& r) { Put(r.loid, "loid\n"); }, "U+000A"},
        {"loidPassword", [](custom_value_stu& r) { Put(r.loidPassword, "l\x01p"); }, "U+0001"},
        {"ploamPassword", [](custom_value_stu& r) { Put(r.ploamPassword, "pl\xC2\x9F"); },
         "U+009F"},
        {"loginPassword", [](custom_value_stu& r) { Put(r.loginPassword, "admin\t1"); }, "U+0009"},
    };
    // This template asks for neither the first entry's VLAN ID nor its PPPoE values, so in the
    // narrow pass only the control check looks at them.
    custom_value_stu templ = FullTemplate();
    Put(templ.vid[0], "0");
    Put(templ.ChannelMode[0], "1");
    for (const auto& c : cases) {
        custom_value_stu record = ValidRecord();
        c.change(record);
        // Checked with the template as it is and with one that asks for neither the
        // first entry's values nor the 5 GHz ones, nor any wireless value.
        for (bool narrow : {false, true}) {
            // The narrow pass also turns off dualBand and the wireless flag, so no rule of their
            // own looks at the wireless columns either.
            custom_value_stu t = narrow ? templ : FullTemplate();
            t.dualBand = narrow ? 0 : 1;
            batch_check result = CheckOne(record, t, !narrow);
            EXPECT_FALSE(result.ok) << c.header << (narrow ? " (narrow)" : "");
            // The column is named by its header and the character by its code point. For example,
            // the CR in WanName1 appears as U+000D.
            EXPECT_EQ(result.message, std::string("The MAC:") + kMac + " " + c.header +
                                          " is invalid: it contains the control character " +
                                          c.code +
                                          " (a tab, a line break or another invisible character)!")
                << c.header << (narrow ? " (narrow)" : "");
        }
    }

    // Reported before an earlier column's other failure and before the next record.
    custom_value_stu first = ValidRecord();
    // The VLAN ID 0 fails its range rule in an earlier column, yet the control character in
    // loginPassword is what gets reported.
    Put(first.vid[0], "0");
    Put(first.loginPassword, "admin\n");
    custom_value_stu second = ValidRecord("AA:BB:CC:DD:EE:02");
    Put(second.pppUser[0], "a\tb");
    batch_check result = CheckBatchValues({first, second}, FullTemplate(), true);
    // The second record's tab is never reached.
    EXPECT_EQ(result.record, 0u);
    EXPECT_THAT(result.message,
                StartsWith("The MAC:00:1A:2B:3C:4D:5E loginPassword is invalid: it contains"));

    // Entries past the record's WAN count are not part of the sheet.
    custom_value_stu one_entry = ValidRecord();
    // With wanCount 1, the second entry's tab lies outside the sheet and the record passes.
    one_entry.wanCount = 1;
    Put(one_entry.pppUser[1], "a\tb");
    EXPECT_TRUE(CheckOne(one_entry).ok);
}

// Characters outside the BMP count four bytes, as they take in the field and in the
// file: an SSID of eight emoji fills its 32 bytes exactly.
TEST(CheckBatchValues, EmojiSsidsCountTheirUtf8Bytes) {
    // 6 emoji make 24 bytes and 8 make exactly 32, both within the SSID limit. The text is put
    // into the record as UTF-8.
    for (size_t emoji : {6u, 8u}) {
        custom_value_stu record = ValidRecord();
        std::string ssid;
        for (size_t i = 0; i < emoji; ++i) {
            ssid += kEmojiUtf8;
        }
        Put(record.ssid_2_4g, ssid);
        Put(record.ssid_5g, ssid);
        EXPECT_TRUE(CheckOne(record).ok) << emoji << " emoji";
    }
}

// A record that breaks every rule; fixing the reported value each time must walk
// through the checks in their fixed order.
TEST(CheckBatchValues, ChecksRunInOrderAndTheFirstFailureWins) {
    custom_value_stu r = ValidRecord();
    Put(r.vid[0], "0");
    Put(r.pppUser[0], "a|b");
    Put(r.pppPassword[0], "");
    Put(r.vid[1], "5000");
    Put(r.ssid_5g, "");
    Put(r.ssid_2_4g, "a b");
    Put(r.wlanPsk_5g, "1234567");
    Put(r.wlanPsk_2_4g, "\xE9t\xE9-password");  // Latin-1 bytes, not UTF-8
    Put(r.loid, "lo id");
    Put(r.loidPassword, "p?");
    Put(r.ploamPassword, "p!");
    Put(r.loginPassword, "");

    // Each step names the column expected next and the fix that clears it. vid2 is checked only
    // after all of entry 1's values.
    const struct {
        const char* expected;  // what the MAC text is followed by
        std::function<void(custom_value_stu&)> fix;
    } steps[] = {
        {" vid1 value:0 ", [](custom_value_stu& v) { Put(v.vid[0], "1"); }},
        {" pppUser1 ", [](custom_value_stu& v) { Put(v.pppUser[0], "ab"); }},
        {" pppPassword1 ", [](custom_value_stu& v) { Put(v.pppPassword[0], "pw"); }},
        {" vid2 value:5000 ", [](custom_value_stu& v) { Put(v.vid[1], "5"); }},
        {" ssid_5g ", [](custom_value_stu& v) { Put(v.ssid_5g, "s5"); }},
        {" ssid_2.4g ", [](custom_value_stu& v) { Put(v.ssid_2_4g, "s24"); }},
        {" wlanPsk_5g ", [](custom_value_stu& v) { Put(v.wlanPsk_5g, "12345678"); }},
        {" wlanPsk_2.4g ", [](custom_value_stu& v) { Put(v.wlanPsk_2_4g, "12345678"); }},
        {" loidis ", [](custom_value_stu& v) { Put(v.loid, ""); }},
        // With the LOID empty, a bad LOID password is reported for its characters first.
        {" loidPassword is invalid", [](custom_value_stu& v) { Put(v.loidPassword, "p"); }},
        {" to set loidPassword", [](custom_value_stu& v) { Put(v.loid, "l"); }},
        {" ploamPassword ", [](custom_value_stu& v) { Put(v.ploamPassword, ""); }},
        {" loginPassword ", [](custom_value_stu& v) { Put(v.loginPassword, "x"); }},
    };
    const std::string prefix = std::string("The MAC:") + kMac;
    // Each round checks the reported column and then fixes it, so the next check must move on to
    // the next rule. A check run out of order fails the StartsWith.
    for (const auto& step : steps) {
        batch_check result = CheckOne(r);
        ASSERT_FALSE(result.ok) << step.expected;
        EXPECT_THAT(result.message, StartsWith(prefix + step.expected));
        step.fix(r);
    }
    batch_check result = CheckOne(r);
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(result.message, "");
    // After a pass, record holds the number of records checked, here 1.
    EXPECT_EQ(result.record, 1u);
}

TEST(CheckBatchValues, OnlyTheFirstFailingRecordIsReported) {
    custom_value_stu second = ValidRecord("AA:BB:CC:DD:EE:02");
    Put(second.loid, "lo?");
    Put(second.loginPassword, "");
    custom_value_stu third = ValidRecord("AA:BB:CC:DD:EE:03");
    Put(third.vid[0], "0");
    // The second record fails twice and the third once. Only the second's first failure, its LOID,
    // is reported, with index 1.
    batch_check result =
        CheckBatchValues({ValidRecord("AA:BB:CC:DD:EE:01"), second, third}, FullTemplate(), true);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.record, 1u);
    EXPECT_THAT(result.message, StartsWith("The MAC:AA:BB:CC:DD:EE:02 loidis is "));
}

TEST(CheckBatchValues, AnEmptyListOrAllValidRecordsPass) {
    // With no records, the check passes with a count of 0.
    batch_check empty = CheckBatchValues({}, FullTemplate(), true);
    EXPECT_TRUE(empty.ok);
    EXPECT_EQ(empty.record, 0u);
    batch_check two = CheckBatchValues({ValidRecord(), ValidRecord()}, FullTemplate(), true);
    EXPECT_TRUE(two.ok);
    EXPECT_EQ(two.message, "");
    // Two valid records give a count of 2 and an empty message.
    EXPECT_EQ(two.record, 2u);
}

TEST(CheckBatchValues, TemplateFlagsDecideWhichWanValuesAreChecked) {
    custom_value_stu bad = ValidRecord();
    Put(bad.vid[0], "0");
    Put(bad.pppUser[0], "");
    Put(bad.pppPassword[0], "");

    custom_value_stu templ = FullTemplate();
    Put(templ.vid[0], "0");
    Put(templ.ChannelMode[0], "1");
    EXPECT_TRUE(CheckOne(bad, templ).ok) << "vid 0 and ChannelMode 1 check nothing";

    // A template VLAN ID is read from its leading digits, unlike a record's strict rule. "none"
    // has none and counts as 0.
    Put(templ.vid[0], "none");
    EXPECT_TRUE(CheckOne(bad, templ).ok) << "a template vid without digits reads as 0";

    // With a blank before its digits, the template value still counts as non-zero, so the record's
    // VLAN ID 0 is checked and refused.
    Put(templ.vid[0], " 7");
    EXPECT_EQ(CheckOne(bad, templ).message, M1(kMac, 1, "0"));

    Put(templ.vid[0], "0");
    // " 2x" counts as ChannelMode 2 in the same way. The PPPoE values are checked while the VLAN
    // ID, with the template's 0, is not.
    Put(templ.ChannelMode[0], " 2x");
    EXPECT_THAT(CheckOne(bad, templ).message, StartsWith("The MAC:00:1A:2B:3C:4D:5E pppUser1 "));

    // Entry 1 is checked completely before entry 2.
    custom_value_stu both = ValidRecord();
    // Entry 2's bad VLAN ID waits until entry 1's empty PPP user has been reported.
    Put(both.vid[1], "0");
    Put(both.pppUser[0], "");
    EXPECT_THAT(CheckOne(both).message, StartsWith("The MAC:00:1A:2B:3C:4D:5E pppUser1 "));
}

TEST(CheckBatchValues, TheRecordsWanCountBoundsTheEntriesChecked) {
    custom_value_stu record = ValidRecord();
    Put(record.vid[1], "0");
    // With the count at 1, the second entry's VLAN ID of 0 is never checked.
    record.wanCount = 1;
    EXPECT_TRUE(CheckOne(record).ok);

    // Counts a sheet reader never produces must neither index past the ten entries
    // nor turn into a huge or negative loop.
    custom_value_stu templ = FullTemplate();
    custom_value_stu all = ValidRecord();
    // Every entry is asked for and valid except the tenth, whose VLAN ID of 0 is set just below.
    for (int i = 0; i < kMaxWanEntries; ++i) {
        Put(templ.vid[i], "1");
        Put(templ.ChannelMode[i], "1");
        Put(all.vid[i], "10");
    }
    Put(all.vid[kMaxWanEntries - 1], "0");
    // Counts above kMaxWanEntries are capped, so all ten entries are checked and the tenth is
    // reported as vid10.
    for (int count : {11, 1000, INT_MAX}) {
        all.wanCount = count;
        EXPECT_EQ(CheckOne(all, templ).message, M1(kMac, 10, "0")) << count;
    }
    // A negative count checks no entries at all, so the bad tenth entry goes unseen.
    for (int count : {-1, INT_MIN}) {
        all.wanCount = count;
        EXPECT_TRUE(CheckOne(all, templ).ok) << count;
    }
}

TEST(CheckBatchValues, WirelessFlagsDecideWhichWirelessValuesAreChecked) {
    custom_value_stu no_5g = ValidRecord();
    Put(no_5g.ssid_5g, "");
    Put(no_5g.wlanPsk_5g, "");
    custom_value_stu single = FullTemplate();
    single.dualBand = 0;
    // With dualBand 0 the empty 5 GHz values are skipped. The full template's dualBand 1 reports
    // ssid_5g.
    EXPECT_TRUE(CheckOne(no_5g, single).ok) << "dualBand 0 skips 5 GHz";
    EXPECT_THAT(CheckOne(no_5g, FullTemplate()).message,
                StartsWith("The MAC:00:1A:2B:3C:4D:5E ssid_5g "));

    custom_value_stu none = no_5g;
    Put(none.ssid_2_4g, "");
    Put(none.wlanPsk_2_4g, "");
    // A false wireless argument skips both bands whatever dualBand says. A true one with dualBand
    // 0 still checks 2.4 GHz.
    EXPECT_TRUE(CheckOne(none, FullTemplate(), false).ok) << "no wireless columns";
    EXPECT_THAT(CheckOne(none, single, true).message,
                StartsWith("The MAC:00:1A:2B:3C:4D:5E ssid_2.4g "));
}

TEST(CheckBatchValues, LoidPasswordNeedsALoid) {
    const struct {
        const char* loid;
        const char* password;
        bool valid;
    } cases[] = {
        {"", "", true},
        {"loid", "", true},
        {"loid", "pw", true},
        {"", "pw", false},
    };
    // Only a LOID password without a LOID is refused.
    for (const auto& c : cases) {
        custom_value_stu record = ValidRecord();
        Put(record.loid, c.loid);
        Put(record.loidPassword, c.password);
        batch_check result = CheckOne(record);
        EXPECT_EQ(result.ok, c.valid) << c.loid << "/" << c.password;
        if (!c.valid) {
            EXPECT_EQ(result.message,
                      "The MAC:00:1A:2B:3C:4D:5E to set loidPassword, you must set loid first.");
        }
    }
}

TEST(CheckBatchValues, EmptyPloamPasswordIsSkippedButLoginPasswordIsNot) {
    custom_value_stu record = ValidRecord();
    Put(record.ploamPassword, "");
    // An empty PLOAM password passes, while the login password must not be empty.
    EXPECT_TRUE(CheckOne(record).ok);
    Put(record.loginPassword, "");
    EXPECT_THAT(CheckOne(record).message, StartsWith("The MAC:00:1A:2B:3C:4D:5E loginPassword "));
}

// Fields filled to their last byte with no terminator, as a damaged or hostile
// record may hold them, are read to their width only.
TEST(CheckBatchValues, UnterminatedFieldsAreReadToTheirWidth) {
    custom_value_stu record = ValidRecord();
    // The field is filled to its 32 bytes with no terminator. Read to its width, the password has
    // 32 characters, over the limit of 30.
    std::memset(record.loginPassword, 'a', sizeof record.loginPassword);  // 32 characters
    // The MAC field is filled to its width as well, which the expected message shows as 64 M's and
    // no further text.
    std::memset(record.mac, 'M', sizeof record.mac);
    Put(record.WanName[0], "Internet");  // what an unbounded read of the MAC would run into
    batch_check result = CheckOne(record);
    EXPECT_THAT(result.message, StartsWith("The MAC:" + std::string(64, 'M') + " loginPassword "));
}

// Bytes that are not UTF-8 count as U+FFFD: three bytes, and not ASCII.
TEST(CheckBatchValues, MalformedBytesAreJudgedAsReplacementCharacters) {
    custom_value_stu record = ValidRecord();
    // Ten 0xE9 bytes become ten replacement characters of 3 bytes each, 30 bytes within the SSID
    // limit; eleven make 33.
    Put(record.ssid_2_4g, std::string(10, '\xE9'));  // 30 bytes once replaced
    EXPECT_TRUE(CheckOne(record).ok);
    Put(record.ssid_2_4g, std::string(11, '\xE9'));  // 33
    EXPECT_FALSE(CheckOne(record).ok);

    record = ValidRecord();
    // The replacement character is not ASCII, so the key is refused.
    Put(record.wlanPsk_2_4g, "pass\xE9word");
    EXPECT_THAT(CheckOne(record).message, StartsWith("The MAC:00:1A:2B:3C:4D:5E wlanPsk_2.4g "));
}

// The untranslated messages are held to 255 bytes. A MAC text of undecodable bytes
// triples in length once each byte shows as U+FFFD and pushes them past that.
TEST(CheckBatchValues, UntranslatedMessagesAreHeldTo255Bytes) {
    // Each 0xFF shows as U+FFFD, three bytes, so the 63-byte MAC alone becomes 189 bytes of
    // message text.
    const std::string bad_mac(63, '\xFF');
    std::string shown_mac;
    for (size_t i = 0; i < bad_mac.size(); ++i) {
        shown_mac += "\xEF\xBF\xBD";
    }
    custom_value_stu record = ValidRecord(bad_mac.c_str());
    Put(record.pppPassword[0], "");
    const std::string m3 = "The MAC:" + shown_mac +
                           " pppPassword1 is invalid. Please check that the following rules are "
                           "met:must contain 1 to 29 characters, except special characters "
                           "&`()|\\<>;'\"";
    // Guards the premise: the full message exceeds 255 bytes, so the substr below really cuts it.
    ASSERT_GT(m3.size(), 255u);
    EXPECT_EQ(CheckOne(record).message, m3.substr(0, 255));

    record = ValidRecord(bad_mac.c_str());
    // The VLAN ID message is cut to 255 bytes the same way.
    Put(record.vid[0], "-2147483648");
    EXPECT_EQ(CheckOne(record).message, M1(shown_mac, 1, "-2147483648").substr(0, 255));

    // A translated message carries the whole text.
    record = ValidRecord(bad_mac.c_str());
    Put(record.pppUser[0], "");
    // With the same 189-byte MAC text, this message is longer than 255 bytes and is still compared
    // in full.
    EXPECT_EQ(CheckOne(record).message,
              "The MAC:" + shown_mac +
                  " pppUser1 is invalid. Please check that the following rules are met:userName "
                  "must contain 1 to 63 characters, except special characters &`()|\\<>;'\"");
}

}  // namespace
}  // namespace plindar
