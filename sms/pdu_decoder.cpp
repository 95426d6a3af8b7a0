// GsmCharset::decodePdu and its parts: SMS-DELIVER and SMS-STATUS-REPORT
// PDUs as the phone prints them, service-centre information first.
//
// Every field is checked against the end of the text before it is read, and
// every output is written only once the whole PDU has been found usable.
#include <cstdint>
#include <cstring>

#include "sms/gsm_charset.h"

namespace {

constexpr int kEscape = 0x1B;
constexpr size_t kMinPduLength = 16;
constexpr size_t kShortestDeliver = 23;
constexpr size_t kTimeStampOctets = 7;
constexpr int kMessageTypeDeliver = 0x00;
constexpr int kHeaderIndicator = 0x40;
constexpr int kKindDeliver = 1;
constexpr int kKindStatusReport = 2;
// The first seven characters of 7-bit data with a header are the room that
// a six-octet header and its fill bit take.
constexpr size_t kSevenBitHeaderCharacters = 7;
// Decoded 7-bit text before the header room is dropped and the text cut to
// fit: a one-octet TP-UDL counts at most 255 septets.
constexpr size_t kMaxUnpackedSize = 256;

// Reads the PDU text as octets, never past its end.
class HexReader {
public:
    HexReader(const char* text, size_t length) : text_(text), length_(length) {}

    size_t length() const { return length_; }
    bool has(size_t position, size_t octets) const {
        return position <= length_ && octets * 2 <= length_ - position;
    }
    // The octet at `position` (the caller has checked it with has()). Only
    // the last character of the text is not known to be hex; masking keeps
    // every octet within 0..255 whatever it holds.
    int octet(size_t position) const {
        unsigned high = static_cast<unsigned>(GsmCharset::hexValue(text_[position]));
        unsigned low = static_cast<unsigned>(GsmCharset::hexValue(text_[position + 1]));
        return static_cast<int>((high * 16u + low) & 0xFFu);
    }
    const char* at(size_t position) const { return text_ + position; }

private:
    const char* text_;
    size_t length_;
};

// Character count of the address digits of an address of `digits` digits.
size_t addressCharacters(int digits) { return static_cast<size_t>(digits + digits % 2); }

// "+" and the first `digits` characters of the semi-octet digits at
// `position`, exchanged pair by pair. The caller checked that the digits are
// in the text and that `digits` is at most the longest address.
void formatNumber(const HexReader& pdu, size_t position, int digits, char* out) {
    char swapped[GsmCharset::kMaxAddressDigits + 2];
    size_t characters = addressCharacters(digits);
    for (size_t i = 0; i < characters; i += 2) {
        swapped[i] = *pdu.at(position + i + 1);
        swapped[i + 1] = *pdu.at(position + i);
    }
    out[0] = '+';
    std::memcpy(out + 1, swapped, static_cast<size_t>(digits));
    out[1 + digits] = '\0';
}

// "20YY-MM-DD hh:mm:ss" from the first six of the seven time-stamp octets at
// `position`, each octet's two characters exchanged and copied as they are.
void formatTimeStamp(const HexReader& pdu, size_t position, char* out) {
    static const char kSeparators[] = "-- ::";
    char* p = out;
    *p++ = '2';
    *p++ = '0';
    for (size_t field = 0; field < 6; ++field) {
        const char* octet = pdu.at(position + 2 * field);
        *p++ = octet[1];
        *p++ = octet[0];
        if (field < 5) *p++ = kSeparators[field];
    }
    *p = '\0';
}

// Copies text into a buffer of `size` bytes, cut to fit and zero-terminated.
void copyCut(const char* text, char* out, size_t size) {
    size_t length = strnlen(text, size - 1);
    std::memcpy(out, text, length);
    out[length] = '\0';
}

}  // namespace

bool GsmCharset::isHexPdu(const char* text) {
    size_t length = std::strlen(text);
    if (length < kMinPduLength) return false;
    for (size_t i = 0; i + 1 < length; ++i) {
        char c = text[i];
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
    }
    return true;
}

int GsmCharset::foldUcs2(int code) {
    switch (code) {
        case 0x010F: return 'd';
        case 0x0144: return 'n';
        case 0x0150: return 'O';
        case 0x0151: return 'o';
        case 0x0155: return 'r';
        case 0x0163: return 't';
        case 0x0165: return 't';
        case 0x0170: return 'U';
        case 0x0171: return 'u';
        case 0x017A: return 'z';
        default: return code;
    }
}

void GsmCharset::unpackSeptets(const char* hex, int septetCount, char* out,
                               size_t outSize) const {
    if (outSize == 0) return;
    HexReader octets(hex, std::strlen(hex));
    size_t length = 0;
    size_t position = 0;
    uint32_t bits = 0;
    int bitCount = 0;
    bool escaped = false;
    for (int taken = 0; taken < septetCount; ++taken) {
        if (bitCount < 7) {
            if (!octets.has(position, 1)) break;
            bits |= static_cast<uint32_t>(octets.octet(position)) << bitCount;
            bitCount += 8;
            position += 2;
        }
        int septet = static_cast<int>(bits & 0x7F);
        bits >>= 7;
        bitCount -= 7;

        if (!escaped && septet == kEscape) {
            escaped = true;
            continue;
        }
        unsigned char c = escaped ? extToLatin[septet] : gsmToLatin[septet];
        escaped = false;
        if (length + 1 < outSize) out[length++] = static_cast<char>(c);
    }
    out[length] = '\0';
}

