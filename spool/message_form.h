// MessageForm: how the message files of the spool hold a message, chosen
// once at start-up from [messages] charset (messageFormFor) and asked by the
// polling phases at every step that depends on it. There are two:
//
//  - the Latin-1 form (spool/latin1_message_form.h): the nine-line record of
//    sms/sms_message.h, one byte a character, 160 characters at most, one SMS
//    a file both ways;
//  - the UTF-8 form (spool/utf8_message_form.h): the lines of
//    spool/unicode_message_file.h, any text, sent in as many parts as it
//    needs, received multi-part messages kept in the parts folder until
//    they are complete.
//
// A form does no I/O. It turns a received PDU into what is filed (a whole
// file, or a part for the parts store), reads an outbox file's text into an
// OutgoingMessage, plans the SMS-SUBMIT PDUs that send it, writes into it
// the references the phone gave, and writes the text it is filed under and
// the references the event log gives. The phases log, write and send.
#ifndef TALVO_SPOOL_MESSAGE_FORM_H_
#define TALVO_SPOOL_MESSAGE_FORM_H_

#include <sys/types.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "sms/pdu_encoder.h"
#include "sms/received_pdu.h"
#include "sms/sms_message.h"
#include "settings/settings.h"
#include "spool/message_wishes.h"
#include "spool/unicode_message_file.h"

// The text line of a received message that could not be read in full
// begins with one of these, and the event log gives the reason:
//  - a header that cannot be read, whose length still says where the text
//    begins: the text after it;
constexpr const char kHeaderSkippedMarker[] = "[header unreadable: text without it] ";
//  - a header that cannot be read and whose end is unknown (TP-UDL 0, or a
//    header length past the user data): the user data as hex digits;
constexpr const char kUserDataInHexMarker[] = "[header unreadable: user data in hex] ";
//  - a PDU nothing at all could be read from, not even the sender: the PDU
//    as hex digits, as the phone gave it.
constexpr const char kUnreadablePduMarker[] = "[PDU unreadable: whole PDU in hex] ";

// What becomes of a received SMS-DELIVER. Every received PDU is filed one
// way or the other: none is left in its slot because of what it holds.
struct ReceivedFiling {
    enum class Action {
        kFile,      // fileText goes into the inbox as one message file
        kKeepPart,  // part goes into the parts store until its message is complete
    };
    Action action = Action::kFile;
    std::string sender;    // the message's sender, for those told of it
    std::string fileText;  // kFile: the whole file
    UnicodeMessage part;   // kKeepPart: the part's own message
    ConcatInfo concat;     // kKeepPart: which part of which message it is
    // "" or one line about the message for the event log (kFile, kKeepPart).
    std::string note;
};

// An outbox message as its form read it, carried through its send.
struct OutgoingMessage {
    // The file's lines as the nine-line reader reads them (the Latin-1 form
    // keeps the text in fields.text too). A send changes fields.reference
    // and the phases fields.triesLeft.
    SmsMessage fields;
    // The text as it goes out and as the event log shows it.
    std::string text;
    // Line 4 when it lists the references of several parts, else "".
    std::string references;
    // The concatenation reference of a multi-part message on its way, or -1.
    int concatReference = -1;
    // "" or one line for the event log about the file as read.
    std::string readingNote;
    // The wish lines after the nine (spool/message_wishes.h): the SUBMITs
    // carry them, and every file the message is filed under keeps them.
    MessageWishes wishes;
};

// Reads the wish lines of an outbox file's whole text into message.wishes;
// a wish that cannot be read adds its note to message.readingNote.
void readWishesInto(OutgoingMessage& message, const std::string& fileText);

// The SMS-SUBMIT PDUs that send one message: one per part, in order.
struct SubmitPlan {
    // A part whose hex is empty could not be built: it counts as refused,
    // and the phone is not asked.
    std::vector<SubmitPdu> parts;
    // Per part, the reference the phone gave an earlier attempt, or -1 for a
    // part still to be sent. The phases write the phone's answers here.
    std::vector<int> references;
    // The reference the parts' concatenation headers carry (0 for one part).
    int concatReference = 0;
    // True when an earlier attempt recorded the parts sent so far.
    bool resumed = false;
};

// How far the send of a message has come, for MessageForm::noteReferences.
enum class SendStage {
    kUnderway,  // some parts are still to go: the file must tell a retry where to go on
    kAccepted,  // every part was accepted
    kRefused,   // a part was refused: the send ended there
};

class MessageForm {
  public:
    virtual ~MessageForm() = default;

    // --- received ---

    // True when multi-part messages are kept in the parts folder until they
    // are complete (or their missing parts are given up): the folder is
    // needed, and what waits there is filed at the end of every pass.
    virtual bool keepsParts() const = 0;
    // What to file for `pdu`, an SMS-DELIVER (kReceivedMessage) received by
    // the gateway whose number is `ownNumber`.
    virtual ReceivedFiling fileReceived(const ReceivedPdu& pdu, const char* ownNumber) const = 0;
    // What to file for a PDU nothing could be read from (kNothingUsable):
    // always kFile, an inbox file of nine lines alike in both forms, with an
    // empty sender, `ownNumber` as recipient, no time stamp, the pduType and
    // header flag the first octet gave, and as text kUnreadablePduMarker and
    // `pduText` (the PDU as the phone gave it), never cut; every character of
    // it that is not a hex digit is written "?". The note says why.
    ReceivedFiling unreadableFiling(const ReceivedPdu& pdu, const std::string& pduText,
                                    const char* ownNumber) const;
    // The received folder's file of a status report (kStatusReport): the
    // nine-line record in either form.
    std::string reportFileText(const ReceivedPdu& pdu, const char* ownNumber) const;

    // --- outgoing ---

    // The largest outbox file this form reads; a larger one is left alone.
    virtual off_t largestFileBytes() const = 0;
    // Reads an outbox file's whole text. Never fails: lines missing at the
    // end take their defaults.
    virtual OutgoingMessage readOutgoing(const std::string& fileText) const = 0;
    // "" when the message can be sent, else why it cannot, worded to end a
    // log line (": text is not valid UTF-8").
    virtual std::string refusal(const OutgoingMessage& message) const = 0;
    // The PDUs that send `message` through `serviceCenter`, a status report
    // asked for; the parts an earlier attempt sent keep their references.
    // `newConcatReference` is called once when a message of several parts
    // goes out for the first time.
    virtual SubmitPlan planSubmits(const OutgoingMessage& message, const char* serviceCenter,
                                   const std::function<int()>& newConcatReference) const = 0;
    // Writes the references of `plan` into `message` as the file records
    // them at `stage`.
    virtual void noteReferences(OutgoingMessage& message, const SubmitPlan& plan,
                                SendStage stage) const = 0;
    // The whole file of `message`: filed into sent, waiting or deleted after
    // a send, or recording the parts sent so far.
    virtual std::string fileText(const OutgoingMessage& message) const = 0;
    // The message reference(s) the event log gives for a filed message.
    virtual std::string referencesText(const OutgoingMessage& message) const = 0;
};

// The form [messages] charset names.
std::unique_ptr<MessageForm> messageFormFor(const MessageSettings& settings);

#endif  // TALVO_SPOOL_MESSAGE_FORM_H_
