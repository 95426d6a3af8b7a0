#include "spool/message_form.h"

#include "spool/latin1_message_form.h"
#include "spool/received_record.h"
#include "spool/utf8_message_form.h"

std::string MessageForm::reportFileText(const ReceivedPdu& pdu, const char* ownNumber) const {
    char text[SmsMessage::kTextFormSize];
    return receivedRecord(pdu, ownNumber, kReportText).toText(text, sizeof text);
}

std::unique_ptr<MessageForm> messageFormFor(const MessageSettings& settings) {
    if (settings.isUtf8()) return std::make_unique<Utf8MessageForm>(settings.maxParts);
    return std::make_unique<Latin1MessageForm>();
}
