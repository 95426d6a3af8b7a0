#include "sms/unicode_deliver.h"

#include <cstring>
#include <vector>

#include "sms/gsm_alphabet.h"
#include "sms/gsm_charset.h"
#include "sms/hex_reader.h"
#include "sms/pdu_decoder.h"
#include "sms/pdu_fields.h"
#include "sms/utf8.h"

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// What the TPDU says about its user data, and the user data itself.
struct UserData {
    int dataCodingScheme = 0;
    int length = 0;  // TP-UDL: septets for 7-bit text, else octets
    std::vector<unsigned char> octets;
};

// Finds TP-DCS and TP-UDL the way decodePdu does, and reads the user data
// that TP-UDL announces, or as much of it as the text holds.
bool readUserData(const HexReader& pdu, TextEncoding& encoding, UserData& data) {
    if (pdu.length() < 2) return false;
    size_t position = 2 + 2 * static_cast<size_t>(GsmCharset::hexValue(pdu.at(1)));
    position += 2;  // first octet
    if (!pdu.has(position, 1)) return false;
    const int digits = pdu.octet(position);
    position += 4 + addressCharacters(digits) + 2;  // length, type, digits, TP-PID
    if (!pdu.has(position, 1 + kTimeStampOctets + 1)) return false;
    data.dataCodingScheme = pdu.octet(position);
    position += 2 + 2 * kTimeStampOctets;
    data.length = pdu.octet(position);
    position += 2;

    encoding = textEncodingOfDataCoding(data.dataCodingScheme);
    size_t announced = static_cast<size_t>(data.length);
    if (encoding == TextEncoding::kGsm7) announced = (announced * 7 + 7) / 8;
    for (size_t i = 0; i < announced && pdu.has(position, 1); ++i, position += 2) {
        data.octets.push_back(static_cast<unsigned char>(pdu.octet(position)));
    }
    return true;
}

void appendCharacter(char32_t character, std::string& text) {
    if (character != 0) appendUtf8(character, text);
}

// Septet `index` of packed 7-bit data; the caller has checked that its bits
// are within `octets`.
int septetAt(const std::vector<unsigned char>& octets, size_t index) {
    const size_t bit = index * 7;
    const size_t octet = bit / 8;
    const unsigned shift = static_cast<unsigned>(bit % 8);
    unsigned value = octets[octet] >> shift;
    if (shift > 1) value |= static_cast<unsigned>(octets[octet + 1]) << (8 - shift);
    return static_cast<int>(value & 0x7F);
}

std::string decodeGsm7(const UserData& data, size_t headerOctets) {
    const size_t firstSeptet = (headerOctets * 8 + 6) / 7;
    size_t endSeptet = data.octets.size() * 8 / 7;
    if (static_cast<size_t>(data.length) < endSeptet) endSeptet = static_cast<size_t>(data.length);
    std::string text;
    bool escaped = false;
    for (size_t index = firstSeptet; index < endSeptet; ++index) {
        const int septet = septetAt(data.octets, index);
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
    for (size_t i = headerOctets; i + 1 < data.octets.size(); i += 2) {
        units.push_back((static_cast<unsigned>(data.octets[i]) << 8) | data.octets[i + 1]);
    }
    std::string text;
    for (size_t i = 0; i < units.size(); ++i) {
        const unsigned unit = units[i];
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
    for (size_t i = headerOctets; i < data.octets.size(); ++i) {
        text += GsmCharset::hexDigit(data.octets[i] >> 4);
        text += GsmCharset::hexDigit(data.octets[i]);
    }
    return text;
}

}  // namespace

UnicodeDeliver decodeDeliverUnicode(const char* pduText) {
    UnicodeDeliver deliver;
    GsmCharset charset;
    const DecodedPdu decoded = decodePdu(charset, pduText);
    deliver.headerFlag = decoded.headerFlag;
    if (decoded.result != PduResult::kReceivedMessage) return deliver;

    const HexReader pdu(pduText, std::strlen(pduText));
    TextEncoding encoding = TextEncoding::kGsm7;
    UserData data;
    if (!readUserData(pdu, encoding, data)) return deliver;
    UserDataHeader header;
    if (decoded.headerFlag != 0 &&
        !readUserDataHeader(data.octets.data(), data.octets.size(), header)) {
        return deliver;
    }

    switch (encoding) {
        case TextEncoding::kGsm7:
            deliver.text = decodeGsm7(data, header.octets);
            break;
        case TextEncoding::kUcs2:
            deliver.text = decodeUcs2(data, header.octets);
            break;
        case TextEncoding::kEightBit:
            deliver.text = hexOf(data, header.octets);
            break;
    }
    deliver.result = PduResult::kReceivedMessage;
    deliver.sender = decoded.number;
    deliver.timeStamp = decoded.firstTimeStamp;
    deliver.encoding = encoding;
    deliver.concat = header.concat;
    return deliver;
}
