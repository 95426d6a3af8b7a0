// Fuzz target: decodePdu on arbitrary text, as a phone might print it. The
// text lies in a buffer of exactly its size, so a sanitizer build reports any
// read past it; every result must keep the promises of DecodedPdu, and the
// ReceivedPdu under it those of its user data.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_input.h"
#include "sms/decoded_pdu.h"
#include "sms/gsm_charset.h"
#include "sms/pdu_decoder.h"
#include "sms/received_pdu.h"

namespace {

// Length of a text field, or its size when it is not zero-terminated.
size_t fieldLength(const char* field, size_t size) { return strnlen(field, size); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The decoder takes a zero-terminated text: everything up to the first
    // zero byte of the input.
    size_t length = 0;
    std::unique_ptr<char[]> pdu = inputText(data, size, &length);

    GsmCharset charset;
    const DecodedPdu d = decodePdu(charset, pdu.get());

    const size_t number = fieldLength(d.number, sizeof(d.number));
    const size_t text = fieldLength(d.text, sizeof(d.text));
    const size_t first = fieldLength(d.firstTimeStamp, sizeof(d.firstTimeStamp));
    const size_t second = fieldLength(d.secondTimeStamp, sizeof(d.secondTimeStamp));
    FUZZ_CHECK(number < sizeof(d.number) && text < sizeof(d.text));
    FUZZ_CHECK(first < sizeof(d.firstTimeStamp) && second < sizeof(d.secondTimeStamp));
    FUZZ_CHECK(std::strlen(pdu.get()) == length);
    FUZZ_CHECK(d.result == PduResult::kNothingUsable || d.result == PduResult::kStatusReport ||
               d.result == PduResult::kReceivedMessage ||
               d.result == PduResult::kReportNotYetReceived);
    FUZZ_CHECK(d.kind == PduKind::kNone || d.kind == PduKind::kDeliver ||
               d.kind == PduKind::kStatusReport);
    FUZZ_CHECK(d.headerFlag == 0 || d.headerFlag == 1);

    const ReceivedPdu r = decodeReceivedPdu(pdu.get());
    // An SMS-SUBMIT is the fixed record's "nothing usable"; all else agrees.
    if (r.kind == PduKind::kSubmit) {
        FUZZ_CHECK(r.result == PduResult::kStoredSubmit && r.number.empty());
        FUZZ_CHECK(d.result == PduResult::kNothingUsable && d.kind == PduKind::kStatusReport);
    } else {
        FUZZ_CHECK(r.result == d.result && r.kind == d.kind);
    }
    FUZZ_CHECK(r.headerFlag == d.headerFlag && r.number == d.number);
    FUZZ_CHECK(r.userData.size() <= length / 2);
    FUZZ_CHECK(announcedUserDataOctets(r) <= r.userData.size());
    if (r.headerReadable) {
        FUZZ_CHECK(r.headerFlag == 1 && r.header.octets <= announcedUserDataOctets(r));
        FUZZ_CHECK(r.header.fault == HeaderFault::kNone);
    } else if (r.result == PduResult::kReceivedMessage && r.headerFlag == 1) {
        // Every header that cannot be read says why.
        FUZZ_CHECK(r.header.fault != HeaderFault::kNone && r.header.octets == 0);
    }
    if (r.result != PduResult::kReceivedMessage) {
        FUZZ_CHECK(r.userData.empty() && !r.headerReadable);
    }
    FUZZ_CHECK(d.reference >= 0 && d.reference <= 255);
    FUZZ_CHECK(d.status >= 0 && d.status <= 255);
    if (d.result == PduResult::kNothingUsable) {
        FUZZ_CHECK(d.reference == 0 && d.status == 0);
        FUZZ_CHECK(number == 0 && text == 0 && first == 0 && second == 0);
        return 0;
    }
    FUZZ_CHECK(d.number[0] == '+');
    FUZZ_CHECK(first == 19);
    if (d.result == PduResult::kReceivedMessage) {
        FUZZ_CHECK(d.kind == PduKind::kDeliver && d.reference == 0 && d.status == 0);
        FUZZ_CHECK(second == 0);
    } else {
        FUZZ_CHECK(d.kind == PduKind::kStatusReport);
        FUZZ_CHECK(text == 0);
        FUZZ_CHECK(second == (d.result == PduResult::kStatusReport ? 19u : 0u));
    }
    return 0;
}
