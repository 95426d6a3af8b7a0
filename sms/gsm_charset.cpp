// GsmCharset: construction of the alphabet tables, the hex helpers and the
// way through to the encoder.
#include "sms/gsm_charset.h"

#include "sms/pdu_encoder.h"

namespace {

struct CodePair {
    unsigned char gsmCode;
    unsigned char latinByte;
};

// GSM default-alphabet codes whose Latin-1 byte is not the code itself. Each
// pair also gives the reverse entry of the Latin-1 table (for 0x80 to 0xFF
// the folds below replace it).
const CodePair kGsmPairs[] = {
    {0x00, 0x40}, {0x01, 0xA3}, {0x02, 0x24}, {0x03, 0xA5}, {0x04, 0xE8}, {0x05, 0xE9},
    {0x06, 0xFA}, {0x07, 0xEC}, {0x08, 0xF2}, {0x09, 0xC7}, {0x0B, 0xD8}, {0x0C, 0xF8},
    {0x0E, 0xC5}, {0x0F, 0xE5}, {0x10, 0xB6}, {0x11, 0x5F}, {0x12, 0xB6}, {0x13, 0xB6},
    {0x14, 0xB6}, {0x15, 0xB6}, {0x16, 0xB6}, {0x17, 0xB6}, {0x18, 0xB6}, {0x19, 0xB6},
    {0x1A, 0xB6}, {0x1C, 0xC6}, {0x1D, 0xE6}, {0x1E, 0xDF}, {0x1F, 0xC9}, {0x24, 0xA4},
    {0x40, 0xA1}, {0x5B, 0xC4}, {0x5C, 0xD6}, {0x5D, 0xD1}, {0x5E, 0xDC}, {0x5F, 0xA7},
    {0x60, 0xBF}, {0x7B, 0xE4}, {0x7C, 0xF6}, {0x7D, 0xF1}, {0x7E, 0xFC}, {0x7F, 0xE0},
};

// Codes after the escape septet whose Latin-1 byte is not the code itself:
// the eight ASCII characters that are read and sent as escape pairs ...
const CodePair kExtensionPairs[] = {
    {0x14, 0x5E}, {0x28, 0x7B}, {0x29, 0x7D}, {0x2F, 0x5C},
    {0x3C, 0x5B}, {0x3D, 0x7E}, {0x3E, 0x5D}, {0x40, 0x7C},
};
// ... and two that are only read: form feed, and the euro sign (0x65) as
// 0xA4, where ISO 8859-15 keeps it. Sent, both bytes take the basic table.
const CodePair kExtensionReadOnly[] = {
    {0x0A, 0x0C},
    {0x65, 0xA4},
};

// GSM code sent for each byte 0x80 to 0xFF. 0x80 to 0xAF follow the letters
// of code page 437 (the IBM PC character set), 0xB0 to 0xBF are spaces, and
// 0xC0 to 0xFF follow Latin-1; letters the GSM alphabet lacks fold onto the
// nearest one.
const unsigned char kUpperHalfFolds[128] = {
    0x09, 0x7E, 0x05, 0x7B, 0x7B, 0x7F, 0x0F, 0x09, 0x05, 0x05, 0x04, 0x07, 0x07, 0x07, 0x5B, 0x0E,
    0x45, 0x1D, 0x1C, 0x7C, 0x7C, 0x08, 0x7E, 0x06, 0x11, 0x5C, 0x5E, 0x7F, 0x01, 0x03, 0x11, 0x60,
    0x7F, 0x07, 0x08, 0x06, 0x7D, 0x5D, 0x22, 0x24, 0x60, 0x11, 0x11, 0x20, 0x20, 0x40, 0x3C, 0x3E,
    0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20,
    0x41, 0x41, 0x41, 0x41, 0x41, 0x0E, 0x1C, 0x09, 0x1F, 0x1F, 0x1F, 0x1F, 0x49, 0x49, 0x49, 0x49,
    0x44, 0x5D, 0x4F, 0x4F, 0x5C, 0x4F, 0x5C, 0x20, 0x30, 0x55, 0x55, 0x55, 0x5E, 0x59, 0x16, 0x1E,
    0x7F, 0x7F, 0x7F, 0x7B, 0x7B, 0x0F, 0x1D, 0x63, 0x04, 0x05, 0x05, 0x05, 0x07, 0x07, 0x07, 0x07,
    0x7C, 0x7D, 0x08, 0x08, 0x7C, 0x7C, 0x7C, 0x2F, 0x30, 0x06, 0x06, 0x7E, 0x7E, 0x79, 0x50, 0x79,
};

}  // namespace

