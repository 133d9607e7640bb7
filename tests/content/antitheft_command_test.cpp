// Anti-theft checks, limits and the exact command text the devices receive.
#include "content/antitheft_command.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace plindar {
namespace {

// The three quote messages end in a blank, and the checks compare whole strings, so that trailing
// blank is part of the expected text.
const char kLockQuoteMessage[] = "The input Lock Code cannot contain the characters \" or \\ ";
const char kConfirmQuoteMessage[] =
    "The input Confirm Lock Code cannot contain the characters \" or \\ ";
const char kAcNameQuoteMessage[] = "The input AC Name cannot contain the characters \" or \\ ";

// A complete, valid entry with the switch on and the DNS boxes untouched (empty:
// the hint they show is no text of theirs).
antitheft_values ValidValues() {
    // These values pass every check, so each case changes only the field it tests.
    antitheft_values values;
    values.lock_code = "Lock-2024";
    values.confirm_lock_code = "Lock-2024";
    values.enable = true;
    values.ac_name = "AC-Floor3";
    values.primary_dns = "";
    values.secondary_dns = "";
    return values;
}

// change edits a fresh copy of ValidValues. focus is the field the check points at, and
// ANTITHEFT_FIELD_NONE when accepted.
struct check_case {
    const char* name;
    std::function<void(antitheft_values&)> change;
    std::string message;  // empty: accepted
    AntiTheftField focus;
};

// Both ValidateAntiTheftInput and CheckAntiTheftLimits are run through this same table format. ok,
// message and focus must all match.
void ExpectChecks(const std::vector<check_case>& cases,
                  const std::function<antitheft_check(const antitheft_values&)>& check) {
    for (const check_case& c : cases) {
        antitheft_values values = ValidValues();
        c.change(values);
        const antitheft_check result = check(values);
        // ok must be true exactly when no message is expected.
        EXPECT_EQ(result.ok, c.message.empty()) << c.name;
        EXPECT_EQ(result.message, c.message) << c.name;
        EXPECT_EQ(result.focus, c.focus) << c.name;
    }
}

// The rows fix the check order: lock code, confirm, their match, AC Name, Primary DNS, then
// Secondary DNS. Only the first failure is reported; with both lock code and AC Name empty, the
// lock code message wins. The match is exact, so case and a trailing blank both count.
TEST(AntiTheftValidation, FirstFailedCheckGivesItsMessageAndFocus) {
    const std::vector<check_case> cases = {
        {"valid, DNS untouched", [](antitheft_values&) {}, "", ANTITHEFT_FIELD_NONE},
        {"empty lock code", [](antitheft_values& v) { v.lock_code = ""; },
         "Please input the Lock Code information!", ANTITHEFT_FIELD_LOCK_CODE},
        {"empty lock code reported before empty AC Name",
         [](antitheft_values& v) {
             v.lock_code = "";
             v.ac_name = "";
         },
         "Please input the Lock Code information!", ANTITHEFT_FIELD_LOCK_CODE},
        {"quote in lock code",
         [](antitheft_values& v) { v.lock_code = v.confirm_lock_code = "ab\"cd"; },
         kLockQuoteMessage, ANTITHEFT_FIELD_LOCK_CODE},
        {"backslash in lock code",
         [](antitheft_values& v) { v.lock_code = v.confirm_lock_code = "ab\\cd"; },
         kLockQuoteMessage, ANTITHEFT_FIELD_LOCK_CODE},
        {"empty confirm", [](antitheft_values& v) { v.confirm_lock_code = ""; },
         "Please input the Confirm Lock Code information!", ANTITHEFT_FIELD_CONFIRM_LOCK_CODE},
        {"quote in confirm", [](antitheft_values& v) { v.confirm_lock_code = "Lock-2024\""; },
         kConfirmQuoteMessage, ANTITHEFT_FIELD_CONFIRM_LOCK_CODE},
        {"backslash in confirm", [](antitheft_values& v) { v.confirm_lock_code = "\\"; },
         kConfirmQuoteMessage, ANTITHEFT_FIELD_CONFIRM_LOCK_CODE},
        {"confirm differs in one character",
         [](antitheft_values& v) { v.confirm_lock_code = "Lock-2025"; },
         "The input information of the two is inconsistent!", ANTITHEFT_FIELD_CONFIRM_LOCK_CODE},
        {"confirm differs only in case",
         [](antitheft_values& v) { v.confirm_lock_code = "lock-2024"; },
         "The input information of the two is inconsistent!", ANTITHEFT_FIELD_CONFIRM_LOCK_CODE},
        {"confirm has a trailing blank (never trimmed)",
         [](antitheft_values& v) { v.confirm_lock_code = "Lock-2024 "; },
         "The input information of the two is inconsistent!", ANTITHEFT_FIELD_CONFIRM_LOCK_CODE},
        {"empty AC Name", [](antitheft_values& v) { v.ac_name = ""; },
         "Please input the AC Name information!", ANTITHEFT_FIELD_AC_NAME},
        {"quote in AC Name", [](antitheft_values& v) { v.ac_name = "AC\"1"; }, kAcNameQuoteMessage,
         ANTITHEFT_FIELD_AC_NAME},
        {"backslash in AC Name", [](antitheft_values& v) { v.ac_name = "AC\\1"; },
         kAcNameQuoteMessage, ANTITHEFT_FIELD_AC_NAME},
        {"three dotted numbers in Primary", [](antitheft_values& v) { v.primary_dns = "1.2.3"; },
         "The Primary DNS is invalid!", ANTITHEFT_FIELD_PRIMARY_DNS},
        {"only blanks in Primary", [](antitheft_values& v) { v.primary_dns = "   "; },
         "The Primary DNS is invalid!", ANTITHEFT_FIELD_PRIMARY_DNS},
        {"host name in Secondary", [](antitheft_values& v) { v.secondary_dns = "dns.google"; },
         "The Secondary DNS is invalid!", ANTITHEFT_FIELD_SECONDARY_DNS},
        {"both DNS invalid: Primary first",
         [](antitheft_values& v) {
             // Both DNS texts are wrong, yet only the Primary one is reported.
             v.primary_dns = "1.2.3";
             v.secondary_dns = "dns.google";
         },
         "The Primary DNS is invalid!", ANTITHEFT_FIELD_PRIMARY_DNS},
        {"IPv6 loopback in Primary", [](antitheft_values& v) { v.primary_dns = "::1"; }, "",
         ANTITHEFT_FIELD_NONE},
        // Typed or passed on the command line, the hint's text is no address: only
        // an empty box means "no DNS server".
        {"placeholder in Primary", [](antitheft_values& v) { v.primary_dns = kDnsPlaceholder; },
         "The Primary DNS is invalid!", ANTITHEFT_FIELD_PRIMARY_DNS},
        {"placeholder in Secondary", [](antitheft_values& v) { v.secondary_dns = kDnsPlaceholder; },
         "The Secondary DNS is invalid!", ANTITHEFT_FIELD_SECONDARY_DNS},
        {"blanks around a valid address",
         [](antitheft_values& v) {
             v.primary_dns = " 8.8.8.8 ";
             v.secondary_dns = "0.0.0.0";
         },
         "", ANTITHEFT_FIELD_NONE},
    };
    ExpectChecks(cases, ValidateAntiTheftInput);
}

// With the switch off, the lock code is still checked for being empty and for quote or backslash,
// but confirm, AC Name and both DNS boxes are not looked at.
TEST(AntiTheftValidation, SwitchOffStillRequiresAUsableLockCodeButNothingElse) {
    const std::vector<check_case> cases = {
        {"off, empty lock code",
         [](antitheft_values& v) {
             v.enable = false;
             v.lock_code = "";
         },
         "Please input the Lock Code information!", ANTITHEFT_FIELD_LOCK_CODE},
        {"off, quote in lock code",
         [](antitheft_values& v) {
             v.enable = false;
             v.lock_code = "a\"b";
         },
         kLockQuoteMessage, ANTITHEFT_FIELD_LOCK_CODE},
        {"off, hidden rows empty or wrong",
         [](antitheft_values& v) {
             // An empty confirm, a quote in AC Name and two bad DNS texts are all accepted here.
             v.enable = false;
             v.confirm_lock_code = "";
             v.ac_name = "A\"C";
             v.primary_dns = "1.2.3";
             v.secondary_dns = "dns.google";
         },
         "", ANTITHEFT_FIELD_NONE},
    };
    ExpectChecks(cases, ValidateAntiTheftInput);
}

// The text is trimmed of blanks, tabs and line ends at both ends, then must be a whole IPv4 dotted
// quad with each part 0 to 255, or IPv6 text. Host names, empty text and blank-only text are
// refused. '8.8.8 .8' fails because its inner blank is not trimmed.
TEST(AntiTheftValidation, DnsAddressesAreIpv4OrIpv6TextOnly) {
    const struct {
        const char* text;
        bool valid;
    } cases[] = {
        {"8.8.8.8", true},     {"0.0.0.0", true},      {"255.255.255.255", true},
        {"::1", true},         {"2001:db8::53", true}, {"\t8.8.4.4\r\n", true},
        {"", false},           {" \t ", false},        {"1.2.3", false},
        {"256.1.1.1", false},  {"8.8.8.8.8", false},   {"8.8.8 .8", false},
        {"dns.google", false}, {"localhost", false},   {"::1::2", false},
    };
    for (const auto& c : cases) {
        // The quotes in the failure message make leading and trailing blanks visible.
        EXPECT_EQ(IsValidDnsAddress(c.text), c.valid) << '"' << c.text << '"';
    }
}

// Fields come in a fixed order: Lockcode, Enable, ACName, DNS1, DNS2, with Enable as '1' or '0'.
// An empty DNS box is sent as 0.0.0.0.
TEST(AntiTheftCommand, TextIsExactlyTheOneLineObjectTheDevicesParse) {
    const struct {
        const char* name;
        std::function<void(antitheft_values&)> change;
        std::string command;
    } cases[] = {
        {"switch on, DNS untouched", [](antitheft_values&) {},
         R"({"Lockcode":"Lock-2024","Enable":"1","ACName":"AC-Floor3","DNS1":"0.0.0.0","DNS2":"0.0.0.0"})"},
        {"switch on, both DNS filled, IPv6 sent as typed",
         [](antitheft_values& v) {
             v.primary_dns = "::1";
             v.secondary_dns = "8.8.4.4";
         },
         R"({"Lockcode":"Lock-2024","Enable":"1","ACName":"AC-Floor3","DNS1":"::1","DNS2":"8.8.4.4"})"},
        {"switch on, texts never trimmed, DNS sent as checked (trimmed)",
         [](antitheft_values& v) {
             v.lock_code = " key ";
             v.ac_name = "AC 7 ";
             v.primary_dns = " 8.8.8.8 ";
             v.secondary_dns = " 1.1.1.1";
         },
         R"({"Lockcode":" key ","Enable":"1","ACName":"AC 7 ","DNS1":"8.8.8.8","DNS2":"1.1.1.1"})"},
        {"switch off with AC Name and DNS filled",
         [](antitheft_values& v) {
             v.enable = false;
             v.primary_dns = "9.9.9.9";
             v.secondary_dns = "::1";
         },
         R"({"Lockcode":"Lock-2024","Enable":"0","ACName":"","DNS1":"0.0.0.0","DNS2":"0.0.0.0"})"},
        {"UTF-8 passes through byte for byte",
         [](antitheft_values& v) {
             // Non-ASCII bytes are copied as they are, with no escaping.
             v.lock_code = "Schlüssel";
             v.ac_name = "Büro-Süd";
         },
         R"({"Lockcode":"Schlüssel","Enable":"1","ACName":"Büro-Süd","DNS1":"0.0.0.0","DNS2":"0.0.0.0"})"},
    };
    for (const auto& c : cases) {
        // Each row starts from the valid values and changes only what it names.
        antitheft_values values = ValidValues();
        c.change(values);
        EXPECT_EQ(BuildAntiTheftCommand(values), c.command) << c.name;
    }
}

// n copies of a four-byte character (U+1F512), the widest UTF-8 can be.
std::string WideCharacters(size_t n) {
    std::string text;
    for (size_t i = 0; i < n; ++i) {
        // Each pass appends four bytes, so n characters take 4n bytes; WideCharacters(32) is 128
        // bytes.
        text += "\xF0\x9F\x94\x92";
    }
    return text;
}

TEST(AntiTheftLimits, TemplateValuesAreHeldToTheBoxLimits) {
    const std::vector<check_case> cases = {
        {"every value at its limit",
         [](antitheft_values& v) {
             // 32 four-byte characters, 128 bytes, are still within the 32-character limit.
             v.lock_code = v.confirm_lock_code = WideCharacters(32);
             v.ac_name = std::string(32, 'a');
             v.primary_dns = "255.255.255.255";
             // Both DNS texts are exactly 15 characters.
             v.secondary_dns = "123.123.123.123";
         },
         "", ANTITHEFT_FIELD_NONE},
        {"lock code one over",
         [](antitheft_values& v) { v.lock_code = v.confirm_lock_code = std::string(33, 'k'); },
         "The Lock Code can have at most 32 characters!", ANTITHEFT_FIELD_LOCK_CODE},
        {"lock code one wide character over",
         [](antitheft_values& v) { v.lock_code = v.confirm_lock_code = WideCharacters(33); },
         "The Lock Code can have at most 32 characters!", ANTITHEFT_FIELD_LOCK_CODE},
        {"stray continuation bytes are no characters at all",
         [](antitheft_values& v) { v.lock_code = v.confirm_lock_code = std::string(100, '\x80'); },
         "The Lock Code is not valid UTF-8 text!", ANTITHEFT_FIELD_LOCK_CODE},
        {"bytes never in UTF-8 in the lock code",
         [](antitheft_values& v) { v.lock_code = v.confirm_lock_code = "a\xFF\xFE"; },
         "The Lock Code is not valid UTF-8 text!", ANTITHEFT_FIELD_LOCK_CODE},
        {"Latin-1 in confirm", [](antitheft_values& v) { v.confirm_lock_code = "Lock-2024\xE9"; },
         "The Confirm Lock Code is not valid UTF-8 text!", ANTITHEFT_FIELD_CONFIRM_LOCK_CODE},
        {"cut sequence in AC Name", [](antitheft_values& v) { v.ac_name = "AC\xE4\xB8"; },
         "The AC Name is not valid UTF-8 text!", ANTITHEFT_FIELD_AC_NAME},
        {"overlong form in Primary DNS",
         [](antitheft_values& v) { v.primary_dns = "8.8.8.8\xC0\xAE"; },
         "The Primary DNS is not valid UTF-8 text!", ANTITHEFT_FIELD_PRIMARY_DNS},
        {"encoded surrogate in Secondary DNS",
         [](antitheft_values& v) { v.secondary_dns = "\xED\xA0\x80"; },
         "The Secondary DNS is not valid UTF-8 text!", ANTITHEFT_FIELD_SECONDARY_DNS},
        {"DEL in AC Name", [](antitheft_values& v) { v.ac_name = "AC\x7F"; },
         "The AC Name cannot contain control characters!", ANTITHEFT_FIELD_AC_NAME},
        {"confirm one over",
         [](antitheft_values& v) { v.confirm_lock_code = std::string(33, 'k'); },
         "The Confirm Lock Code can have at most 32 characters!",
         ANTITHEFT_FIELD_CONFIRM_LOCK_CODE},
        {"AC Name one over", [](antitheft_values& v) { v.ac_name = std::string(33, 'a'); },
         "The AC Name can have at most 32 characters!", ANTITHEFT_FIELD_AC_NAME},
        {"Primary DNS one over", [](antitheft_values& v) { v.primary_dns = "2001:db8:0:0::53"; },
         "The Primary DNS can have at most 15 characters!", ANTITHEFT_FIELD_PRIMARY_DNS},
        {"Secondary DNS one over",
         [](antitheft_values& v) { v.secondary_dns = " 255.255.255.255"; },
         "The Secondary DNS can have at most 15 characters!", ANTITHEFT_FIELD_SECONDARY_DNS},
        {"tab in lock code",
         [](antitheft_values& v) { v.lock_code = v.confirm_lock_code = "Lock\t2024"; },
         "The Lock Code cannot contain control characters!", ANTITHEFT_FIELD_LOCK_CODE},
        {"zero byte in lock code",
         [](antitheft_values& v) {
             // The length 10 keeps the zero byte inside the string; built from the literal alone,
             // the string would stop at it.
             v.lock_code = v.confirm_lock_code = std::string("Lock\0-2024", 10);
         },
         "The Lock Code cannot contain control characters!", ANTITHEFT_FIELD_LOCK_CODE},
        {"newline in confirm", [](antitheft_values& v) { v.confirm_lock_code = "Lock-2024\n"; },
         "The Confirm Lock Code cannot contain control characters!",
         ANTITHEFT_FIELD_CONFIRM_LOCK_CODE},
        {"newline in AC Name", [](antitheft_values& v) { v.ac_name = "AC\nFloor3"; },
         "The AC Name cannot contain control characters!", ANTITHEFT_FIELD_AC_NAME},
        {"escape in AC Name", [](antitheft_values& v) { v.ac_name = "AC\x1B"; },
         "The AC Name cannot contain control characters!", ANTITHEFT_FIELD_AC_NAME},
        {"tab around Primary DNS", [](antitheft_values& v) { v.primary_dns = "\t8.8.8.8"; },
         "The Primary DNS cannot contain control characters!", ANTITHEFT_FIELD_PRIMARY_DNS},
        {"carriage return after Secondary DNS",
         [](antitheft_values& v) { v.secondary_dns = "8.8.8.8\r"; },
         "The Secondary DNS cannot contain control characters!", ANTITHEFT_FIELD_SECONDARY_DNS},
        {"switch off: hidden rows are not sent, so not held",
         [](antitheft_values& v) {
             // With the switch off, only the lock code is held to the limits; the other boxes are
             // not sent.
             v.enable = false;
             v.confirm_lock_code = std::string(100, 'k');
             v.ac_name = "AC\n" + std::string(100, 'a');
             v.primary_dns = std::string(40, '1');
         },
         "", ANTITHEFT_FIELD_NONE},
        {"switch off: lock code still held",
         [](antitheft_values& v) {
             v.enable = false;
             v.lock_code = std::string(33, 'k');
         },
         "The Lock Code can have at most 32 characters!", ANTITHEFT_FIELD_LOCK_CODE},
    };
    ExpectChecks(cases, CheckAntiTheftLimits);
}

// Values that pass both checks must give a command within kAntiTheftCommandCapacity. The loop has
// a single case: the widest text the limits let through.
TEST(AntiTheftLimits, ValuesWithinTheLimitsAlwaysGiveACommandThatFits) {
    // Widest possible values: four-byte characters (bytes that are not UTF-8 are
    // refused outright), and the longest DNS texts.
    for (const std::string& widest : {WideCharacters(32)}) {
        antitheft_values values = ValidValues();
        values.lock_code = values.confirm_lock_code = widest;
        values.ac_name = widest;
        values.primary_dns = "255.255.255.255";
        values.secondary_dns = "255.255.255.255";
        ASSERT_TRUE(ValidateAntiTheftInput(values).ok);
        ASSERT_TRUE(CheckAntiTheftLimits(values).ok);
        const std::string command = BuildAntiTheftCommand(values);
        // The wide text appears twice, once as lock code and once as AC Name, so the command must
        // exceed 2 × 128 = 256 bytes. This shows no characters were dropped.
        EXPECT_GT(command.size(), 2 * widest.size());
        EXPECT_TRUE(AntiTheftCommandFits(command)) << command.size() << " bytes";
    }
}

// ValidateAntiTheftInput has no length rule, so 250-byte texts pass it. The built command would
// not fit, and CheckAntiTheftLimits refuses the values first.
TEST(AntiTheftLimits, OverlongTemplateValuesWouldNotHaveFitAndAreRefused) {
    antitheft_values values = ValidValues();
    values.lock_code = values.confirm_lock_code = std::string(250, 'k');
    values.ac_name = std::string(250, 'a');
    ASSERT_TRUE(ValidateAntiTheftInput(values).ok);
    EXPECT_FALSE(AntiTheftCommandFits(BuildAntiTheftCommand(values)));
    EXPECT_FALSE(CheckAntiTheftLimits(values).ok);
}

TEST(AntiTheftLimits, FitMeansWholeInTheZeroTerminatedField) {
    // A text of exactly kAntiTheftCommandCapacity bytes fits; one byte more does not.
    EXPECT_TRUE(AntiTheftCommandFits(std::string(kAntiTheftCommandCapacity, 'x')));
    EXPECT_FALSE(AntiTheftCommandFits(std::string(kAntiTheftCommandCapacity + 1, 'x')));
    // The length 18 keeps the zero byte. A command holding one is refused even though it is short,
    // because a zero-terminated field would end it there.
    EXPECT_FALSE(AntiTheftCommandFits(std::string("{\"Lockcode\":\"a\0b\"}", 18)));
}

}  // namespace
}  // namespace plindar
