#include "tools/sendsms/message_check.h"

#include <cstdio>

#include "sms/utf8.h"

namespace sendsms {

namespace {

std::string codePointName(char32_t code) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "U+%04X", static_cast<unsigned>(code));
    return buffer;
}

}  // namespace

int checkNumber(const std::string& number, std::string& why) {
    size_t first = (!number.empty() && number[0] == '+') ? 1 : 0;
    size_t digits = number.size() - first;
    bool allDigits = digits > 0;
    for (size_t i = first; i < number.size() && allDigits; ++i) {
        allDigits = number[i] >= '0' && number[i] <= '9';
    }
    if (!allDigits) {
        why = "invalid number '" + number + "': give an optional + followed by digits";
        return -1;
    }
    if (digits > kMaxNumberDigits) {
        why = "invalid number '" + number + "': more than " + std::to_string(kMaxNumberDigits) +
              " digits";
        return -1;
    }
    return 0;
}

int prepareText(const std::string& given, std::string& out, std::string& why) {
    out.clear();
    std::u32string codes;
    if (decodeUtf8(given, codes)) {
        for (char32_t code : codes) {
            if (code > 0xFF) {
                why = "the text holds the character " + codePointName(code) +
                      ", which the gateway cannot send (only Latin-1 characters)";
                return -1;
            }
            out.push_back(static_cast<char>(code));
        }
    } else {
        out = given;
    }
    if (out.find('\n') != std::string::npos) {
        why = "the text holds a line feed; a message is one line";
        return -1;
    }
    if (out.find('\0') != std::string::npos) {
        why = "the text holds a zero byte";
        return -1;
    }
    if (out.size() > kMaxTextLength) {
        why = "the text has " + std::to_string(out.size()) + " characters; at most " +
              std::to_string(kMaxTextLength) + " fit in one message";
        return -1;
    }
    return 0;
}

std::string dropFinalLineEnd(const std::string& text) {
    size_t end = text.size();
    if (end > 0 && text[end - 1] == '\n') {
        --end;
        if (end > 0 && text[end - 1] == '\r') --end;
    }
    return text.substr(0, end);
}

}  // namespace sendsms
