/*
 * Checks that decimalText writes exact texts and stays inside a kDecimalTextSize buffer, and that
 * parseDecimal reads each text under both LeadingBlanks modes, covering signs, stray characters,
 * blanks, empty input and holding at the 32-bit ends.
 */
#include "sms/decimal_text.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>

namespace {

struct DecimalCase {
    int32_t value;
    const char* text;
};

TEST(DecimalTextTest, WritesSignedDecimalWithoutPaddingOrPlusSign) {
    const DecimalCase cases[] = {
        {0, "0"},
        {9, "9"},
        {10, "10"},
        {-1, "-1"},
        {100, "100"},
        {-10, "-10"},
        {INT32_MAX, "2147483647"},
        {INT32_MIN, "-2147483648"},
    };
    for (const DecimalCase& c : cases) {
        char out[kDecimalTextSize];
        // Filling with 'x' first means a missing terminating zero would leave the expected string
        // unmatched.
        std::memset(out, 'x', sizeof(out));
        EXPECT_EQ(out, decimalText(c.value, out));
        EXPECT_STREQ(c.text, out) << c.value;
    }
}

TEST(DecimalTextTest, LongestTextFitsTheBuffer) {
    char out[kDecimalTextSize + 1];
    // A marker one byte past kDecimalTextSize stays put only if the longest text, 11 characters
    // and its zero byte, fits in 12 bytes.
    out[kDecimalTextSize] = '#';
    decimalText(INT32_MIN, out);
    EXPECT_EQ(11u, std::strlen(out));
    EXPECT_EQ('#', out[kDecimalTextSize]);
}

struct ParseCase {
    const char* text;
    int32_t anyWhiteSpace;  // LeadingBlanks::kAnyWhiteSpace
    // With kSpaceAndTab, "\r\n42" stops at the '\r', which is no digit, so it reads as 0.
    int32_t spaceAndTab;    // LeadingBlanks::kSpaceAndTab
};

TEST(DecimalTextTest, ParseDecimal) {
    // Thirty leading zeros before 2147483647 keep the magnitude at 0 until the real digits come,
    // so that case reads exactly instead of being held at the limit.
    const ParseCase cases[] = {
        {"0", 0, 0},
        {"42", 42, 42},
        {"+42", 42, 42},
        {"-42", -42, -42},
        {"007", 7, 7},
        {"12abc", 12, 12},
        {"1 2", 1, 1},
        // Blanks: both skip spaces and tabs; only one skips the other white space.
        {" \t 42", 42, 42},
        {"\r\n42", 42, 0},
        {"\v\f-42", -42, 0},
        {"42 ", 42, 42},
        // No digits.
        {"", 0, 0},
        {"   ", 0, 0},
        {"-", 0, 0},
        {"+", 0, 0},
        {"abc", 0, 0},
        {"+-1", 0, 0},
        {"- 1", 0, 0},
        {"--1", 0, 0},
        // The 32-bit limits and beyond.
        {"2147483647", INT32_MAX, INT32_MAX},
        {"2147483648", INT32_MAX, INT32_MAX},
        {"+99999999999999999999999999", INT32_MAX, INT32_MAX},
        {"-2147483647", -INT32_MAX, -INT32_MAX},
        {"-2147483648", INT32_MIN, INT32_MIN},
        {"-2147483649", INT32_MIN, INT32_MIN},
        {"-99999999999999999999999999", INT32_MIN, INT32_MIN},
        {"00000000000000000000002147483647", INT32_MAX, INT32_MAX},
    };
    for (const ParseCase& c : cases) {
        EXPECT_EQ(c.anyWhiteSpace, parseDecimal(c.text, LeadingBlanks::kAnyWhiteSpace)) << c.text;
        EXPECT_EQ(c.spaceAndTab, parseDecimal(c.text, LeadingBlanks::kSpaceAndTab)) << c.text;
    }
}

}  // namespace
