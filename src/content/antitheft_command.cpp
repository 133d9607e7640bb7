// Anti-theft checks and command text.
#include "content/antitheft_command.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <cctype>
#include <string_view>

#include "records/fixed_text.h"
#include "records/text_trim.h"
#include "records/translate_text.h"
#include "records/utf8_codec.h"

namespace plindar {

namespace {

// The command's fixed parts, between which the values are inserted.
constexpr std::string_view kLockcodeOpen = "{\"Lockcode\":\"";
// Each opener first closes the previous value's quote, so every value sits between the quotes of a
// one-line JSON object.
constexpr std::string_view kEnableOpen = "\",\"Enable\":\"";
constexpr std::string_view kAcNameOpen = "\",\"ACName\":\"";
constexpr std::string_view kDns1Open = "\",\"DNS1\":\"";
constexpr std::string_view kDns2Open = "\",\"DNS2\":\"";
constexpr std::string_view kCommandClose = "\"}";
// The Enable value is always exactly one of these two characters.
constexpr char kEnableOn = '1';
constexpr char kEnableOff = '0';

// A character count alone would let a run of stray UTF-8 continuation bytes (which
// count as no character) through at any length; no well-formed character is longer
// than this, so the limits also bound the bytes.
constexpr size_t kMaxUtf8CharacterBytes = 4;

// The "+ 1" is the single Enable character placed between kEnableOpen and kAcNameOpen.
constexpr size_t kCommandFixedLength = kLockcodeOpen.size() + kEnableOpen.size() + 1 +
                                       kAcNameOpen.size() + kDns1Open.size() + kDns2Open.size() +
                                       kCommandClose.size();
// kUnsetDnsAddress is sent in place of an empty DNS box, so it must fit the same limit as a typed
// address.
static_assert(std::string_view(kUnsetDnsAddress).size() <= kDnsMaxCharacters);
// The bound counts every value at its character limit and 4 bytes per character, both DNS fields
// included. A value that passes CheckField therefore cannot overflow the field, and a change to a
// limit or opener that breaks this stops the build.
static_assert(kCommandFixedLength +
                      kMaxUtf8CharacterBytes *
                          (kLockCodeMaxCharacters + kAcNameMaxCharacters + 2 * kDnsMaxCharacters) <=
                  kAntiTheftCommandCapacity,
              "values within their limits must always give a command that fits its field");

// Control characters end or corrupt the one-line JSON text on the device's side.
constexpr unsigned char kFirstPrintable = 0x20;
constexpr unsigned char kDelete = 0x7F;

// ok with an empty message and no field to focus.
antitheft_check Passed() {
    return {true, {}, ANTITHEFT_FIELD_NONE};
}

// The message is passed through TranslateText, so callers receive the text that is shown to the
// operator.
antitheft_check Failed(const char* message, AntiTheftField focus) {
    return {false, TranslateText(message), focus};
}

// Either character inside a value would end or escape the JSON string that BuildAntiTheftCommand
// places it in.
bool HasQuoteOrBackslash(const std::string& text) {
    return text.find_first_of("\"\\") != std::string::npos;
}

// Flags bytes 0x00 to 0x1F and 0x7F; bytes from 0x80 up pass, so multi-byte UTF-8 text is allowed.
bool HasControlCharacter(const std::string& text) {
    return std::any_of(text.begin(), text.end(), [](char c) {
        auto byte = static_cast<unsigned char>(c);
        return byte < kFirstPrintable || byte == kDelete;
    });
}

// With a limit of 32, text passes at up to 32 characters and 128 bytes; 200 stray continuation
// bytes count as no characters but fail the byte bound.
bool WithinLimit(const std::string& text, size_t max_characters) {
    return Utf8CharacterCount(text) <= max_characters &&
           text.size() <= max_characters * kMaxUtf8CharacterBytes;
}

// One box's limit and control-character checks.
struct limited_field {
    // A reference, so a limited_field must not outlive the values it was built from.
    const std::string& text;
    size_t max_characters;
    const char* too_long;
    const char* control;
    AntiTheftField focus;
    const char* not_utf8;
};

// The first failing check writes its message and focus to result and returns false; result is left
// untouched when every check passes.
bool CheckField(const limited_field& field, antitheft_check* result) {
    // Checked first: the character count below means nothing for bytes that are
    // not UTF-8, and the device would receive them as they are.
    if (!IsValidUtf8(field.text)) {
        *result = Failed(field.not_utf8, field.focus);
        return false;
    }
    if (!WithinLimit(field.text, field.max_characters)) {
        *result = Failed(field.too_long, field.focus);
        return false;
    }
    if (HasControlCharacter(field.text)) {
        *result = Failed(field.control, field.focus);
        return false;
    }
    return true;
}

// The checks of what a template holds (AC Name and DNS) that do not depend on a
// box being filled, in the order the page shows them.
antitheft_check CheckStoredFieldsInput(const antitheft_values& values) {
    if (HasQuoteOrBackslash(values.ac_name)) {
        return Failed("The input AC Name cannot contain the characters \" or \\ ",
                      ANTITHEFT_FIELD_AC_NAME);
    }
    // An empty DNS box passes; a filled one must parse as IPv4 or IPv6 once blanks at its ends are
    // trimmed.
    if (IsDnsFilled(values.primary_dns) && !IsValidDnsAddress(values.primary_dns)) {
        return Failed("The Primary DNS is invalid!", ANTITHEFT_FIELD_PRIMARY_DNS);
    }
    if (IsDnsFilled(values.secondary_dns) && !IsValidDnsAddress(values.secondary_dns)) {
        return Failed("The Secondary DNS is invalid!", ANTITHEFT_FIELD_SECONDARY_DNS);
    }
    return Passed();
}

// The limit and control-character checks of the same fields; a DNS box is
// checked only when it is filled.
antitheft_check CheckStoredFieldsLimits(const antitheft_values& values) {
    // The AC Name is always checked and each DNS only when filled; the first failure in page order
    // is returned.
    const struct {
        limited_field field;
        bool checked;
    } kStoredFields[] = {
        {{values.ac_name, kAcNameMaxCharacters, "The AC Name can have at most 32 characters!",
          "The AC Name cannot contain control characters!", ANTITHEFT_FIELD_AC_NAME,
          "The AC Name is not valid UTF-8 text!"},
         true},
        {{values.primary_dns, kDnsMaxCharacters, "The Primary DNS can have at most 15 characters!",
          "The Primary DNS cannot contain control characters!", ANTITHEFT_FIELD_PRIMARY_DNS,
          "The Primary DNS is not valid UTF-8 text!"},
         IsDnsFilled(values.primary_dns)},
        {{values.secondary_dns, kDnsMaxCharacters,
          "The Secondary DNS can have at most 15 characters!",
          "The Secondary DNS cannot contain control characters!", ANTITHEFT_FIELD_SECONDARY_DNS,
          "The Secondary DNS is not valid UTF-8 text!"},
         IsDnsFilled(values.secondary_dns)},
    };
    antitheft_check result = Passed();
    for (const auto& stored : kStoredFields) {
        if (stored.checked && !CheckField(stored.field, &result)) {
            return result;
        }
    }
    return result;
}

}  // namespace

// Only the empty string counts as unfilled: "  " counts as filled and then fails
// IsValidDnsAddress, because it trims to nothing.
bool IsDnsFilled(const std::string& text) {
    return !text.empty();
}

bool IsValidDnsAddress(const std::string& text) {
    const std::string address(TrimText(text));
    if (address.empty()) {
        return false;
    }
    in_addr ipv4;
    if (inet_pton(AF_INET, address.c_str(), &ipv4) == 1) {
        return true;
    }
    in6_addr ipv6;
    return inet_pton(AF_INET6, address.c_str(), &ipv6) == 1;
}

// Content checks in page order, separate from the limits in CheckAntiTheftLimits. With enable off
// only the lock code is checked, and the confirm code, AC Name and DNS are ignored.
antitheft_check ValidateAntiTheftInput(const antitheft_values& values) {
    if (values.lock_code.empty()) {
        return Failed("Please input the Lock Code information!", ANTITHEFT_FIELD_LOCK_CODE);
    }
    if (HasQuoteOrBackslash(values.lock_code)) {
        return Failed("The input Lock Code cannot contain the characters \" or \\ ",
                      ANTITHEFT_FIELD_LOCK_CODE);
    }
    if (!values.enable) {
        return Passed();
    }
    if (values.confirm_lock_code.empty()) {
        return Failed("Please input the Confirm Lock Code information!",
                      ANTITHEFT_FIELD_CONFIRM_LOCK_CODE);
    }
    if (HasQuoteOrBackslash(values.confirm_lock_code)) {
        return Failed("The input Confirm Lock Code cannot contain the characters \" or \\ ",
                      ANTITHEFT_FIELD_CONFIRM_LOCK_CODE);
    }
    // Compared byte for byte, so the two codes must match exactly, letter case and blanks
    // included.
    if (values.lock_code != values.confirm_lock_code) {
        return Failed("The input information of the two is inconsistent!",
                      ANTITHEFT_FIELD_CONFIRM_LOCK_CODE);
    }
    if (values.ac_name.empty()) {
        return Failed("Please input the AC Name information!", ANTITHEFT_FIELD_AC_NAME);
    }
    return CheckStoredFieldsInput(values);
}

// The limit, UTF-8 and control-character checks in page order; with enable off only the lock code
// is checked.
antitheft_check CheckAntiTheftLimits(const antitheft_values& values) {
    antitheft_check result = Passed();
    if (!CheckField({values.lock_code, kLockCodeMaxCharacters,
                     "The Lock Code can have at most 32 characters!",
                     "The Lock Code cannot contain control characters!", ANTITHEFT_FIELD_LOCK_CODE,
                     "The Lock Code is not valid UTF-8 text!"},
                    &result)) {
        return result;
    }
    if (!values.enable) {
        return result;
    }
    if (!CheckField(
            {values.confirm_lock_code, kConfirmLockCodeMaxCharacters,
             "The Confirm Lock Code can have at most 32 characters!",
             "The Confirm Lock Code cannot contain control characters!",
             ANTITHEFT_FIELD_CONFIRM_LOCK_CODE, "The Confirm Lock Code is not valid UTF-8 text!"},
            &result)) {
        return result;
    }
    return CheckStoredFieldsLimits(values);
}

// A template holds no lock code, so only AC Name and DNS are checked, content first and limits
// second; a disabled template always passes.
antitheft_check CheckTemplateValues(const antitheft_values& values) {
    if (!values.enable) {
        return Passed();
    }
    const antitheft_check input = CheckStoredFieldsInput(values);
    return input.ok ? CheckStoredFieldsLimits(values) : input;
}

std::string_view DnsAsSent(const std::string& dns) {
    // The address was checked with the blanks at its ends set aside; the device gets
    // the same text, not one with blanks it might not parse.
    return TrimText(dns);
}

std::string BuildAntiTheftCommand(const antitheft_values& values) {
    const std::string_view ac_name = values.enable ? std::string_view(values.ac_name) : "";
    const std::string_view dns1 = values.enable && IsDnsFilled(values.primary_dns)
                                      ? DnsAsSent(values.primary_dns)
                                      : kUnsetDnsAddress;
    const std::string_view dns2 = values.enable && IsDnsFilled(values.secondary_dns)
                                      ? DnsAsSent(values.secondary_dns)
                                      : kUnsetDnsAddress;
    std::string command;
    // Reserves the exact final length, so the appends below never reallocate.
    command.reserve(kCommandFixedLength + values.lock_code.size() + ac_name.size() + dns1.size() +
                    dns2.size());
    command.append(kLockcodeOpen).append(values.lock_code);
    command.append(kEnableOpen).push_back(values.enable ? kEnableOn : kEnableOff);
    command.append(kAcNameOpen).append(ac_name);
    command.append(kDns1Open).append(dns1);
    command.append(kDns2Open).append(dns2);
    command.append(kCommandClose);
    return command;
}

// Checks the command against kAntiTheftCommandCapacity, the size of its field, and refuses any NUL
// byte anywhere in it.
bool AntiTheftCommandFits(const std::string& command) {
    return command.size() <= kAntiTheftCommandCapacity && command.find('\0') == std::string::npos;
}

}  // namespace plindar
