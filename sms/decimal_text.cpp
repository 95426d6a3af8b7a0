#include "sms/decimal_text.h"

namespace {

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
