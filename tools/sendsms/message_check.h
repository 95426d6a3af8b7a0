// Checks on what a client hands to talvo-sendsms before anything touches the
// spool: the recipient number and the message text.
//
// In Latin-1 mode the gateway keeps message text as single-byte characters,
// one line of a message file. The text is taken as UTF-8 and converted to
// Latin-1 here, so that a limit of 160 characters means 160 characters on the
// phone. In UTF-8 mode the text stays UTF-8 and may take several parts; it is
// counted by the plan the daemon sends it by (sms/text_parts.h).
#ifndef TALVO_TOOLS_SENDSMS_MESSAGE_CHECK_H_
#define TALVO_TOOLS_SENDSMS_MESSAGE_CHECK_H_

#include <string>

#include "spool/message_file.h"

namespace sendsms {

// Longest text a message file carries and the phone is given.
constexpr size_t kMaxTextLength = kMaxMessageTextLength;
// Most digits an address field of a PDU holds.
constexpr size_t kMaxNumberDigits = kMaxRecipientDigits;

// 0 when `number` meets the spool's recipient rule (checkRecipient: an
// optional "+" followed by 1 to kMaxNumberDigits digits, spaces and dashes
// ignored); otherwise -1 with "invalid number '<number>': <reason>" in `why`.
int checkNumber(const std::string& number, std::string& why);

// Turns the text given by the client into the text of the message file.
// Refuses (-1 and a one-line reason in `why`) a text that holds a control
// character (a byte below 0x20, among them the line feed and the zero byte,
// or 0x7F), that is not valid UTF-8, that holds a character beyond Latin-1
// (U+00FF), or that has more than kMaxTextLength characters. Otherwise 0
// and the text in Latin-1 in `out`.
int prepareText(const std::string& given, std::string& out, std::string& why);

// The UTF-8 mode's check of the text given by the client, which goes into
// the message file as it is. Refuses (-1 and a one-line reason in `why`) a
// text that holds a control character other than a line feed or carriage
// return (a byte below 0x20, among them the zero byte, or 0x7F), that is not
// valid UTF-8, or that needs more than `maxParts` parts. Otherwise 0.
int checkUnicodeText(const std::string& text, int maxParts, std::string& why);

// Removes one line end ("\n" or "\r\n") from the end of text read from
// standard input, as `echo` and editors leave one there.
std::string dropFinalLineEnd(const std::string& text);

}  // namespace sendsms

#endif  // TALVO_TOOLS_SENDSMS_MESSAGE_CHECK_H_
