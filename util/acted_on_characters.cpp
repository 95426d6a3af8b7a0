/*
 * Decides which code points a terminal or line splitter acts on, decodes one well-formed UTF-8
 * sequence at a time, and builds the event log's view of a text. visibleInLog walks the text:
 * ASCII bytes go through a control check, and well-formed multibyte sequences through
 * utf8CharacterAt and isActedOnCharacter. Other bytes go through a C1 range check.
 */
#include "util/acted_on_characters.h"

#include <cstdio>

bool isActedOnCharacter(char32_t code) {
    // The tab is tested first because the C0 range on the next line would otherwise take it.
    if (code == U'\t') return false;
    if (code < 0x20 || (code >= 0x7F && code <= 0x9F)) return true;
    if (code == 0x2028 || code == 0x2029) return true;
    return code == 0x061C || code == 0x200E || code == 0x200F ||
           (code >= 0x202A && code <= 0x202E) || (code >= 0x2066 && code <= 0x2069);
}

Utf8Character utf8CharacterAt(const std::string& text, size_t at) {
    Utf8Character none;
    if (at >= text.size()) return none;
    const unsigned char lead = static_cast<unsigned char>(text[at]);
    // Leads 0x80 to 0xC1 fall to the final else: they are continuation bytes or leads of overlong
    // two-byte forms, as are 0xF5 and up past U+10FFFF.
    if (lead < 0x80) return {lead, 1};
    size_t length;
    char32_t code;
    char32_t smallest;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1F;
        smallest = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0F;
        smallest = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07;
        smallest = 0x10000;
    } else {
        return none;
    }
    // A sequence cut short by the end of the text is refused before any byte past the end is read.
    if (text.size() - at < length) return none;
    for (size_t i = 1; i < length; ++i) {
        const unsigned char next = static_cast<unsigned char>(text[at + i]);
        if ((next & 0xC0) != 0x80) return none;
        // For E2 80 AE: the lead gives 0x2, then (0x2 << 6) | 0x00 = 0x80, then (0x80 << 6) | 0x2E
        // = 0x202E.
        code = (code << 6) | (next & 0x3F);
    }
    // Overlong forms decode below their length's smallest value (E0 80 8A gives 0x0A, under
    // 0x800). F4 90 80 80 decodes past 0x10FFFF, and ED A0 80 to a surrogate.
    if (code < smallest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return none;
    return {code, length};
}

std::string codePointEscape(char32_t code) {
    char text[8];
    std::snprintf(text, sizeof text, "\\u%04X", static_cast<unsigned>(code & 0xFFFF));
    return text;
}

namespace {

// "\x" and two upper-case hex digits of `byte`.
std::string byteEscape(unsigned char byte) {
    char text[8];
    std::snprintf(text, sizeof text, "\\x%02X", byte);
    return text;
}

}  // namespace

std::string visibleInLog(const std::string& text, LineFeeds lineFeeds) {
    std::string shown;
    shown.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        const unsigned char byte = static_cast<unsigned char>(text[at]);
        if (byte < 0x80) {
            if (byte == '\n' && lineFeeds == LineFeeds::kKept) {
                shown += '\n';
            } else if (byte < 0x20 || byte == 0x7F) {
                shown += byteEscape(byte);
            } else {
                shown += static_cast<char>(byte);
            }
            ++at;
            continue;
        }
        const Utf8Character character = utf8CharacterAt(text, at);
        if (character.length == 0) {
            // A byte that starts no well-formed sequence is taken as Latin-1. 0x85 or 0x9B, C1
            // controls there, are escaped, while a letter such as 0xE9 is kept.
            if (byte <= 0x9F) {
                shown += byteEscape(byte);
            } else {
                shown += static_cast<char>(byte);
            }
            ++at;
            continue;
        }
        if (isActedOnCharacter(character.code)) {
            shown += codePointEscape(character.code);
        } else {
            shown.append(text, at, character.length);
        }
        at += character.length;
    }
    return shown;
}
