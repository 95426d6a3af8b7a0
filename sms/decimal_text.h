// The signed decimal form of a 32-bit integer, as message files and AT
// commands write numbers ("-12", "0", "2147483647"): decimalText writes it and
// parseDecimal reads it.
#ifndef TALVO_SMS_DECIMAL_TEXT_H_
#define TALVO_SMS_DECIMAL_TEXT_H_

#include <cstdint>

// Room for the longest text, "-2147483648", and its terminating zero byte.
constexpr int kDecimalTextSize = 12;

// Writes the signed decimal text of `value` and a terminating zero byte into
// `out`, which must hold at least kDecimalTextSize bytes. Returns `out`.
char* decimalText(int32_t value, char* out);

// Which characters parseDecimal skips before the number.
enum class LeadingBlanks {
    kSpaceAndTab,    // " " and "\t"
    kAnyWhiteSpace,  // also "\n", "\v", "\f" and "\r"
};

// Reads leading blanks, an optional "+" or "-", then decimal digits up to the
// first other character. No digits give 0; a value beyond the 32-bit range is
// held at its nearest end, however many digits follow.
int32_t parseDecimal(const char* text, LeadingBlanks blanks);

#endif  // TALVO_SMS_DECIMAL_TEXT_H_
