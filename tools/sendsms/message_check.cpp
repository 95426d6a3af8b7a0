#include "tools/sendsms/message_check.h"

#include <cstdio>

namespace sendsms {

namespace {

// Decodes strict UTF-8 (no overlong forms, no surrogates, nothing above
// U+10FFFF). False when `in` is not valid UTF-8.
bool decodeUtf8(const std::string& in, std::u32string& out) {
    out.clear();
    size_t i = 0;
    while (i < in.size()) {
        unsigned char lead = static_cast<unsigned char>(in[i]);
        int extra;
        char32_t code;
        char32_t smallest;
        if (lead < 0x80) {
            extra = 0, code = lead, smallest = 0;
        } else if ((lead & 0xE0) == 0xC0) {
            extra = 1, code = lead & 0x1F, smallest = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            extra = 2, code = lead & 0x0F, smallest = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            extra = 3, code = lead & 0x07, smallest = 0x10000;
        } else {
            return false;
        }
        if (in.size() - i <= static_cast<size_t>(extra)) return false;  // cut short
        for (int k = 1; k <= extra; ++k) {
            unsigned char next = static_cast<unsigned char>(in[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            code = (code << 6) | (next & 0x3F);
        }
        if (code < smallest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            return false;
        }
        out.push_back(code);
        i += extra + 1;
    }
    return true;
}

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
