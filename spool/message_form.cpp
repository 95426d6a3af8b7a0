#include "spool/message_form.h"

#include "spool/latin1_message_form.h"
#include "spool/received_record.h"
#include "spool/utf8_message_form.h"

std::string MessageForm::reportFileText(const ReceivedPdu& pdu, const char* ownNumber) const {
    char text[SmsMessage::kTextFormSize];
    return receivedRecord(pdu, ownNumber, kReportText).toText(text, sizeof text);
}

ReceivedFiling MessageForm::unreadableFiling(const ReceivedPdu& pdu, const std::string& pduText,
                                            const char* ownNumber) const {
    std::string hex;
    hex.reserve(pduText.size());
    for (char c : pduText) {
        const bool hexDigit =
            (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
        hex += hexDigit ? c : '?';
    }
    // The nine lines of a received record (spool/received_record.h), written
    // here rather than through SmsMessage so that the text is never cut.
    const std::string recipient =
        receivedRecord(ReceivedPdu(), ownNumber, "").recipient;
    ReceivedFiling filing;
    filing.action = ReceivedFiling::Action::kFile;
    filing.fileText = "\n" + recipient + "\n" + kUnreadablePduMarker + hex + "\n0\n\n6\n" +
                      std::to_string(static_cast<int>(pdu.kind)) + "\n0\n" +
                      std::to_string(pdu.headerFlag) + "\n";
    filing.note = "Incoming PDU cannot be read, not even its sender: it is filed whole as "
                  "hexadecimal digits";
    return filing;
}

void readWishesInto(OutgoingMessage& message, const std::string& fileText) {
    std::string note;
    message.wishes = readWishes(fileText, note);
    if (note.empty()) return;
    message.readingNote += (message.readingNote.empty() ? "" : "; ") + note;
}

std::unique_ptr<MessageForm> messageFormFor(const MessageSettings& settings) {
    if (settings.isUtf8()) return std::make_unique<Utf8MessageForm>(settings.maxParts);
    return std::make_unique<Latin1MessageForm>();
}
