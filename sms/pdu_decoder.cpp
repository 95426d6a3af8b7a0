#include "sms/pdu_decoder.h"

#include <cstring>
#include <string>

#include "sms/received_pdu.h"
#include "sms/user_data.h"

namespace {

// Copies `text` into a field, cut to fit with its zero byte.
template <size_t size>
void copyField(char (&field)[size], const std::string& text) {
    field[text.copy(field, size - 1)] = '\0';
}

template <size_t size, size_t textSize>
void copyField(char (&field)[size], const char (&text)[textSize]) {
    static_assert(textSize <= size, "the field holds the whole text");
    std::memcpy(field, text, textSize);
}

}  // namespace

DecodedPdu decodePdu(const GsmCharset& charset, const char* pdu) {
    const ReceivedPdu received = decodeReceivedPdu(pdu);
    DecodedPdu decoded;
    decoded.result = received.result;
    decoded.kind = received.kind;
    if (received.kind == PduKind::kSubmit) {
        // The fixed record knows received TPDUs only: an SMS-SUBMIT is
        // nothing it can use, on the status-report side as it always was.
        decoded.result = PduResult::kNothingUsable;
        decoded.kind = PduKind::kStatusReport;
    }
    decoded.headerFlag = received.headerFlag;
    decoded.reference = received.reference;
    decoded.status = received.status;
    copyField(decoded.number, received.number);
    copyField(decoded.firstTimeStamp, received.firstTimeStamp);
    copyField(decoded.secondTimeStamp, received.secondTimeStamp);
    if (received.result == PduResult::kReceivedMessage) {
        copyField(decoded.text, latin1TextOf(charset, received));
    }
    return decoded;
}
