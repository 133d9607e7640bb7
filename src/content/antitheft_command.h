// Anti-theft values: the checks made before sending and the one-line JSON command text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace plindar {

// Texts as the operator, a template or the command line entered them (UTF-8, never
// trimmed: what was typed is what the device receives).
struct antitheft_values {
    std::string lock_code;
    std::string confirm_lock_code;
    bool enable = true;
    std::string ac_name;
    std::string primary_dns;
    std::string secondary_dns;
};

// The input box that a failed check points the operator at.
enum AntiTheftField {
    ANTITHEFT_FIELD_NONE,
    ANTITHEFT_FIELD_LOCK_CODE,
    ANTITHEFT_FIELD_CONFIRM_LOCK_CODE,
    ANTITHEFT_FIELD_AC_NAME,
    ANTITHEFT_FIELD_PRIMARY_DNS,
    ANTITHEFT_FIELD_SECONDARY_DNS,
};

// ok with an empty message and no focus, or the first failure: its translated
// message and the box to focus.
struct antitheft_check {
    bool ok;
    std::string message;
    AntiTheftField focus;
};

// The grey hint an empty DNS box shows. It is never a value: template files hold it
// for a DNS left empty, and loading a template turns it back into an empty text.
inline constexpr char kDnsPlaceholder[] = "e.g. 8.8.8.8";
// What the device is sent for a DNS server it should not use.
inline constexpr char kUnsetDnsAddress[] = "0.0.0.0";

// The input boxes' text limits, in characters.
constexpr size_t kLockCodeMaxCharacters = 32;
constexpr size_t kConfirmLockCodeMaxCharacters = 32;
constexpr size_t kAcNameMaxCharacters = 32;
constexpr size_t kDnsMaxCharacters = 15;

// The command travels in a 512-byte field that keeps a terminating zero.
constexpr size_t kAntiTheftCommandCapacity = 511;

// True when the box holds any text: only an empty one means "no DNS server". Any
// other text, the hint's included, is checked as an address.
bool IsDnsFilled(const std::string& text);

// An IPv4 address in dotted decimal or, failing that, an IPv6 address, once white
// space at both ends is set aside. Host names are not addresses.
bool IsValidDnsAddress(const std::string& text);

// The operator's checks, in the order the page shows them. The Lock Code checks run
// whatever the switch says, since an empty or quoted lock code is sent even when
// protection is being turned off; with the switch off nothing else is checked.
antitheft_check ValidateAntiTheftInput(const antitheft_values& values);

// Holds values that did not come through the input boxes (templates, the command
// line) to the boxes' limits, and refuses control characters, which would break the
// one-line command. Only what the command carries is checked: with the switch off
// that is the Lock Code alone. Values that pass always give a command that fits.
antitheft_check CheckAntiTheftLimits(const antitheft_values& values);

// What the Apply checks of the values a template holds (AC Name and DNS; never the
// lock code, which no template keeps), in the same order and with the same
// messages: quotes, DNS addresses, limits, control characters and UTF-8. A box
// left empty passes, to be filled before sending; with the switch off nothing is
// stored, so nothing is checked.
antitheft_check CheckTemplateValues(const antitheft_values& values);

// The text a filled DNS box is sent as: the address as it was checked, without the
// blanks at its ends. Receipts record this text too.
std::string_view DnsAsSent(const std::string& dns);

// {"Lockcode":"..","Enable":"1","ACName":"..","DNS1":"..","DNS2":".."}, values
// inserted as entered with no escaping; run the two checks above first.
std::string BuildAntiTheftCommand(const antitheft_values& values);

// True when the command survives the zero-terminated field whole: short enough and
// with no zero byte of its own to cut it early.
bool AntiTheftCommandFits(const std::string& command);

}  // namespace plindar
