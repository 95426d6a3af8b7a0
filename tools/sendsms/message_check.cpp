/*
 * Checks and reshapes what a client gives before it is queued. The number goes through the spool's
 * recipient rule. The text is screened byte by byte for control characters before any UTF-8
 * decoding, so a control byte is reported even in text that is also not valid UTF-8. Latin-1 mode
 * then decodes to code points, narrows each to one byte and counts the result; UTF-8 mode leaves
 * the text as it is and counts the parts planParts gives. Every refusal returns -1 with a one-line
 * reason in why.
 */
#include "tools/sendsms/message_check.h"

#include <cstdio>

#include "sms/text_parts.h"
#include "sms/utf8.h"

namespace sendsms {

namespace {

std::string codePointName(char32_t code) {
    char buffer[16];
    // At least four hex digits, more when needed: U+20AC, U+1F600.
    std::snprintf(buffer, sizeof buffer, "U+%04X", static_cast<unsigned>(code));
    return buffer;
}

bool isControlByte(unsigned char byte) { return byte < 0x20 || byte == 0x7F; }

// The reason for refusing the control character `byte`.
std::string controlCharacterReason(unsigned char byte) {
    // Line feed and zero byte get their own wording; any other code is named in hex, with a name
    // added for three, so 0x07 gives "the control character 0x07, which a message cannot carry".
    if (byte == '\n') return "the text holds a line feed; a message is one line";
    if (byte == '\0') return "the text holds a zero byte";
    char code[8];
    std::snprintf(code, sizeof code, "0x%02X", byte);
    const char* name = byte == '\r'   ? " (carriage return)"
                       : byte == '\t' ? " (tab)"
                       : byte == 0x1B ? " (escape)"
                                      : "";
    return std::string("the text holds the control character ") + code + name +
           ", which a message cannot carry";
}

}  // namespace

int checkNumber(const std::string& number, std::string& why) {
    std::string reason;
    if (checkRecipient(number.c_str(), &reason)) return 0;
    why = "invalid number '" + number + "': " + reason;
    return -1;
}

int prepareText(const std::string& given, std::string& out, std::string& why) {
    out.clear();
    for (char c : given) {
        if (isControlByte(static_cast<unsigned char>(c))) {
            why = controlCharacterReason(static_cast<unsigned char>(c));
            return -1;
        }
    }
    std::u32string codes;
    if (!decodeUtf8(given, codes)) {
        why = "the text is not valid UTF-8";
        return -1;
    }
    // Any code above 0xFF has no single Latin-1 byte; the first such character in the text is the
    // one named.
    for (char32_t code : codes) {
        if (code > 0xFF) {
            why = "the text holds the character " + codePointName(code) +
                  ", which the gateway cannot send (only Latin-1 characters)";
            return -1;
        }
        out.push_back(static_cast<char>(code));
    }
    // The limit counts Latin-1 bytes, one per character, so 160 two-byte UTF-8 umlauts become 160
    // bytes and pass.
    if (out.size() > kMaxTextLength) {
        why = "the text has " + std::to_string(out.size()) + " characters; at most " +
              std::to_string(kMaxTextLength) + " fit in one message";
        return -1;
    }
    return 0;
}

int checkUnicodeText(const std::string& text, int maxParts, std::string& why) {
    for (char c : text) {
        unsigned char byte = static_cast<unsigned char>(c);
        // Line feed and carriage return are let through here, unlike in prepareText.
        if (isControlByte(byte) && byte != '\n' && byte != '\r') {
            why = controlCharacterReason(byte);
            return -1;
        }
    }
    const PartPlan plan = planParts(text);
    if (!plan.validUtf8) {
        why = "the text is not valid UTF-8";
        return -1;
    }
    // Example: 161 'a' septets plan as 2 parts, so maxParts 1 refuses with "the text needs 2
    // parts, maxParts is 1".
    if (plan.parts.size() > static_cast<size_t>(maxParts)) {
        why = "the text needs " + std::to_string(plan.parts.size()) + " parts, maxParts is " +
              std::to_string(maxParts);
        return -1;
    }
    return 0;
}

std::string dropFinalLineEnd(const std::string& text) {
    size_t end = text.size();
    // A lone trailing carriage return is kept, and only one line feed goes: "hello\n\n" becomes
    // "hello\n".
    if (end > 0 && text[end - 1] == '\n') {
        --end;
        if (end > 0 && text[end - 1] == '\r') --end;
    }
    return text.substr(0, end);
}

}  // namespace sendsms
