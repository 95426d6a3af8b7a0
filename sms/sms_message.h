// SmsMessage: the fixed-size record that carries one short message through
// the gateway, and its nine-line text form, which is the format of every
// message file in the spool folders:
//
//   sender, recipient, text, reference, timeStamp, triesLeft, pduType,
//   status, userDataHeader
//
// each on its own line ended by "\n", integers in signed decimal. A line
// break inside a character field (CR, LF or CR LF) is written as one space,
// so a text received over several lines, or one that imitates the later
// lines, cannot add lines to the form: it always has nine.
#ifndef TALVO_SMS_SMS_MESSAGE_H_
#define TALVO_SMS_SMS_MESSAGE_H_

#include <cstddef>
#include <cstdint>
#include <iosfwd>

#include "sms/decimal_text.h"

struct SmsMessage {
    static constexpr int kNumberSize = 40;     // sender, recipient: 39 characters
    static constexpr int kTextSize = 161;      // text: 160 characters
    static constexpr int kTimeStampSize = 40;  // timeStamp: 39 characters
    // The longest nine-line text form (341 characters) and its zero byte.
    static constexpr int kTextFormSize = 342;

    char sender[kNumberSize];
    char recipient[kNumberSize];
    char text[kTextSize];
    int32_t reference;
    int32_t userDataHeader;
    char timeStamp[kTimeStampSize];
    int32_t triesLeft;
    int32_t pduType;
    int32_t status;

    SmsMessage() { clear(); }

    // Empty texts, reference -1, triesLeft 6, every other integer 0.
    void clear();

    // Writes the nine-line text form into `out` (always zero-terminated,
    // never more than `outSize` bytes) and returns `out`. A buffer of
    // kTextFormSize bytes always holds the whole form; a smaller one gets the
    // form cut at its end. The record keeps its line breaks; only the form
    // has them as spaces.
    char* toText(char* out, size_t outSize) const;

    // Fills every field from a message file. Lines missing at the end of the
    // file take their defaults; an over-long line is cut (see the source for
    // the exact rules). Never fails and never writes past a field.
    void readFrom(std::istream& in);
};

#endif  // TALVO_SMS_SMS_MESSAGE_H_
