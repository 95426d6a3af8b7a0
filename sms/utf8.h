// decodeUtf8: UTF-8 text to Unicode code points, strictly. Refused are
// stray continuation bytes, lead bytes that no well-formed sequence uses
// (C0, C1, F5 to FF), sequences cut short or interrupted, overlong forms,
// the UTF-16 surrogates U+D800 to U+DFFF and anything above U+10FFFF.
// appendUtf8 writes code points the other way.
#ifndef TALVO_SMS_UTF8_H_
#define TALVO_SMS_UTF8_H_

#include <string>

// Sets `codes` to the code points of `text` and returns true; returns false
// with `codes` empty when `text` is not well-formed UTF-8.
bool decodeUtf8(const std::string& text, std::u32string& codes);

// Appends the UTF-8 form of `code` to `text`. A code that is not a Unicode
// scalar value (a surrogate, or above U+10FFFF) is written as U+FFFD.
void appendUtf8(char32_t code, std::string& text);

#endif  // TALVO_SMS_UTF8_H_
