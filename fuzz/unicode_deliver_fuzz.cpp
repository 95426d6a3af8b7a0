// Fuzz target: decodeDeliverUnicode on arbitrary text, as a phone might print
// it. The text lies in a buffer of exactly its size, so a sanitizer build
// reports any read past it. Every result must keep the promises of
// UnicodeDeliver: sender and time stamp as decodePdu reads them, the text
// well-formed UTF-8 without NUL (or upper-case hex for 8-bit data and for
// user data whose header's end is unknown), and a concatenation element
// within its ranges.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_input.h"
#include "sms/gsm_charset.h"
#include "sms/pdu_decoder.h"
#include "sms/unicode_deliver.h"
#include "sms/utf8.h"

namespace {

bool isUpperHex(const std::string& text) {
    for (char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
    }
    return text.size() % 2 == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    size_t length = 0;
    std::unique_ptr<char[]> pdu = inputText(data, size, &length);

    const UnicodeDeliver d = decodeDeliverUnicode(pdu.get());
    GsmCharset charset;
    const DecodedPdu latin = decodePdu(charset, pdu.get());
    FUZZ_CHECK(std::strlen(pdu.get()) == length);
    FUZZ_CHECK(d.headerFlag == latin.headerFlag);

    if (d.result == PduResult::kNothingUsable) {
        FUZZ_CHECK(d.sender.empty() && d.timeStamp.empty() && d.text.empty());
        FUZZ_CHECK(!d.concat.present);
        return 0;
    }
    FUZZ_CHECK(d.result == PduResult::kReceivedMessage);
    FUZZ_CHECK(latin.result == PduResult::kReceivedMessage && latin.kind == PduKind::kDeliver);
    FUZZ_CHECK(d.sender == latin.number && d.timeStamp == latin.firstTimeStamp);
    FUZZ_CHECK(d.timeStamp.size() == 19);
    // At most 255 septets of three UTF-8 bytes (the euro), or 140 octets.
    FUZZ_CHECK(d.text.size() <= 765);
    // A header that cannot be read never stops the reading: the text is
    // what could be read without it, or the user data as hex digits.
    if (d.headerFault != HeaderFault::kNone) {
        FUZZ_CHECK(d.headerFlag == 1 && !d.concat.present);
    } else {
        FUZZ_CHECK(!d.userDataInHex);
    }
    if (d.encoding == TextEncoding::kEightBit || d.userDataInHex) {
        FUZZ_CHECK(isUpperHex(d.text));
    } else {
        std::u32string codes;
        FUZZ_CHECK(decodeUtf8(d.text, codes));
        FUZZ_CHECK(d.text.find('\0') == std::string::npos);
    }
    if (d.concat.present) {
        FUZZ_CHECK(d.headerFlag == 1);
        FUZZ_CHECK(d.concat.number >= 1 && d.concat.number <= d.concat.count &&
                   d.concat.count <= 255);
    }
    return 0;
}
