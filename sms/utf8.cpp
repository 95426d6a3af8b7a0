/*
 * Converts between UTF-8 bytes and code points. decodeUtf8 walks the text one sequence at a time:
 * readLead gives the length and payload bits of the lead byte, and each continuation byte adds six
 * bits. The result is checked against the smallest code point of that length and the scalar range.
 * The first fault ends the walk and empties the output.
 */
#include "sms/utf8.h"

namespace {

// How a lead byte starts a sequence: the continuation bytes after it, the
// value bits it carries and the smallest code point that needs its length.
struct Lead {
    int continuations;
    char32_t bits;
    char32_t smallest;
};

bool readLead(unsigned char byte, Lead& lead) {
    if (byte < 0x80) {
        lead = {0, byte, 0};
    } else if ((byte & 0xE0) == 0xC0) {
        // C0 and C1 pass here but are refused later as overlong: C0 AF builds 0x2F, which is below
        // the smallest value 0x80.
        lead = {1, static_cast<char32_t>(byte & 0x1F), 0x80};
    } else if ((byte & 0xF0) == 0xE0) {
        lead = {2, static_cast<char32_t>(byte & 0x0F), 0x800};
    } else if ((byte & 0xF8) == 0xF0) {
        // F5 to F7 pass here but build values of 0x140000 or more, which isScalarValue refuses.
        lead = {3, static_cast<char32_t>(byte & 0x07), 0x10000};
    } else {
        return false;  // a continuation byte, or F8 to FF
    }
    return true;
}

bool isScalarValue(char32_t code) {
    return code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF);
}

}  // namespace

bool decodeUtf8(const std::string& text, std::u32string& codes) {
    codes.clear();
    size_t i = 0;
    while (i < text.size()) {
        Lead lead;
        if (!readLead(static_cast<unsigned char>(text[i]), lead)) break;
        size_t end = i + 1 + static_cast<size_t>(lead.continuations);
        if (end > text.size()) break;
        char32_t code = lead.bits;
        bool continued = true;
        for (size_t k = i + 1; k < end && continued; ++k) {
            unsigned char next = static_cast<unsigned char>(text[k]);
            continued = (next & 0xC0) == 0x80;
            // E2 89 A2 builds 0x2, then 0x89, then 0x2262.
            code = (code << 6) | (next & 0x3F);
        }
        if (!continued || code < lead.smallest || !isScalarValue(code)) break;
        codes.push_back(code);
        i = end;
    }
    // A break leaves i at the start of the bad sequence, below text.size(), so only a full walk
    // returns true.
    if (i == text.size()) return true;
    codes.clear();
    return false;
}

void appendUtf8(char32_t code, std::string& text) {
    if (!isScalarValue(code)) code = 0xFFFD;
    if (code < 0x80) {
        text += static_cast<char>(code);
    } else if (code < 0x800) {
        text += static_cast<char>(0xC0 | (code >> 6));
        text += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        text += static_cast<char>(0xE0 | (code >> 12));
        text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        text += static_cast<char>(0xF0 | (code >> 18));
        text += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (code & 0x3F));
    }
}
