/*
 * Builds the stored record of a received message or status report from its decoded PDU, the
 * gateway's own number and the text, cutting each text to the size of its fixed field.
 */
#include "spool/received_record.h"

#include <cstdio>

namespace {

constexpr int kTriesForReceived = 6;

template <size_t size>
void copyField(char (&field)[size], const char* text) {
    // snprintf writes at most size-1 characters and always ends the field with a NUL, so an
    // overlong text is cut rather than overrun; a null text leaves the field empty.
    std::snprintf(field, size, "%s", text != nullptr ? text : "");
}

}  // namespace

SmsMessage receivedRecord(const ReceivedPdu& pdu, const char* ownNumber, const std::string& text) {
    SmsMessage record;
    copyField(record.sender, pdu.number.c_str());
    copyField(record.recipient, ownNumber);
    copyField(record.text, text.c_str());
    record.reference = pdu.reference;
    copyField(record.timeStamp, pdu.firstTimeStamp);
    record.triesLeft = kTriesForReceived;
    record.status = pdu.status;
    record.pduType = static_cast<int>(pdu.kind);
    record.userDataHeader = pdu.headerFlag;
    return record;
}
