#include "sms/pdu_decoder.h"

#include <cstdio>
#include <string>

#include "sms/received_pdu.h"
#include "sms/user_data.h"

namespace {

template <size_t size>
void copyField(char (&field)[size], const std::string& text) {
    std::snprintf(field, size, "%s", text.c_str());
}

}  // namespace

DecodedPdu decodePdu(const GsmCharset& charset, const char* pdu) {
    const ReceivedPdu received = decodeReceivedPdu(pdu);
    DecodedPdu decoded;
    decoded.result = received.result;
    decoded.kind = received.kind;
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
