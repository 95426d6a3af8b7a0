// The message files of the spool: the largest file a reader takes, and the
// rule a recipient must meet to be sent to.
//
// The daemon writes a record's whole nine-line form (SmsMessage::toText); a
// client queues only its first three lines (spool/outbox_file_text.h), and
// the daemon fills in the other fields with their defaults when it reads the
// file. Lines after the nine may carry a message's wishes
// (spool/message_wishes.h).
#ifndef TALVO_SPOOL_MESSAGE_FILE_H_
#define TALVO_SPOOL_MESSAGE_FILE_H_

#include <sys/types.h>

#include <string>

#include "sms/decoded_pdu.h"
#include "sms/sms_message.h"

// The longest text and the longest recipient number (in digits) that a
// message file carries and the phone is given.
constexpr size_t kMaxMessageTextLength = SmsMessage::kTextSize - 1;
constexpr size_t kMaxRecipientDigits = DecodedPdu::kMaxNumberDigits;

// The longest recipient, digits, "+", spaces and dashes together: one
// character less than the record's field holds, so that a recipient line the
// reader had to cut to its field is never taken for a whole number.
constexpr size_t kMaxRecipientLength = SmsMessage::kNumberSize - 2;

// The largest message file, in bytes: the nine lines at their longest with
// "\r\n" line ends take well under 400 bytes; the rest is room for texts
// held as UTF-8. A larger file is not a message file and is not read.
constexpr off_t kMaxMessageFileBytes = 4096;
static_assert(kMaxMessageFileBytes >= SmsMessage::kTextFormSize + 9,
              "the longest form with CR LF line ends fits");

// Whether a file of `size` bytes (as fstat(2) gives it) may be read as a
// message file: 0 to kMaxMessageFileBytes.
bool isAcceptableMessageFileSize(off_t size);

// The recipient rule, for the daemon before it sends and for clients before
// they queue: an optional "+" as the very first character, then digits,
// spaces and dashes, where the spaces and dashes are ignored (the PDU holds
// the digits only); 1 to kMaxRecipientDigits digits and at most
// kMaxRecipientLength characters in all. True when `number` meets it;
// otherwise false with a one-line reason in `why` (when not null), which
// does not repeat the number.
bool checkRecipient(const char* number, std::string* why);

#endif  // TALVO_SPOOL_MESSAGE_FILE_H_
