// The message file a client puts into the outbox: its first three lines,
// sender, recipient and text, in the form of the daemon's charset; the
// daemon fills in the other lines with their defaults when it reads the
// file. talvo-sendsms writes every file it queues with outboxFileText.
#ifndef TALVO_SPOOL_OUTBOX_FILE_TEXT_H_
#define TALVO_SPOOL_OUTBOX_FILE_TEXT_H_

#include <string>

#include "settings/settings.h"
#include "spool/message_wishes.h"

// The three lines, each as the whole form writes it: sender and recipient
// cut to their fields, a line break in them written as a space.
//  - kLatin1: the text cut to 160 characters, a line break in it written as
//    a space (sms/sms_message.h);
//  - kUtf8: the text whole, its line breaks and backslashes escaped
//    (spool/unicode_message_file.h).
std::string outboxFileText(MessageCharset charset, const std::string& sender,
                           const std::string& recipient, const std::string& text);

// `threeLines` (the three lines above) of a message with `wishes`
// (spool/message_wishes.h). A plain message (no wish) keeps its three
// lines. Otherwise lines 4 to 9 follow as the daemon fills them in for a
// three-line file, line 6 (the tries) left empty so that the daemon's
// `tries` setting applies: "0", "", "", "-1", "0", "0"; then the wish lines.
std::string withWishLines(const std::string& threeLines, const MessageWishes& wishes);

#endif  // TALVO_SPOOL_OUTBOX_FILE_TEXT_H_
