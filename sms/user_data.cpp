/*
 * Reads user data into single-byte text. latin1TextOf fills a UserDataFormat from the ReceivedPdu,
 * and decodeUserData then sends 7-bit data to unpackSeptetsFrom and everything else to a 16-bit
 * reader that keeps the low byte of foldUcs2. When TP-UDHI is set, both readers skip TP-UDHL + 1
 * octets, the 7-bit path rounded up to whole septets. Both stop at the end of the octets and
 * within the caller's buffer.
 */
#include "sms/user_data.h"

#include <cstdint>
#include <cstring>

namespace {

// Room for the 255 septets that a one-octet TP-UDL can count, and a zero byte.
constexpr size_t kMaxSeptetText = 256;

// Copies the zero-terminated `from` into `text`, cut to textSize - 1.
void copyCut(const char* from, char* text, size_t textSize) {
    // textSize must be at least 1: strnlen bounds the scan, so text[length] stays inside the
    // buffer.
    size_t length = strnlen(from, textSize - 1);
    std::memcpy(text, from, length);
    text[length] = '\0';
}

// The septets that the header of 7-bit data takes: TP-UDHL + 1 octets and
// the fill bits up to the next septet boundary.
int headerSeptets(const std::vector<unsigned char>& userData) {
    if (userData.empty()) return 0;
    // Example: TP-UDHL 5 gives 6 octets, 48 bits, and (48 + 6) / 7 = 7 septets.
    const int headerBits = (userData[0] + 1) * 8;
    return (headerBits + 6) / 7;
}

void decodeSevenBit(const GsmCharset& charset, const UserDataFormat& format,
                    const std::vector<unsigned char>& userData, char* text, size_t textSize) {
    // Holds up to 255 characters whatever textSize is; copyCut then shortens them to textSize - 1.
    char unpacked[kMaxSeptetText];
    const int skipped = format.hasHeader ? headerSeptets(userData) : 0;
    // TP-UDL counts the header septets too, so it is passed as the total, and the first `skipped`
    // septets are consumed without output.
    unpackSeptetsFrom(charset, userData, skipped, format.length, unpacked, sizeof(unpacked));
    copyCut(unpacked, text, textSize);
}

void decodeSixteenBit(const UserDataFormat& format, const std::vector<unsigned char>& userData,
                      char* text, size_t textSize) {
    size_t position = 0;
    if (format.hasHeader && !userData.empty()) {
        position += static_cast<size_t>(userData[0]) + 1;  // TP-UDHL too
    }
    size_t length = 0;
    // TP-UDL is not used here. Units are read while two octets remain and one byte is left for the
    // terminator; a header longer than the octets simply reads nothing.
    while (position + 2 <= userData.size() && length + 1 < textSize) {
        int code = (userData[position] << 8) | userData[position + 1];
        // Only the low byte survives: U+0416 gives 0x16, and U+0100 gives 0, which ends the text
        // at the check below.
        char c = static_cast<char>(foldUcs2(code) & 0xFF);
        if (c == '\0') break;
        text[length++] = c;
        position += 2;
    }
    text[length] = '\0';
}

}  // namespace

UserDataCoding userDataCodingOf(int dataCodingScheme) {
    // Only the low nibble matters: 00 and F0 read as 7-bit, while 04, 08 and F4 read as 16-bit.
    return (dataCodingScheme & 0x0F) == 0 ? UserDataCoding::kSevenBit : UserDataCoding::kSixteenBit;
}

std::string latin1TextOf(const GsmCharset& charset, const ReceivedPdu& pdu) {
    UserDataFormat format;
    format.coding = userDataCodingOf(pdu.dataCoding);
    format.hasHeader = pdu.headerFlag != 0;
    format.length = pdu.userDataLength;
    // Room for kLatin1TextLength characters plus the terminator that decodeUserData writes.
    char text[kLatin1TextLength + 1];
    decodeUserData(charset, format, pdu.userData, text, sizeof text);
    return text;
}

void decodeUserData(const GsmCharset& charset, const UserDataFormat& format,
                    const std::vector<unsigned char>& userData, char* text, size_t textSize) {
    switch (format.coding) {
        case UserDataCoding::kSevenBit:
            decodeSevenBit(charset, format, userData, text, textSize);
            return;
        case UserDataCoding::kSixteenBit:
            decodeSixteenBit(format, userData, text, textSize);
            return;
    }
}

void unpackSeptets(const GsmCharset& charset, const std::vector<unsigned char>& octets,
                   int septetCount, char* out, size_t outSize) {
    unpackSeptetsFrom(charset, octets, 0, septetCount, out, outSize);
}

void unpackSeptetsFrom(const GsmCharset& charset, const std::vector<unsigned char>& octets,
                       int firstSeptet, int septetCount, char* out, size_t outSize) {
    // With outSize 0 there is no room even for the terminator, so nothing is written.
    if (outSize == 0) return;
    size_t length = 0;
    size_t position = 0;
    uint32_t bits = 0;
    int bitCount = 0;
    bool escaped = false;
    for (int taken = 0; taken < septetCount; ++taken) {
        // Whenever fewer than 7 bits are buffered, the next octet is shifted in above them, so at
        // most 14 bits are ever held. Running out of octets ends the text before septetCount is
        // reached.
        if (bitCount < 7) {
            if (position == octets.size()) break;
            bits |= static_cast<uint32_t>(octets[position]) << bitCount;
            bitCount += 8;
            ++position;
        }
        int septet = static_cast<int>(bits & 0x7F);
        bits >>= 7;
        bitCount -= 7;
        // Skipped septets still consume their bits and count toward septetCount, and they never
        // set the escape flag.
        if (taken < firstSeptet) continue;

        if (!escaped && septet == GsmCharset::kEscape) {
            escaped = true;
            continue;
        }
        unsigned char c = escaped ? charset.extToLatinAt(septet) : charset.gsmToLatinAt(septet);
        escaped = false;
        // Once the buffer is full the loop keeps unpacking but writes nothing, so the output is
        // cut short without overrunning.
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
