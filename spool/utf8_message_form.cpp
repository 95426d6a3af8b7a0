/*
 * Implements Utf8MessageForm on top of the unicode message file helpers. Received PDUs are decoded
 * into UTF-8 text and either filed at once or handed on as one part of a multi-part message. An
 * outgoing file goes through readOutgoing, refusal, planSubmits, noteReferences and fileText in
 * that order. That way a retry reads back the part references and the concatenation reference that
 * an earlier attempt recorded. unicodeOf converts an OutgoingMessage so that every line-4 and
 * tenth-line rule stays in the unicode file code.
 */
#include "spool/utf8_message_form.h"

#include "sms/text_parts.h"
#include "sms/unicode_deliver.h"
#include "spool/received_record.h"

namespace {

// Only the four members of the file's lines are copied. The wishes are not part of UnicodeMessage,
// so fileText appends them separately.
UnicodeMessage unicodeOf(const OutgoingMessage& message) {
    return {message.fields, message.text, message.references, message.concatReference};
}

// Writes the entries of `references` (-1 for a part not accepted) into line 4.
void setReferences(OutgoingMessage& message, const std::vector<int>& references) {
    // The conversion keeps the line-4 format inside setPartReferences. Both line-4 members are
    // copied back, so whichever one it wrote reaches message.
    UnicodeMessage unicode = unicodeOf(message);
    setPartReferences(unicode, references);
    message.references = unicode.references;
    message.fields.reference = unicode.fields.reference;
}

// kNone maps to an empty string. fileReceived only calls this after checking that a fault is
// present.
const char* headerFaultText(HeaderFault fault) {
    switch (fault) {
        case HeaderFault::kNoUserData:
            return "the user data length is 0";
        case HeaderFault::kLongerThanUserData:
            return "its length goes past the user data";
        case HeaderFault::kElementPastHeader:
            return "an element runs past the header";
        case HeaderFault::kElementWithoutLength:
            return "an element has no length";
        case HeaderFault::kNone:
            break;
    }
    return "";
}

}  // namespace

ReceivedFiling Utf8MessageForm::fileReceived(const ReceivedPdu& pdu, const char* ownNumber) const {
    ReceivedFiling filing;
    const UnicodeDeliver decoded = unicodeDeliverOf(pdu);
    // Any result other than a received message goes to unreadableFiling instead of being decoded
    // here.
    if (decoded.result != PduResult::kReceivedMessage) return unreadableFiling(pdu, "", ownNumber);

    UnicodeMessage message;
    message.fields = receivedRecord(pdu, ownNumber, "");
    message.text = decoded.text;
    filing.sender = message.fields.sender;
    if (decoded.headerFault != HeaderFault::kNone) {
        // With userDataInHex, decoded.text holds hex digits of the user data, so the marker tells
        // a reader which of the two readings follows.
        message.text = (decoded.userDataInHex ? kUserDataInHexMarker : kHeaderSkippedMarker) +
                       decoded.text;
        filing.note = "Incoming message from " + filing.sender +
                      " has a user-data header that cannot be read (" +
                      headerFaultText(decoded.headerFault) +
                      (decoded.userDataInHex
                           ? "): its user data is filed as hexadecimal digits"
                           : "): its text is filed without the header");
    } else if (decoded.encoding == TextEncoding::kEightBit) {
        filing.note =
            "Incoming message holds 8-bit data: its text is filed as hexadecimal digits of the "
            "user data";
    }
    // Only a concatenation header that counts more than one part sends the message to the parts
    // store. The part keeps the unwritten message so its text can be joined with the others.
    if (decoded.concat.present && decoded.concat.count > 1) {
        filing.action = ReceivedFiling::Action::kKeepPart;
        filing.part = message;
        filing.concat = decoded.concat;
    } else {
        filing.action = ReceivedFiling::Action::kFile;
        filing.fileText = unicodeFileText(message);
    }
    return filing;
}

off_t Utf8MessageForm::largestFileBytes() const { return kMaxUnicodeMessageFileBytes; }

OutgoingMessage Utf8MessageForm::readOutgoing(const std::string& fileText) const {
    const UnicodeMessage unicode = readUnicodeMessage(fileText);
    OutgoingMessage message;
    message.fields = unicode.fields;
    message.text = unicode.text;
    message.references = unicode.references;
    message.concatReference = unicode.concatReference;
    readWishesInto(message, fileText);
    return message;
}

std::string Utf8MessageForm::refusal(const OutgoingMessage& message) const {
    // The UTF-8 check comes before the part count, so invalid text is refused as invalid whatever
    // its length. With maxParts 2, 307 "x" need 3 parts of up to 153 and are refused. An empty
    // result means the message may be sent.
    const PartPlan plan = planParts(message.text);
    const int parts = static_cast<int>(plan.parts.size());
    if (!plan.validUtf8) return ": text is not valid UTF-8";
    if (parts > maxParts) {
        return ": needs " + std::to_string(parts) + " parts, maxParts is " +
               std::to_string(maxParts);
    }
    return "";
}

SubmitPlan Utf8MessageForm::planSubmits(const OutgoingMessage& message, const char* serviceCenter,
                                        const std::function<int()>& newConcatReference) const {
    const PartPlan parts = planParts(message.text);
    const size_t count = parts.parts.size();
    SubmitPlan plan;
    // The recorded progress is used only when its entry count matches the parts needed now.
    // Otherwise every part starts at -1 and is sent.
    plan.references = partReferences(unicodeOf(message), count);
    plan.resumed = !plan.references.empty();
    if (!plan.resumed) plan.references.assign(count, -1);
    if (count > 1) {
        // A resumed send keeps the reference its earlier parts already carry. A new reference is
        // drawn only for a fresh multi-part message, and never for one part.
        plan.concatReference = plan.resumed ? message.concatReference : newConcatReference();
    }
    for (size_t index = 0; index < count; ++index) {
        SubmitPdu pdu;
        // Every part carries the same concatenation reference and the same wishes.
        encodeSubmitPart(serviceCenter, message.fields.recipient, parts, index,
                         plan.concatReference, submitOptionsOf(message.wishes), pdu);
        plan.parts.push_back(pdu);
    }
    return plan;
}

void Utf8MessageForm::noteReferences(OutgoingMessage& message, const SubmitPlan& plan,
                                     SendStage stage) const {
    if (plan.parts.size() == 1) {
        // One part: line 4 holds its reference alone, or what it held.
        if (stage == SendStage::kAccepted) message.fields.reference = plan.references.front();
        message.references.clear();
        return;
    }
    setReferences(message, plan.references);
    // Once every part is accepted the tenth line is dropped. Otherwise the concatenation reference
    // stays in the file for a retry.
    message.concatReference = stage == SendStage::kAccepted ? -1 : plan.concatReference;
}

std::string Utf8MessageForm::fileText(const OutgoingMessage& message) const {
    return unicodeFileText(unicodeOf(message)) + wishLines(message.wishes);
}

std::string Utf8MessageForm::referencesText(const OutgoingMessage& message) const {
    // Falls back to the single reference, so a refused one-part send logs "0".
    if (!message.references.empty()) return message.references;
    return std::to_string(message.fields.reference);
}
