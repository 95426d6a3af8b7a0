#include "sms/decimal_text.h"

namespace {

bool isBlank(char c, LeadingBlanks blanks) {
    if (c == ' ' || c == '\t') return true;
    if (blanks == LeadingBlanks::kSpaceAndTab) return false;
    return c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Writes the digits of `magnitude` (no leading zeros; zero is "0") at `out`
// and returns the position after the last digit.
char* appendDigits(uint32_t magnitude, char* out) {
    uint32_t quotient = magnitude / 10;
    if (quotient != 0) out = appendDigits(quotient, out);
    *out = static_cast<char>('0' + magnitude % 10);
    return out + 1;
}

}  // namespace

char* decimalText(int32_t value, char* out) {
    char* end = out;
    // The magnitude is taken in unsigned arithmetic so that the most negative
    // value, whose magnitude no int32_t holds, comes out right.
    uint32_t magnitude = static_cast<uint32_t>(value);
    if (value < 0) {
        *end++ = '-';
        magnitude = 0u - magnitude;
    }
    end = appendDigits(magnitude, end);
    *end = '\0';
    return out;
}

int32_t parseDecimal(const char* text, LeadingBlanks blanks) {
    const char* p = text;
    while (isBlank(*p, blanks)) ++p;
    bool negative = *p == '-';
    if (*p == '+' || *p == '-') ++p;
    // The magnitude stops growing once it is past the 32-bit range, so any
    // number of digits fits in 64 bits.
    const int64_t beyond = int64_t{INT32_MAX} + 1;
    int64_t magnitude = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        if (magnitude < beyond) magnitude = magnitude * 10 + (*p - '0');
    }
    int64_t value = negative ? -magnitude : magnitude;
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(value);
}
