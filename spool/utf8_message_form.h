// Utf8MessageForm: the message files of [messages] charset = utf-8 (the lines
// of spool/unicode_message_file.h).
//  - Received: the text read by its data coding scheme into UTF-8
//    (sms/unicode_deliver.h); a part of a multi-part message goes to the
//    parts store. 8-bit data is filed as hex digits, and a note says so. A
//    message whose header cannot be read is filed whole, never as a part:
//    its text led by kHeaderSkippedMarker, or its user data as hex digits
//    led by kUserDataInHexMarker, and a note gives the reason.
//  - Sent: a file of up to kMaxUnicodeMessageFileBytes goes out in as many
//    parts as its text needs (sms/text_parts.h), up to maxParts; a longer
//    text is refused. A text that is not valid UTF-8 is read as Latin-1
//    (every byte the character of its value), with a reading note, and the
//    files written for it hold that reading in UTF-8. While a multi-part
//    message is on its way its file lists the parts accepted and carries
//    the concatenation reference, so that a retry sends only the rest; a
//    text of one part is always sent whole, whatever its file says of
//    progress.
#ifndef TALVO_SPOOL_UTF8_MESSAGE_FORM_H_
#define TALVO_SPOOL_UTF8_MESSAGE_FORM_H_

#include "spool/message_form.h"

class Utf8MessageForm : public MessageForm {
  public:
    explicit Utf8MessageForm(int maxParts) : maxParts(maxParts) {}

    bool keepsParts() const override { return true; }
    ReceivedFiling fileReceived(const ReceivedPdu& pdu, const char* ownNumber) const override;

    off_t largestFileBytes() const override;
    OutgoingMessage readOutgoing(const std::string& fileText) const override;
    std::string refusal(const OutgoingMessage& message) const override;
    SubmitPlan planSubmits(const OutgoingMessage& message, const char* serviceCenter,
                           const std::function<int()>& newConcatReference) const override;
    void noteReferences(OutgoingMessage& message, const SubmitPlan& plan,
                        SendStage stage) const override;
    std::string fileText(const OutgoingMessage& message) const override;
    std::string referencesText(const OutgoingMessage& message) const override;

  private:
    int maxParts;
};

#endif  // TALVO_SPOOL_UTF8_MESSAGE_FORM_H_
