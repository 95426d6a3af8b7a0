// The message file a client puts into the outbox: its first three lines,
// sender, recipient and text, in the form of the daemon's charset; the
// daemon fills in the other lines with their defaults when it reads the
// file. talvo-sendsms writes every file it queues with outboxFileText.
#ifndef TALVO_SPOOL_OUTBOX_FILE_TEXT_H_
#define TALVO_SPOOL_OUTBOX_FILE_TEXT_H_

#include <string>

#include "settings/settings.h"

// The three lines, each as the whole form writes it: sender and recipient
// cut to their fields, a line break in them written as a space.
//  - kLatin1: the text cut to 160 characters, a line break in it written as
//    a space (sms/sms_message.h);
//  - kUtf8: the text whole, its line breaks and backslashes escaped
//    (spool/unicode_message_file.h).
std::string outboxFileText(MessageCharset charset, const std::string& sender,
                           const std::string& recipient, const std::string& text);

#endif  // TALVO_SPOOL_OUTBOX_FILE_TEXT_H_
