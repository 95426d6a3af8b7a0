// The message file in UTF-8 mode ([messages] charset = utf-8). It has the
// nine lines of the Latin-1 form (sms/sms_message.h), with these changes:
//
//  - line 3, the text, is UTF-8 on one line of any length up to the longest
//    message allowed; a line feed in the text is written "\n", a carriage
//    return "\r" and a backslash "\\". Reading undoes exactly these three;
//    any other backslash is kept as written.
//  - line 4, the reference, holds of a sent multi-part message the
//    references of its parts in part order, separated by single spaces.
//  - while a multi-part message is on its way (in hand, from before its
//    first part goes; waiting or deleted after a failed send) line 4 holds
//    one entry per part, "-" for a part the phone has not accepted yet, and
//    a tenth line "concat R" keeps the concatenation reference R its parts
//    go out with, so that a retry sends only the parts still missing, under
//    the same reference.
//
// Every other line keeps its meaning and is read and written exactly as in
// the Latin-1 form.
#ifndef TALVO_SPOOL_UNICODE_MESSAGE_FILE_H_
#define TALVO_SPOOL_UNICODE_MESSAGE_FILE_H_

#include <sys/types.h>

#include <string>
#include <vector>

#include "sms/sms_message.h"

// The largest UTF-8 message file, in bytes: room for 255 parts of 67 UTF-16
// units at three bytes each and the other lines.
constexpr off_t kMaxUnicodeMessageFileBytes = 65536;

struct UnicodeMessage {
    // Lines 1, 2 and 4 to 9 as the Latin-1 form has them; fields.text is not
    // used.
    SmsMessage fields;
    // Line 3 without its escapes.
    std::string text;
    // Line 4 as written when it is more than the one number in
    // fields.reference (the parts of a multi-part message); "" otherwise.
    std::string references;
    // The concatenation reference of a multi-part message on its way, or -1
    // (no tenth line).
    int concatReference = -1;
};

// The text line: "\" as "\\", LF as "\n", CR as "\r".
std::string escapeMessageText(const std::string& text);
// Undoes escapeMessageText; any other backslash stays as written.
std::string unescapeMessageText(const std::string& line);

// The whole file.
std::string unicodeFileText(const UnicodeMessage& message);
// Reads a file's content. Lines missing at the end take their defaults as in
// the Latin-1 form; never fails.
UnicodeMessage readUnicodeMessage(const std::string& fileText);

// The entries of line 4 of a multi-part message on its way: one per part,
// -1 for a part not accepted yet. Empty when `message` carries no progress
// or its entries are not `partCount` references and dashes.
std::vector<int> partReferences(const UnicodeMessage& message, size_t partCount);
// Writes `references` (-1 for "-") into line 4.
void setPartReferences(UnicodeMessage& message, const std::vector<int>& references);

#endif  // TALVO_SPOOL_UNICODE_MESSAGE_FILE_H_
