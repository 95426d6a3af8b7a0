// Latin1MessageForm: the message files of [messages] charset = latin1, the
// nine-line record of sms/sms_message.h as it has always been written.
//  - Received: every SMS-DELIVER is one inbox file, its text read as one
//    byte a character (sms/user_data.h) and cut to 160 characters; the
//    parts of a long message are filed each on its own, line 9 set. A
//    byte a Latin-1 reader takes for a control character is filed as a
//    space when it breaks lines (VT, FF, FS, GS, RS, NEL 0x85; CR and LF
//    are written as spaces by the nine-line form), else as "?"; the tab
//    stays.
//  - Sent: a file of up to kMaxMessageFileBytes, its text cut to 160
//    characters as it is read (the reading note says so), goes out as one
//    SMS in the GSM 7-bit alphabet (encodeSubmit); it is filed with its
//    reference on line 4.
#ifndef TALVO_SPOOL_LATIN1_MESSAGE_FORM_H_
#define TALVO_SPOOL_LATIN1_MESSAGE_FORM_H_

#include "sms/gsm_charset.h"
#include "spool/message_form.h"

class Latin1MessageForm : public MessageForm {
  public:
    bool keepsParts() const override { return false; }
    ReceivedFiling fileReceived(const ReceivedPdu& pdu, const char* ownNumber) const override;

    off_t largestFileBytes() const override;
    OutgoingMessage readOutgoing(const std::string& fileText) const override;
    std::string refusal(const OutgoingMessage&) const override { return ""; }
    SubmitPlan planSubmits(const OutgoingMessage& message, const char* serviceCenter,
                           const std::function<int()>& newConcatReference) const override;
    void noteReferences(OutgoingMessage& message, const SubmitPlan& plan,
                        SendStage stage) const override;
    std::string fileText(const OutgoingMessage& message) const override;
    std::string referencesText(const OutgoingMessage& message) const override;

  private:
    GsmCharset charset;
};

#endif  // TALVO_SPOOL_LATIN1_MESSAGE_FORM_H_
