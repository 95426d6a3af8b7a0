// The fuzz input as a zero-terminated text, for harnesses of functions that
// take one: everything up to the first zero byte, in a buffer of exactly its
// size, so that a sanitizer build reports any read past its end.
#ifndef TALVO_FUZZ_FUZZ_INPUT_H_
#define TALVO_FUZZ_FUZZ_INPUT_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

inline std::unique_ptr<char[]> inputText(const uint8_t* data, size_t size, size_t* length) {
    *length = strnlen(reinterpret_cast<const char*>(data), size);
    std::unique_ptr<char[]> text(new char[*length + 1]);
    std::memcpy(text.get(), data, *length);
    text[*length] = '\0';
    return text;
}

#endif  // TALVO_FUZZ_FUZZ_INPUT_H_
