/*
 * Implements the Latin-1 message form. A received PDU becomes one record built by receivedRecord
 * and turned into text by SmsMessage::toText. An outbox file is read into an OutgoingMessage and
 * planned as exactly one SMS-SUBMIT with no concatenation reference. After an accepted send it is
 * written back with the phone's reference. Wish lines read from the file travel with the fields
 * and are appended after the record when it is filed again.
 */
#include "spool/latin1_message_form.h"

#include <cstring>
#include <sstream>

#include "sms/user_data.h"
#include "spool/message_file.h"
#include "spool/received_record.h"

namespace {

// Renders a record in the nine-line text form through a fixed-size stack buffer.
std::string formOf(const SmsMessage& record) {
    char text[SmsMessage::kTextFormSize];
    return record.toText(text, sizeof text);
}

// The length of the text line (the third) of a file's text, without its
// line end: a carriage return before its line feed does not count.
size_t textLineLength(const std::string& fileText) {
    const char* line = fileText.data();
    const char* end = line + fileText.size();
    // Skips the first two lines; a file with fewer lines leaves line at end, and the length comes
    // out 0. Example: "\n+1\nhi\r\n" skips to "hi\r\n", finds its LF, drops the CR and gives 2.
    for (int skipped = 0; skipped < 2 && line < end; ++skipped) {
        const char* feed = static_cast<const char*>(std::memchr(line, '\n', end - line));
        line = feed != nullptr ? feed + 1 : end;
    }
    const char* feed = static_cast<const char*>(std::memchr(line, '\n', end - line));
    const char* lineEnd = feed != nullptr ? feed : end;
    // A CR is dropped only right before an LF; a final CR with no LF after it stays in the count.
    if (feed != nullptr && lineEnd > line && lineEnd[-1] == '\r') --lineEnd;
    return static_cast<size_t>(lineEnd - line);
}

}  // namespace

ReceivedFiling Latin1MessageForm::fileReceived(const ReceivedPdu& pdu,
                                               const char* ownNumber) const {
    ReceivedFiling filing;
    const SmsMessage record = receivedRecord(pdu, ownNumber, latin1TextOf(charset, pdu));
    filing.action = ReceivedFiling::Action::kFile;
    filing.sender = record.sender;
    filing.fileText = formOf(record);
    return filing;
}

off_t Latin1MessageForm::largestFileBytes() const { return kMaxMessageFileBytes; }

OutgoingMessage Latin1MessageForm::readOutgoing(const std::string& fileText) const {
    OutgoingMessage message;
    std::istringstream in(fileText);
    message.fields.readFrom(in);
    message.text = message.fields.text;
    // Measured on the raw file rather than on fields.text, because the reader has already cut the
    // text: a 161-character line reads as 160 there but 161 here.
    if (textLineLength(fileText) > kMaxMessageTextLength) {
        message.readingNote = "Outgoing message text longer than 160 characters: it goes out cut";
    }
    readWishesInto(message, fileText);
    return message;
}

SubmitPlan Latin1MessageForm::planSubmits(const OutgoingMessage& message, const char* serviceCenter,
                                          const std::function<int()>&) const {
    SubmitPlan plan;
    char pdu[GsmCharset::kPduSize];
    SubmitPdu part;
    if (encodeSubmit(charset, serviceCenter != nullptr ? serviceCenter : "",
                     message.fields.recipient, message.fields.text,
                     submitOptionsOf(message.wishes), part.tpduLength, pdu,
                     sizeof pdu) != nullptr) {
        // hex is set only when encoding succeeds; the part is pushed either way.
        part.hex = pdu;
    }
    plan.parts.push_back(part);
    // -1 stands until the send is decided; noteReferences copies in the phone's reference on
    // acceptance.
    plan.references.push_back(-1);
    return plan;
}

void Latin1MessageForm::noteReferences(OutgoingMessage& message, const SubmitPlan& plan,
                                       SendStage stage) const {
    if (stage == SendStage::kAccepted) message.fields.reference = plan.references.front();
}

std::string Latin1MessageForm::fileText(const OutgoingMessage& message) const {
    return formOf(message.fields) + wishLines(message.wishes);
}

std::string Latin1MessageForm::referencesText(const OutgoingMessage& message) const {
    return std::to_string(message.fields.reference);
}
