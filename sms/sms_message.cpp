#include "sms/sms_message.h"

#include <cstring>

namespace {

// Appends text to a zero-terminated buffer of `size` bytes without ever
// writing past it; whatever does not fit is dropped.
class BoundedText {
  public:
    BoundedText(char* buffer, size_t size) : buffer_(buffer), size_(size), length_(0) {
        if (size_ > 0) buffer_[0] = '\0';
    }

    void append(const char* text, size_t textLength) {
        if (size_ == 0) return;
        size_t room = size_ - 1 - length_;
        size_t count = textLength < room ? textLength : room;
        std::memcpy(buffer_ + length_, text, count);
        length_ += count;
        buffer_[length_] = '\0';
    }

    // A character field: at most fieldSize - 1 characters, up to its zero
    // byte, each line break in it (CR, LF or CR LF) written as one space.
    void appendField(const char* field, size_t fieldSize) {
        const char* end = field + strnlen(field, fieldSize - 1);
        const char* run = field;
        while (run != end) {
            const char* lineBreak = run;
            while (lineBreak != end && *lineBreak != '\r' && *lineBreak != '\n') ++lineBreak;
            append(run, static_cast<size_t>(lineBreak - run));
            if (lineBreak == end) break;
            append(" ", 1);
            bool crLf = lineBreak[0] == '\r' && lineBreak + 1 != end && lineBreak[1] == '\n';
            run = lineBreak + (crLf ? 2 : 1);
        }
        append("\n", 1);
    }

    void appendInteger(int32_t value) {
        char digits[kDecimalTextSize];
        decimalText(value, digits);
        append(digits, std::strlen(digits));
        append("\n", 1);
    }

  private:
    char* buffer_;
    size_t size_;
    size_t length_;
};

}  // namespace

void SmsMessage::clear() {
    sender[0] = '\0';
    recipient[0] = '\0';
    text[0] = '\0';
    reference = -1;
    userDataHeader = 0;
    timeStamp[0] = '\0';
    triesLeft = 6;
    pduType = 0;
    status = 0;
}

char* SmsMessage::toText(char* out, size_t outSize) const {
    BoundedText form(out, outSize);
    form.appendField(sender, sizeof(sender));
    form.appendField(recipient, sizeof(recipient));
    form.appendField(text, sizeof(text));
    form.appendInteger(reference);
    form.appendField(timeStamp, sizeof(timeStamp));
    form.appendInteger(triesLeft);
    form.appendInteger(pduType);
    form.appendInteger(status);
    form.appendInteger(userDataHeader);
    return out;
}
