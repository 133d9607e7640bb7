// Shown text of a number under the plain number formats; every other format is
// named by kind so the operator can be told to enter the value as text.
#include "content/number_format.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <system_error>
#include <vector>

namespace plindar {
namespace {

struct builtin_format_stu {
    uint16_t id;
    const char* code;
};

// The built-in formats whose code is the same in every locale. The others
// (currencies, and the dates of East Asian locales) are left out: their text
// depends on the machine that shows them.
constexpr builtin_format_stu kBuiltinFormats[] = {
    {0, "General"},
    {1, "0"},
    {2, "0.00"},
    {3, "#,##0"},
    {4, "#,##0.00"},
    {9, "0%"},
    {10, "0.00%"},
    {11, "0.00E+00"},
    {12, "# ?/?"},
    {13, "# ?\?/??"},
    {14, "m/d/yyyy"},
    {15, "d-mmm-yy"},
    {16, "d-mmm"},
    {17, "mmm-yy"},
    {18, "h:mm AM/PM"},
    {19, "h:mm:ss AM/PM"},
    {20, "h:mm"},
    {21, "h:mm:ss"},
    {22, "m/d/yyyy h:mm"},
    {37, "#,##0 ;(#,##0)"},
    {38, "#,##0 ;[Red](#,##0)"},
    {39, "#,##0.00;(#,##0.00)"},
    {40, "#,##0.00;[Red](#,##0.00)"},
    {45, "mm:ss"},
    {46, "[h]:mm:ss"},
    {47, "mm:ss.0"},
    {48, "##0.0E+0"},
    {49, "@"},
};

// Color codes only change how a section is painted, not its text.
constexpr const char* kColorCodes[] = {"black",   "blue", "cyan",  "green",
                                       "magenta", "red",  "white", "yellow"};

// General leaves exponent form for numbers from this size on.
constexpr double kGeneralSmallestPlain = 1e-4;
// Thousands are grouped by this many digits.
constexpr size_t kGroupDigits = 3;
// Longest text std::to_chars writes for a double in scientific form.
constexpr size_t kScientificCapacity = 64;

std::string Lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

bool IsColorCode(std::string_view inside) {
    const std::string lower = Lower(inside);
    if (std::find(std::begin(kColorCodes), std::end(kColorCodes), lower) != std::end(kColorCodes)) {
        return true;
    }
    // "[Color12]": one of the palette's numbered colors.
    constexpr std::string_view kNumbered = "color";
    return lower.size() > kNumbered.size() && lower.starts_with(kNumbered) &&
           std::all_of(lower.begin() + kNumbered.size(), lower.end(),
                       [](unsigned char c) { return std::isdigit(c) != 0; });
}

// A format section with its color code removed and escaped or quoted single
// characters written plainly, so "0;[Red]\-0" and "0;-0" compare alike. Other
// bracketed codes and quoted texts stay as they are.
std::string PlainSection(std::string_view section) {
    std::string out;
    for (size_t i = 0; i < section.size(); ++i) {
        const char c = section[i];
        if (c == '\\' && i + 1 < section.size()) {
            out += section[++i];
        } else if (c == '"' && i + 2 < section.size() && section[i + 2] == '"') {
            out += section[i + 1];
            i += 2;
        } else if (c == '[') {
            const size_t close = section.find(']', i);
            if (close != std::string_view::npos &&
                IsColorCode(section.substr(i + 1, close - i - 1))) {
                i = close;
            } else {
                out += c;
            }
        } else {
            out += c;
        }
    }
    return out;
}

// The sections of a format code, split at semicolons outside quotes and brackets.
std::vector<std::string> Sections(std::string_view code) {
    std::vector<std::string> sections(1);
    bool quoted = false;
    bool bracket = false;
    for (size_t i = 0; i < code.size(); ++i) {
        const char c = code[i];
        if (c == '\\' && !quoted && i + 1 < code.size()) {
            sections.back() += c;
            sections.back() += code[++i];
            continue;
        }
        if (c == '"' && !bracket) {
            quoted = !quoted;
        } else if (c == '[' && !quoted) {
            bracket = true;
        } else if (c == ']' && !quoted) {
            bracket = false;
        } else if (c == ';' && !quoted && !bracket) {
            sections.emplace_back();
            continue;
        }
        sections.back() += c;
    }
    return sections;
}

// Date and time codes (y, m, d, h, s, AM/PM) or an exponent (E+, E-) outside
// quoted texts: what kind of format the operator chose, for the message.
NumberShownProblem KindOfUnreadFormat(std::string_view code) {
    bool quoted = false;
    for (size_t i = 0; i < code.size(); ++i) {
        const char c = code[i];
        if (c == '\\') {
            ++i;
            continue;
        }
        if (c == '"') {
            quoted = !quoted;
            continue;
        }
        if (quoted) {
            continue;
        }
        if (c == '[') {
            // Elapsed time ("[h]", "[mm]") is a time; colors, locales and
            // conditions ("[Red]", "[$-409]", "[>100]") say nothing of the kind.
            const size_t close = code.find(']', i);
            if (close == std::string_view::npos) {
                break;
            }
            const std::string inside = Lower(code.substr(i + 1, close - i - 1));
            if (!inside.empty() && inside.find_first_not_of("hms") == std::string::npos) {
                return NUMBER_IS_DATE;
            }
            i = close;
            continue;
        }
        const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (lower == 'e' && i + 1 < code.size() && (code[i + 1] == '+' || code[i + 1] == '-')) {
            return NUMBER_IN_EXPONENT_FORM;
        }
        if (lower == 'y' || lower == 'm' || lower == 'd' || lower == 'h' || lower == 's') {
            return NUMBER_IS_DATE;
        }
    }
    return NUMBER_FORMAT_NOT_READ;
}

// A digit pattern: integer placeholders (0, #) with commas between them, then
// optionally a point and decimal placeholders, zeros before any #.
struct digit_pattern_stu {
    size_t min_integer_digits = 0;
    bool grouped = false;
    bool point = false;
    size_t min_decimals = 0;
    size_t max_decimals = 0;
};

bool ParseDigitPattern(std::string_view p, digit_pattern_stu* pattern) {
    size_t i = 0;
    size_t placeholders = 0;
    for (; i < p.size() && (p[i] == '0' || p[i] == '#' || p[i] == ','); ++i) {
        if (p[i] == ',') {
            // A comma after the last placeholder scales by a thousand instead.
            if (i + 1 >= p.size() || (p[i + 1] != '0' && p[i + 1] != '#')) {
                return false;
            }
            pattern->grouped = true;
            continue;
        }
        ++placeholders;
        pattern->min_integer_digits += p[i] == '0';
    }
    if (placeholders == 0) {
        return false;
    }
    if (i < p.size() && p[i] == '.') {
        pattern->point = true;
        ++i;
        for (; i < p.size() && p[i] == '0'; ++i) {
            ++pattern->min_decimals;
        }
        pattern->max_decimals = pattern->min_decimals;
        for (; i < p.size() && p[i] == '#'; ++i) {
            ++pattern->max_decimals;
        }
    }
    return i == p.size();
}

// A value as exact decimal digits: the shortest digits that read back as it.
struct decimal_stu {
    std::string integer;   // without leading zeros; empty below 1
    std::string fraction;  // without trailing zeros
    int significant = 0;
};

bool ExactDecimal(double magnitude, decimal_stu* decimal) {
    char text[kScientificCapacity];
    const std::to_chars_result result =
        std::to_chars(text, text + sizeof(text), magnitude, std::chars_format::scientific);
    if (result.ec != std::errc()) {
        return false;
    }
    const std::string_view written(text, static_cast<size_t>(result.ptr - text));
    const size_t e = written.find('e');
    if (e == std::string_view::npos) {
        return false;
    }
    std::string digits;
    for (char c : written.substr(0, e)) {
        if (c != '.') {
            digits += c;
        }
    }
    int exponent = 0;
    const std::string_view exponent_text = written.substr(e + 1);
    const char* first = exponent_text.data() + (exponent_text.front() == '+' ? 1 : 0);
    if (std::from_chars(first, exponent_text.data() + exponent_text.size(), exponent).ec !=
        std::errc()) {
        return false;
    }
    while (digits.size() > 1 && digits.back() == '0') {
        digits.pop_back();
    }
    decimal->significant = static_cast<int>(digits.size());
    if (exponent >= 0) {
        const size_t integer_digits = static_cast<size_t>(exponent) + 1;
        if (digits.size() < integer_digits) {
            digits.append(integer_digits - digits.size(), '0');
        }
        decimal->integer = digits.substr(0, integer_digits);
        decimal->fraction = digits.substr(integer_digits);
    } else {
        decimal->integer.clear();
        decimal->fraction = std::string(static_cast<size_t>(-exponent - 1), '0') + digits;
    }
    return true;
}

std::string PlainText(bool negative, const decimal_stu& d) {
    std::string text = negative ? "-" : "";
    text += d.integer.empty() ? "0" : d.integer;
    if (!d.fraction.empty()) {
        text += "." + d.fraction;
    }
    return text;
}

std::string Grouped(const std::string& digits) {
    std::string out;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % kGroupDigits == 0) {
            out += ',';
        }
        out += digits[i];
    }
    return out;
}

