#include "sms/user_data.h"

#include <cstdint>
#include <cstring>

namespace {

// Room for the 255 septets that a one-octet TP-UDL can count, and a zero byte.
constexpr size_t kMaxSeptetText = 256;

// Copies the zero-terminated `from` into `text`, cut to textSize - 1.
void copyCut(const char* from, char* text, size_t textSize) {
    size_t length = strnlen(from, textSize - 1);
    std::memcpy(text, from, length);
    text[length] = '\0';
}

// The septets that the header of 7-bit data takes: TP-UDHL + 1 octets and
// the fill bits up to the next septet boundary.
int headerSeptets(const HexReader& userData) {
    if (!userData.has(0, 1)) return 0;
    const int headerBits = (userData.octet(0) + 1) * 8;
    return (headerBits + 6) / 7;
}

void decodeSevenBit(const GsmCharset& charset, const UserDataFormat& format,
                    const HexReader& userData, char* text, size_t textSize) {
    char unpacked[kMaxSeptetText];
    const int skipped = format.hasHeader ? headerSeptets(userData) : 0;
    unpackSeptetsFrom(charset, userData, skipped, format.length, unpacked, sizeof(unpacked));
    copyCut(unpacked, text, textSize);
}

void decodeSixteenBit(const UserDataFormat& format, const HexReader& userData, char* text,
                      size_t textSize) {
    size_t position = 0;
    if (format.hasHeader && userData.has(position, 1)) {
        position += 2 * (static_cast<size_t>(userData.octet(position)) + 1);  // TP-UDHL too
    }
    size_t length = 0;
    while (userData.has(position, 2) && length + 1 < textSize) {
        int code = (userData.octet(position) << 8) | userData.octet(position + 2);
        char c = static_cast<char>(foldUcs2(code) & 0xFF);
        if (c == '\0') break;
        text[length++] = c;
        position += 4;  // two octets
    }
    text[length] = '\0';
}

}  // namespace

UserDataCoding userDataCodingOf(int dataCodingScheme) {
    return (dataCodingScheme & 0x0F) == 0 ? UserDataCoding::kSevenBit : UserDataCoding::kSixteenBit;
}

void decodeUserData(const GsmCharset& charset, const UserDataFormat& format,
                    const HexReader& userData, char* text, size_t textSize) {
    switch (format.coding) {
        case UserDataCoding::kSevenBit:
            decodeSevenBit(charset, format, userData, text, textSize);
            return;
        case UserDataCoding::kSixteenBit:
            decodeSixteenBit(format, userData, text, textSize);
            return;
    }
}

void unpackSeptets(const GsmCharset& charset, const HexReader& hex, int septetCount, char* out,
                   size_t outSize) {
    unpackSeptetsFrom(charset, hex, 0, septetCount, out, outSize);
}

void unpackSeptetsFrom(const GsmCharset& charset, const HexReader& hex, int firstSeptet,
                       int septetCount, char* out, size_t outSize) {
    if (outSize == 0) return;
    size_t length = 0;
    size_t position = 0;
    uint32_t bits = 0;
    int bitCount = 0;
    bool escaped = false;
    for (int taken = 0; taken < septetCount; ++taken) {
        if (bitCount < 7) {
            if (!hex.has(position, 1)) break;
            bits |= static_cast<uint32_t>(hex.octet(position)) << bitCount;
            bitCount += 8;
            position += 2;
        }
        int septet = static_cast<int>(bits & 0x7F);
        bits >>= 7;
        bitCount -= 7;
        if (taken < firstSeptet) continue;

        if (!escaped && septet == GsmCharset::kEscape) {
            escaped = true;
            continue;
        }
        unsigned char c = escaped ? charset.extToLatinAt(septet) : charset.gsmToLatinAt(septet);
        escaped = false;
        if (length + 1 < outSize) out[length++] = static_cast<char>(c);
    }
    out[length] = '\0';
}

int foldUcs2(int code) {
    switch (code) {
        case 0x010F:
            return 'd';
        case 0x0144:
            return 'n';
        case 0x0150:
            return 'O';
        case 0x0151:
            return 'o';
        case 0x0155:
            return 'r';
        case 0x0163:
            return 't';
        case 0x0165:
            return 't';
        case 0x0170:
            return 'U';
        case 0x0171:
            return 'u';
        case 0x017A:
            return 'z';
        default:
            return code;
    }
}
