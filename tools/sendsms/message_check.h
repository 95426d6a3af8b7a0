// Checks on what a client hands to talvo-sendsms before anything touches the
// spool: the recipient number and the message text.
//
// The gateway keeps message text as single-byte (Latin-1) characters, one line
// of a message file. Text that arrives as UTF-8 is converted to Latin-1 here,
// so that a limit of 160 characters means 160 characters on the phone.
#ifndef TALVO_TOOLS_SENDSMS_MESSAGE_CHECK_H_
#define TALVO_TOOLS_SENDSMS_MESSAGE_CHECK_H_

#include <string>

#include "spool/message_file.h"

namespace sendsms {

// Longest text a message file carries and the phone is given.
constexpr size_t kMaxTextLength = kMaxMessageTextLength;
// Most digits an address field of a PDU holds.
constexpr size_t kMaxNumberDigits = kMaxRecipientDigits;

// 0 when `number` is an optional "+" followed by 1 to kMaxNumberDigits
// digits; otherwise -1 with a one-line reason in `why`.
int checkNumber(const std::string& number, std::string& why);

// Turns the text given by the client into the text of the message file.
// Valid UTF-8 holding only characters up to U+00FF becomes Latin-1; any other
// byte sequence is taken as Latin-1 already. Refuses (-1 and a reason in
// `why`) a text that holds a line feed or a zero byte, a UTF-8 character
// beyond Latin-1, or more than kMaxTextLength characters. 0 and the file text
// in `out` otherwise.
int prepareText(const std::string& given, std::string& out, std::string& why);

// Removes one line end ("\n" or "\r\n") from the end of text read from
// standard input, as `echo` and editors leave one there.
std::string dropFinalLineEnd(const std::string& text);

}  // namespace sendsms

#endif  // TALVO_TOOLS_SENDSMS_MESSAGE_CHECK_H_
