/*
 * Turns a parsed ReceivedPdu into UTF-8 text. unicodeDeliverOf first cuts the user data to the
 * octets TP-UDL announces. It then works out how many leading octets the user-data header takes,
 * and hands the rest to the GSM 7-bit, UCS-2 or hex reader that TP-DCS selects. When the header
 * could not be parsed, its first octet still gives the skip if it fits; otherwise every announced
 * octet comes out as hex. The 7-bit and UCS-2 readers add characters through appendCharacter, so
 * U+0000 never reaches their text.
 */
#include "sms/unicode_deliver.h"

#include <cstddef>
#include <vector>

#include "sms/gsm_alphabet.h"
#include "sms/gsm_charset.h"
#include "sms/utf8.h"

namespace {

// Stands in for a UTF-16 surrogate without its partner, e.g. D83D followed by 0041 gives U+FFFD
// then A.
constexpr char32_t kReplacement = 0xFFFD;

// What the TPDU says about its user data, and the user data it announces.
struct UserData {
    int length = 0;  // TP-UDL: septets for 7-bit text, else octets
    std::vector<unsigned char> octets;
};

// Keeps only the leading octets that announcedUserDataOctets counts for this PDU, so the readers
// below never look past that count.
UserData announcedUserData(const ReceivedPdu& pdu) {
    UserData data;
    data.length = pdu.userDataLength;
    const auto announced = static_cast<std::ptrdiff_t>(announcedUserDataOctets(pdu));
    data.octets.assign(pdu.userData.begin(), pdu.userData.begin() + announced);
    return data;
}

void appendCharacter(char32_t character, std::string& text) {
    if (character != 0) appendUtf8(character, text);
}

// Septet `index` of packed 7-bit data; the caller has checked that its bits
// are within `octets`.
int septetAt(const std::vector<unsigned char>& octets, size_t index) {
    // Septet 1 starts at bit 7: octet 0, shift 7, so one bit comes from octet 0 and six from octet
    // 1 shifted left by 1. A shift of 0 or 1 leaves all seven bits inside one octet, which is why
    // the next octet is read only when shift > 1.
    const size_t bit = index * 7;
    const size_t octet = bit / 8;
    const unsigned shift = static_cast<unsigned>(bit % 8);
    unsigned value = octets[octet] >> shift;
    if (shift > 1) value |= static_cast<unsigned>(octets[octet + 1]) << (8 - shift);
    return static_cast<int>(value & 0x7F);
}

std::string decodeGsm7(const UserData& data, size_t headerOctets) {
    // Rounds the header's bits up to a septet boundary. A 6-octet header is 48 bits and (48 + 6) /
    // 7 = 7, so the text starts at bit 49 after one fill bit; 7 octets are 56 bits, septet 8, with
    // no fill.
    const size_t firstSeptet = (headerOctets * 8 + 6) / 7;
    // The septets the octets can hold, capped by TP-UDL: 5 octets hold 40 / 7 = 5 septets even
    // when TP-UDL says 10. Because (index + 1) * 7 never exceeds the bit count, septetAt never
    // reads past the last octet.
    size_t endSeptet = data.octets.size() * 8 / 7;
    if (static_cast<size_t>(data.length) < endSeptet) endSeptet = static_cast<size_t>(data.length);
    std::string text;
    bool escaped = false;
    for (size_t index = firstSeptet; index < endSeptet; ++index) {
        const int septet = septetAt(data.octets, index);
        // An escape switches only the next septet to the extension table. A second escape right
        // after one is looked up as an extension code, and an escape as the last septet ends the
        // loop with nothing appended.
        if (!escaped && septet == kGsmEscape) {
            escaped = true;
            continue;
        }
        appendCharacter(escaped ? gsmExtensionCharacter(septet) : gsmDefaultCharacter(septet),
                        text);
        escaped = false;
    }
    return text;
}

bool isHighSurrogate(unsigned unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLowSurrogate(unsigned unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

std::string decodeUcs2(const UserData& data, size_t headerOctets) {
    std::vector<unsigned> units;
    // Big-endian 16-bit units starting right after the header; the i + 1 bound drops a trailing
    // odd octet.
    for (size_t i = headerOctets; i + 1 < data.octets.size(); i += 2) {
        units.push_back((static_cast<unsigned>(data.octets[i]) << 8) | data.octets[i + 1]);
    }
    std::string text;
    for (size_t i = 0; i < units.size(); ++i) {
        const unsigned unit = units[i];
        // A high surrogate joins only a low one right after it: D83D DE00 gives 0x10000 + (0x3D <<
        // 10) + 0x200 = U+1F600. A high surrogate followed by another high one becomes U+FFFD, and
        // the second can still pair.
        if (isHighSurrogate(unit) && i + 1 < units.size() && isLowSurrogate(units[i + 1])) {
            appendCharacter(0x10000 + ((unit - 0xD800) << 10) + (units[i + 1] - 0xDC00), text);
            ++i;
        } else if (isHighSurrogate(unit) || isLowSurrogate(unit)) {
            appendCharacter(kReplacement, text);
        } else {
            appendCharacter(unit, text);
        }
    }
    return text;
}

std::string hexOf(const UserData& data, size_t headerOctets) {
    std::string text;
    // Two digits per octet, high nibble first; with headerOctets 0 the header octets are included.
    for (size_t i = headerOctets; i < data.octets.size(); ++i) {
        text += GsmCharset::hexDigit(data.octets[i] >> 4);
        text += GsmCharset::hexDigit(data.octets[i]);
    }
    return text;
}

}  // namespace

UnicodeDeliver unicodeDeliverOf(const ReceivedPdu& pdu) {
    UnicodeDeliver deliver;
    // Copied before the result check, so a refused PDU still reports its TP-UDHI.
    deliver.headerFlag = pdu.headerFlag;
    // Anything else returns the default: kNothingUsable and empty strings.
    if (pdu.result != PduResult::kReceivedMessage) return deliver;

    const UserData data = announcedUserData(pdu);
    const TextEncoding encoding = textEncodingOfDataCoding(pdu.dataCoding);
    // Taken from the parsed header when TP-UDHI is set; 0 means the text starts at the first
    // octet.
    size_t headerOctets = pdu.headerFlag != 0 ? pdu.header.octets : 0;
    // Example: a header 04 00 05 01 02 then 0416 0436 has a broken element, but 04 + 1 = 5 fits,
    // so five octets are skipped and Жж is read. A first octet 05 among only 4 octets, or no
    // octets at all, takes the hex path instead.
    if (pdu.headerFlag != 0 && !pdu.headerReadable) {
        deliver.headerFault = pdu.header.fault;
        // The header's own length octet still says where the text begins
        // when it fits; otherwise nothing can be told apart.
        if (!data.octets.empty() && static_cast<size_t>(data.octets[0]) + 1 <= data.octets.size()) {
            headerOctets = static_cast<size_t>(data.octets[0]) + 1;
        } else {
            deliver.userDataInHex = true;
        }
    }
    if (deliver.userDataInHex) {
        deliver.text = hexOf(data, 0);
    } else {
        switch (encoding) {
            case TextEncoding::kGsm7:
                deliver.text = decodeGsm7(data, headerOctets);
                break;
            case TextEncoding::kUcs2:
                deliver.text = decodeUcs2(data, headerOctets);
                break;
            case TextEncoding::kEightBit:
                deliver.text = hexOf(data, headerOctets);
                break;
        }
    }
    deliver.result = PduResult::kReceivedMessage;
    deliver.sender = pdu.number;
    deliver.timeStamp = pdu.firstTimeStamp;
    deliver.encoding = encoding;
    // A concatenation element is reported only from a header that parsed without a fault.
    if (pdu.headerFlag != 0 && pdu.headerReadable) deliver.concat = pdu.header.concat;
    return deliver;
}

// Parsing and reading in one call; the result is the same as calling the two functions in turn.
UnicodeDeliver decodeDeliverUnicode(const char* pdu) {
    return unicodeDeliverOf(decodeReceivedPdu(pdu));
}
