// Tests of the text a number cell shows under its number format.
#include "content/number_format.h"

#include <gtest/gtest.h>

namespace plindar {
namespace {

TEST(ShowNumberTest, PlainFormatsGiveTheShownTextOthersAreNamed) {
    const struct {
        double value;
        const char* format;
        NumberShownProblem problem;
        const char* text;  // shown text, or the value's own text for a problem
    } cases[] = {
        // General and Text show a typed number as typed, up to 15 digits.
        {123, "General", NUMBER_SHOWN, "123"},
        {123456789012345.0, "General", NUMBER_SHOWN, "123456789012345"},
        {-7, "GENERAL", NUMBER_SHOWN, "-7"},
        {0.1, "General", NUMBER_SHOWN, "0.1"},
        {-0.0, "General", NUMBER_SHOWN, "0"},
        {5, "@", NUMBER_SHOWN, "5"},
        {123456789012345678.0, "General", NUMBER_TOO_MANY_DIGITS, "123456789012345680"},
        {1e15, "0", NUMBER_TOO_MANY_DIGITS, "1000000000000000"},
        {0.1 + 0.2, "General", NUMBER_TOO_MANY_DIGITS, "0.30000000000000004"},
        {0.00001, "General", NUMBER_IN_EXPONENT_FORM, "0.00001"},
        // Zero padding, fixed decimals, thousands.
        {123, "00000", NUMBER_SHOWN, "00123"},
        {123456, "00000", NUMBER_SHOWN, "123456"},
        {0.5, "0.00", NUMBER_SHOWN, "0.50"},
        {0.5, "#.00", NUMBER_SHOWN, ".50"},
        {1234.5, "#,##0.00", NUMBER_SHOWN, "1,234.50"},
        {1234567, "#,##0", NUMBER_SHOWN, "1,234,567"},
        {999, "#,##0", NUMBER_SHOWN, "999"},
        {1.25, "0.0#", NUMBER_SHOWN, "1.25"},
        {1.2, "0.0#", NUMBER_SHOWN, "1.2"},
        {-0.0, "0.00", NUMBER_SHOWN, "0.00"},
        // Colors and a negative section that only adds the minus sign.
        {5, "[Red]0", NUMBER_SHOWN, "5"},
        {-5, "0;[RED]-0", NUMBER_SHOWN, "-5"},
        {-1234.5, "#,##0.00;[Red]\\-#,##0.00", NUMBER_SHOWN, "-1,234.50"},
        {0, "0;-0;0", NUMBER_SHOWN, "0"},
        // Decimals the format hides.
        {2.5, "0", NUMBER_ROUNDED_BY_FORMAT, "2.5"},
        {1.256, "0.0#", NUMBER_ROUNDED_BY_FORMAT, "1.256"},
        // Dates, times, exponents and the formats not read.
        {45293, "m/d/yyyy", NUMBER_IS_DATE, "45293"},
        {45293, "[$-409]d-mmm-yy;@", NUMBER_IS_DATE, "45293"},
        {0.5, "hh:mm", NUMBER_IS_DATE, "0.5"},
        {1.5, "[h]:mm:ss", NUMBER_IS_DATE, "1.5"},
        {12345, "0.00E+00", NUMBER_IN_EXPONENT_FORM, "12345"},
        {0.5, "0%", NUMBER_FORMAT_NOT_READ, "0.5"},
        {1.5, "# ?/?", NUMBER_FORMAT_NOT_READ, "1.5"},
        {5, "\"No. \"0", NUMBER_FORMAT_NOT_READ, "5"},
        {-5, "0;(0)", NUMBER_FORMAT_NOT_READ, "-5"},
        {1000, "0,", NUMBER_FORMAT_NOT_READ, "1000"},
        {123, "[$\xE2\x82\xAC-407] #,##0", NUMBER_FORMAT_NOT_READ, "123"},
        {123, "", NUMBER_FORMAT_NOT_READ, "123"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.format) + " " + std::to_string(c.value));
        const number_shown_stu shown = ShowNumber(c.value, c.format);
        EXPECT_EQ(shown.problem, c.problem);
        EXPECT_EQ(shown.text, c.text);
    }
}

TEST(ShowNumberTest, BuiltinFormatsAreTheSameInEveryLocaleOrNone) {
    EXPECT_STREQ(BuiltinNumberFormat(0), "General");
    EXPECT_STREQ(BuiltinNumberFormat(3), "#,##0");
    EXPECT_STREQ(BuiltinNumberFormat(49), "@");
    EXPECT_EQ(ShowNumber(45293, BuiltinNumberFormat(14)).problem, NUMBER_IS_DATE);
    EXPECT_EQ(ShowNumber(1, BuiltinNumberFormat(11)).problem, NUMBER_IN_EXPONENT_FORM);
    // Currencies depend on the machine that shows them.
    EXPECT_EQ(BuiltinNumberFormat(5), nullptr);
    EXPECT_EQ(BuiltinNumberFormat(164), nullptr);
}

}  // namespace
}  // namespace plindar
