// The message-file forms written into the spool. The daemon writes a
// record's whole nine-line form (SmsMessage::toText); a client queues only
// its first three lines, sender, recipient and text, and the daemon fills
// in the other fields with their defaults when it reads the file.
#ifndef TALVO_SPOOL_MESSAGE_FILE_H_
#define TALVO_SPOOL_MESSAGE_FILE_H_

#include <string>

#include "sms/decoded_pdu.h"
#include "sms/sms_message.h"

// The longest text and the longest recipient number (in digits) that a
// message file carries and the phone is given.
constexpr size_t kMaxMessageTextLength = SmsMessage::kTextSize - 1;
constexpr size_t kMaxRecipientDigits = DecodedPdu::kMaxNumberDigits;

// The first three lines of `record`'s nine-line form.
std::string outboxFileText(const SmsMessage& record);

#endif  // TALVO_SPOOL_MESSAGE_FILE_H_