int GsmCharset::decodePdu(const char* pduText, char* number, char* messageText, int& reference,
                          char* firstTimeStamp, char* secondTimeStamp, int& status, int& kind,
                          int& headerFlag) const {
    reference = 0;
    status = 0;
    kind = 0;
    headerFlag = 0;
    if (!isHexPdu(pduText)) return kNothingUsable;
    const HexReader pdu(pduText, std::strlen(pduText));

    // Only the low hex digit of the service-centre length counts.
    size_t position = 2 + 2 * static_cast<size_t>(hexValue(pduText[1]));
    if (!pdu.has(position, 1)) return kNothingUsable;
    int firstOctet = pdu.octet(position);
    position += 2;
    headerFlag = (firstOctet & kHeaderIndicator) != 0 ? 1 : 0;

    char numberText[kNumberSize];
    char scts[kTimeStampSize];

    if ((firstOctet & 0x03) == kMessageTypeDeliver && pdu.length() >= kShortestDeliver) {
        kind = kKindDeliver;
        if (!pdu.has(position, 2)) return kNothingUsable;
        int digits = pdu.octet(position);
        position += 4;  // address length and type of address
        size_t digitCharacters = addressCharacters(digits);
        if (digits > kMaxAddressDigits) return kNothingUsable;
        if (pdu.length() < digitCharacters + kShortestDeliver) return kNothingUsable;
        // Address digits, TP-PID, TP-DCS, TP-SCTS and TP-UDL.
        if (!pdu.has(position, digitCharacters / 2 + 2 + kTimeStampOctets + 1)) {
            return kNothingUsable;
        }
        formatNumber(pdu, position, digits, numberText);
        position += digitCharacters + 2;  // digits and TP-PID
        bool sevenBit = (pdu.octet(position) & 0x0F) == 0;
        position += 2;
        formatTimeStamp(pdu, position, scts);
        position += 2 * kTimeStampOctets;
        int userDataLength = pdu.octet(position);
        position += 2;

        char unpacked[kMaxUnpackedSize];
        const char* decoded = unpacked;
        if (sevenBit) {
            unpackSeptets(pdu.at(position), userDataLength, unpacked, sizeof(unpacked));
            if (headerFlag) {
                size_t length = std::strlen(unpacked);
                decoded = length > kSevenBitHeaderCharacters
                              ? unpacked + kSevenBitHeaderCharacters
                              : unpacked + length;
            }
        } else {
            if (headerFlag && pdu.has(position, 1)) {
                position += 2 * (static_cast<size_t>(pdu.octet(position)) + 1);
            }
            size_t length = 0;
            while (position <= pdu.length() && pdu.length() - position >= 4 &&
                   length + 1 < kTextSize) {
                int code = (pdu.octet(position) << 8) | pdu.octet(position + 2);
                unpacked[length++] = static_cast<char>(foldUcs2(code) & 0xFF);
                position += 4;
            }
            unpacked[length] = '\0';
        }

        std::memcpy(number, numberText, kNumberSize);
        copyCut(decoded, messageText, kTextSize);
        std::memcpy(firstTimeStamp, scts, kTimeStampSize);
        secondTimeStamp[0] = '\0';
        return kReceivedMessage;
    }

    kind = kKindStatusReport;
    if (!pdu.has(position, 3)) return kNothingUsable;
    int messageReference = pdu.octet(position);
    int digits = pdu.octet(position + 2);
    position += 6;  // TP-MR, address length and type of address
    if (static_cast<size_t>(digits) + 33 > pdu.length()) return kNothingUsable;
    if (digits > kMaxAddressDigits) return kNothingUsable;
    size_t digitCharacters = addressCharacters(digits);
    // Address digits, TP-SCTS, TP-DT and TP-ST.
    if (!pdu.has(position, digitCharacters / 2 + 2 * kTimeStampOctets + 1)) {
        return kNothingUsable;
    }
    formatNumber(pdu, position, digits, numberText);
    position += digitCharacters;
    formatTimeStamp(pdu, position, scts);
    position += 2 * kTimeStampOctets;
    size_t dischargeTime = position;
    position += 2 * kTimeStampOctets;
    status = pdu.octet(position);

    std::memcpy(number, numberText, kNumberSize);
    reference = messageReference;
    std::memcpy(firstTimeStamp, scts, kTimeStampSize);
    if (pdu.octet(dischargeTime) == 0x00) {
        secondTimeStamp[0] = '\0';
        return kReportNotYetReceived;
    }
    formatTimeStamp(pdu, dischargeTime, secondTimeStamp);
    return kStatusReport;
}
