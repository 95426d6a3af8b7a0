#include "spool/message_file.h"

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isIgnoredInNumber(char c) { return c == ' ' || c == '-'; }

bool refuse(std::string* why, const std::string& reason) {
    if (why != nullptr) *why = reason;
    return false;
}

}  // namespace

bool isAcceptableMessageFileSize(off_t size) { return size >= 0 && size <= kMaxMessageFileBytes; }

bool checkRecipient(const char* number, std::string* why) {
    const char* formHint = "give an optional + followed by digits";
    const char* p = number[0] == '+' ? number + 1 : number;
    size_t digits = 0;
    for (; *p != '\0'; ++p) {
        if (isDigit(*p)) {
            ++digits;
        } else if (!isIgnoredInNumber(*p)) {
            return refuse(why, formHint);
        }
    }
    if (digits == 0) return refuse(why, formHint);
    if (digits > kMaxRecipientDigits) {
        return refuse(why, "more than " + std::to_string(kMaxRecipientDigits) + " digits");
    }
    if (static_cast<size_t>(p - number) > kMaxRecipientLength) {
        return refuse(why, "more than " + std::to_string(kMaxRecipientLength) + " characters");
    }
    return true;
}
