// decimalText: the signed decimal form of a 32-bit integer, as message files
// and AT commands write numbers ("-12", "0", "2147483647").
#ifndef TALVO_SMS_DECIMAL_TEXT_H_
#define TALVO_SMS_DECIMAL_TEXT_H_

#include <cstdint>

// Room for the longest text, "-2147483648", and its terminating zero byte.
constexpr int kDecimalTextSize = 12;

// Writes the signed decimal text of `value` and a terminating zero byte into
// `out`, which must hold at least kDecimalTextSize bytes. Returns `out`.
char* decimalText(int32_t value, char* out);

#endif  // TALVO_SMS_DECIMAL_TEXT_H_
