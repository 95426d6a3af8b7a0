// Fuzz target: encodeSubmit on arbitrary numbers and text. The
// input is split at its first two zero bytes into service centre,
// destination and text. The PDU must fit the buffer or be refused, and a PDU
// that is built must be upper-case hex whose TPDU length matches its text.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz/fuzz_check.h"
#include "sms/gsm_charset.h"
#include "sms/pdu_encoder.h"

namespace {

constexpr int kGuard = 16;

bool isUpperHex(const char* text) {
    for (const char* p = text; *p != '\0'; ++p) {
        if (!((*p >= '0' && *p <= '9') || (*p >= 'A' && *p <= 'F'))) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string input(reinterpret_cast<const char*>(data), size);
    std::string parts[3];
    size_t start = 0;
    for (int i = 0; i < 3; ++i) {
        size_t end = i < 2 ? input.find('\0', start) : std::string::npos;
        if (end == std::string::npos) end = input.size();
        if (start < input.size()) parts[i] = input.substr(start, end - start);
        start = end + 1;
    }
    int statusReport = size > 0 ? (data[0] & 1) : 1;

    char pdu[GsmCharset::kPduSize + kGuard];
    std::memset(pdu, '#', sizeof(pdu));
    int tpduLength = -1;
    GsmCharset charset;
    const char* result = encodeSubmit(charset, parts[0].c_str(), parts[1].c_str(), parts[2].c_str(),
                                      statusReport, tpduLength, pdu, GsmCharset::kPduSize);

    for (int i = GsmCharset::kPduSize; i < GsmCharset::kPduSize + kGuard; ++i) {
        FUZZ_CHECK(pdu[i] == '#');
    }
    if (result == nullptr) {
        FUZZ_CHECK(pdu[0] == '\0' && tpduLength == 0);
        return 0;
    }
    FUZZ_CHECK(result == pdu);
    size_t length = std::strlen(pdu);
    FUZZ_CHECK(length % 2 == 0 && isUpperHex(pdu));
    size_t serviceCenterOctets =
        static_cast<size_t>(GsmCharset::hexValue(pdu[0]) * 16 + GsmCharset::hexValue(pdu[1]));
    FUZZ_CHECK(length / 2 == 1 + serviceCenterOctets + static_cast<size_t>(tpduLength));
    return 0;
}
