// The text a spreadsheet shows for a number cell under its number format, for
// the formats whose text can be told exactly; the others are named, not guessed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace plindar {

// Why a number's shown text cannot be given exactly.
enum NumberShownProblem {
    NUMBER_SHOWN,              // `text` is what the cell shows
    NUMBER_IS_DATE,            // a date or time format
    NUMBER_TOO_MANY_DIGITS,    // more than a spreadsheet keeps (15 significant digits)
    NUMBER_IN_EXPONENT_FORM,   // scientific notation, or General that needs it
    NUMBER_ROUNDED_BY_FORMAT,  // the format shows fewer decimals than the value holds
    NUMBER_FORMAT_NOT_READ,    // percentages, fractions, currencies, texts in the format...
};

struct number_shown_stu {
    NumberShownProblem problem = NUMBER_FORMAT_NOT_READ;
    // The shown text for NUMBER_SHOWN; for the other problems the value as plain
    // decimal text where it has one (for the operator's message), else empty.
    std::string text;
};

// A spreadsheet keeps 15 significant digits of a typed number.
constexpr int kSpreadsheetSignificantDigits = 15;

// The format code of a built-in format number that the workbook does not spell
// out in a FORMAT record; nullptr for numbers whose code depends on the locale.
const char* BuiltinNumberFormat(uint16_t id);

// What `value` shows as under `format_code` (as a FORMAT record holds it, or
// from BuiltinNumberFormat). Read exactly: General and Text ("@"), and digit
// patterns made of 0, # and thousands commas with optional fixed decimals
// ("0", "00000", "0.00", "#,##0", "#,##0.00"), with color codes and a negative
// section that only adds the minus sign.
number_shown_stu ShowNumber(double value, std::string_view format_code);

}  // namespace plindar