GsmCharset::GsmCharset() {
    for (int i = 0; i < 256; ++i) {
        gsmToLatin[i] = static_cast<unsigned char>(i);
        extToLatin[i] = static_cast<unsigned char>(i);
        latinToGsm[i] = static_cast<unsigned char>(i);
        latinToExt[i] = kNotEscaped;
    }
    for (const CodePair& pair : kGsmPairs) setPair(pair.gsmCode, pair.latinByte);
    for (const CodePair& pair : kExtensionPairs) setExtPair(pair.gsmCode, pair.latinByte);
    for (const CodePair& pair : kExtensionReadOnly) setExtReadOnly(pair.gsmCode, pair.latinByte);
    for (int i = 0; i < 128; ++i) setOneWay(kUpperHalfFolds[i], 0x80 + i);
}

void GsmCharset::setPair(int gsmCode, int latinByte) {
    gsmToLatin[gsmCode & 0xFF] = static_cast<unsigned char>(latinByte);
    latinToGsm[latinByte & 0xFF] = static_cast<unsigned char>(gsmCode);
}

void GsmCharset::setOneWay(int gsmCode, int latinByte) {
    latinToGsm[latinByte & 0xFF] = static_cast<unsigned char>(gsmCode);
}

void GsmCharset::setExtPair(int extCode, int latinByte) {
    extToLatin[extCode & 0xFF] = static_cast<unsigned char>(latinByte);
    latinToExt[latinByte & 0xFF] = static_cast<signed char>(extCode & 0x7F);
}

void GsmCharset::setExtReadOnly(int extCode, int latinByte) {
    extToLatin[extCode & 0xFF] = static_cast<unsigned char>(latinByte);
}

int GsmCharset::hexValue(char c) {
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return c - '0';
}

char GsmCharset::hexDigit(int value) {
    static const char kDigits[] = "0123456789ABCDEF";
    return kDigits[value & 0x0F];
}

bool GsmCharset::appendHexByte(int value, char* text, size_t textSize, size_t& position) {
    if (textSize < 3 || position > textSize - 3) return false;
    text[position] = hexDigit((value >> 4) & 0x0F);
    text[position + 1] = hexDigit(value & 0x0F);
    position += 2;
    text[position] = '\0';
    return true;
}

bool GsmCharset::swapSemiOctets(const char* text, char* out, size_t outSize) {
    if (outSize == 0) return false;
    // Reads both characters of a pair before writing, so `out` may be `text`.
    size_t i = 0;
    while (text[i] != '\0' && text[i + 1] != '\0') {
        if (i + 2 >= outSize) {
            out[i] = '\0';
            return false;
        }
        char first = text[i];
        char second = text[i + 1];
        out[i] = second;
        out[i + 1] = first;
        i += 2;
    }
    if (text[i] != '\0') {
        if (i + 1 >= outSize) {
            out[i] = '\0';
            return false;
        }
        out[i] = text[i];
        ++i;
    }
    out[i] = '\0';
    return true;
}

char* GsmCharset::encodeSubmit(const char* serviceCenter, const char* destination, const char* text,
                               int statusReport, int& tpduLength, char* pdu, size_t pduSize) const {
    return ::encodeSubmit(*this, serviceCenter, destination, text, statusReport, tpduLength, pdu,
                          pduSize);
}