// The single pattern that shows both signs, or none: a negative section may only
// put the minus sign in front, and a zero section only repeat the first.
bool OnePatternForAllSigns(const std::vector<std::string>& plain, std::string* pattern) {
    constexpr size_t kMaxSections = 3;
    if (plain.size() > kMaxSections) {
        return false;
    }
    if (plain.size() >= 2 && plain[1] != "-" + plain[0]) {
        return false;
    }
    if (plain.size() == kMaxSections && plain[2] != plain[0]) {
        return false;
    }
    *pattern = plain[0];
    return true;
}

}  // namespace

const char* BuiltinNumberFormat(uint16_t id) {
    for (const builtin_format_stu& format : kBuiltinFormats) {
        if (format.id == id) {
            return format.code;
        }
    }
    return nullptr;
}

number_shown_stu ShowNumber(double value, std::string_view format_code) {
    number_shown_stu shown;
    if (!std::isfinite(value)) {
        return shown;
    }
    const bool negative = value < 0;
    const double magnitude = std::fabs(value);
    decimal_stu decimal;
    if (magnitude != 0 && !ExactDecimal(magnitude, &decimal)) {
        return shown;
    }
    shown.text = PlainText(negative && magnitude != 0, decimal);

    std::vector<std::string> plain;
    for (const std::string& section : Sections(format_code)) {
        plain.push_back(PlainSection(section));
    }
    std::string pattern;
    if (!OnePatternForAllSigns(plain, &pattern)) {
        shown.problem = KindOfUnreadFormat(format_code);
        return shown;
    }
    const bool general = Lower(pattern) == "general" || pattern == "@";
    digit_pattern_stu digits;
    if (!general && !ParseDigitPattern(pattern, &digits)) {
        shown.problem = KindOfUnreadFormat(pattern);
        return shown;
    }
    if (decimal.significant > kSpreadsheetSignificantDigits ||
        decimal.integer.size() > static_cast<size_t>(kSpreadsheetSignificantDigits)) {
        shown.problem = NUMBER_TOO_MANY_DIGITS;
        return shown;
    }
    if (general) {
        // General shows what was typed, except that small fractions come out
        // in exponent form.
        if (magnitude != 0 && magnitude < kGeneralSmallestPlain) {
            shown.problem = NUMBER_IN_EXPONENT_FORM;
            return shown;
        }
        shown.problem = NUMBER_SHOWN;
        return shown;
    }
    if (decimal.fraction.size() > digits.max_decimals) {
        shown.problem = NUMBER_ROUNDED_BY_FORMAT;
        return shown;
    }
    std::string integer = decimal.integer;
    if (integer.size() < digits.min_integer_digits) {
        integer.insert(0, digits.min_integer_digits - integer.size(), '0');
    }
    std::string fraction = decimal.fraction;
    if (fraction.size() < digits.min_decimals) {
        fraction.append(digits.min_decimals - fraction.size(), '0');
    }
    std::string text = negative && magnitude != 0 ? "-" : "";
    text += digits.grouped ? Grouped(integer) : integer;
    if (digits.point) {
        text += "." + fraction;
    }
    shown.problem = NUMBER_SHOWN;
    shown.text = text;
    return shown;
}

}  // namespace plindar
