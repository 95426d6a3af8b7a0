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
        {0, "0"},           {9, "9"},           {10, "10"},
        {-1, "-1"},         {100, "100"},       {-10, "-10"},
        {INT32_MAX, "2147483647"},              {INT32_MIN, "-2147483648"},
    };
    for (const DecimalCase& c : cases) {
        char out[kDecimalTextSize];
        std::memset(out, 'x', sizeof(out));
        EXPECT_EQ(out, decimalText(c.value, out));
        EXPECT_STREQ(c.text, out) << c.value;
    }
}

TEST(DecimalTextTest, LongestTextFitsTheBuffer) {
    char out[kDecimalTextSize + 1];
    out[kDecimalTextSize] = '#';
    decimalText(INT32_MIN, out);
    EXPECT_EQ(11u, std::strlen(out));
    EXPECT_EQ('#', out[kDecimalTextSize]);
}

}  // namespace
