// Fuzz target: GsmCharset::decodePdu on arbitrary text, as a phone might
// print it. The text lies in a buffer of exactly its size, so a sanitizer
// build reports any read past it; guard bytes after every output catch
// writes past the sizes the decoder promises.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "fuzz/fuzz_check.h"
#include "sms/gsm_charset.h"

namespace {

constexpr int kGuard = 16;
constexpr char kGuardByte = '\x5A';

bool guardIntact(const char* buffer, int size) {
    for (int i = size; i < size + kGuard; ++i) {
        if (buffer[i] != kGuardByte) return false;
    }
    return true;
}

void prepare(char* buffer, int size) {
    std::memset(buffer, kGuardByte, size + kGuard);
    std::strcpy(buffer, "0");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The decoder takes a zero-terminated text: everything up to the first
    // zero byte of the input.
    size_t length = strnlen(reinterpret_cast<const char*>(data), size);
    std::unique_ptr<char[]> pdu(new char[length + 1]);
    std::memcpy(pdu.get(), data, length);
    pdu[length] = '\0';

    char number[GsmCharset::kNumberSize + kGuard];
    char text[GsmCharset::kTextSize + kGuard];
    char first[GsmCharset::kTimeStampSize + kGuard];
    char second[GsmCharset::kTimeStampSize + kGuard];
    prepare(number, GsmCharset::kNumberSize);
    prepare(text, GsmCharset::kTextSize);
    prepare(first, GsmCharset::kTimeStampSize);
    prepare(second, GsmCharset::kTimeStampSize);
    int reference = -1, status = -1, kind = -1, headerFlag = -1;

    GsmCharset charset;
    int result = charset.decodePdu(pdu.get(), number, text, reference, first, second, status,
                                   kind, headerFlag);

    FUZZ_CHECK(guardIntact(number, GsmCharset::kNumberSize));
    FUZZ_CHECK(guardIntact(text, GsmCharset::kTextSize));
    FUZZ_CHECK(guardIntact(first, GsmCharset::kTimeStampSize));
    FUZZ_CHECK(guardIntact(second, GsmCharset::kTimeStampSize));
    FUZZ_CHECK(std::strlen(pdu.get()) == length);
    FUZZ_CHECK(result == GsmCharset::kNothingUsable || result == GsmCharset::kStatusReport ||
               result == GsmCharset::kReceivedMessage ||
               result == GsmCharset::kReportNotYetReceived);
    FUZZ_CHECK(headerFlag == 0 || headerFlag == 1);
    FUZZ_CHECK(reference >= 0 && reference <= 255);
    FUZZ_CHECK(status >= 0 && status <= 255);
    if (result == GsmCharset::kNothingUsable) {
        FUZZ_CHECK(reference == 0 && status == 0);
        FUZZ_CHECK(std::strcmp(number, "0") == 0 && std::strcmp(text, "0") == 0);
        FUZZ_CHECK(std::strcmp(first, "0") == 0 && std::strcmp(second, "0") == 0);
        return 0;
    }
    FUZZ_CHECK(number[0] == '+');
    FUZZ_CHECK(std::strlen(first) == 19);
    if (result == GsmCharset::kReceivedMessage) {
        FUZZ_CHECK(kind == 1 && reference == 0 && status == 0);
        FUZZ_CHECK(second[0] == '\0');
    } else {
        FUZZ_CHECK(kind == 2);
        FUZZ_CHECK(std::strcmp(text, "0") == 0);
        FUZZ_CHECK(std::strlen(second) == (result == GsmCharset::kStatusReport ? 19u : 0u));
    }
    return 0;
}
