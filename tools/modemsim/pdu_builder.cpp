#include "tools/modemsim/pdu_builder.h"

#include <cstdint>
#include <vector>

#include "sms/utf8.h"

namespace modemsim {

const char kServiceCentre[] = "+15550000100";

namespace {

const int kMaxSeptets = 160;
const int kMaxUcs2Units = 70;
const int kMaxDigits = 20;

// The GSM 7-bit default alphabet: the code point of every septet.
const char32_t kGsmAlphabet[128] = {
    0x40,  0xA3, 0x24, 0xA5,  0xE8, 0xE9,  0xF9,  0xEC,  0xF2,  0xC7,  0x0A,  0xD8,  0xF8,
    0x0D,  0xC5, 0xE5, 0x394, 0x5F, 0x3A6, 0x393, 0x39B, 0x3A9, 0x3A0, 0x3A8, 0x3A3, 0x398,
    0x39E, 0x1B, 0xC6, 0xE6,  0xDF, 0xC9,  0x20,  0x21,  0x22,  0x23,  0xA4,  0x25,  0x26,
    0x27,  0x28, 0x29, 0x2A,  0x2B, 0x2C,  0x2D,  0x2E,  0x2F,  0x30,  0x31,  0x32,  0x33,
    0x34,  0x35, 0x36, 0x37,  0x38, 0x39,  0x3A,  0x3B,  0x3C,  0x3D,  0x3E,  0x3F,  0xA1,
    0x41,  0x42, 0x43, 0x44,  0x45, 0x46,  0x47,  0x48,  0x49,  0x4A,  0x4B,  0x4C,  0x4D,
    0x4E,  0x4F, 0x50, 0x51,  0x52, 0x53,  0x54,  0x55,  0x56,  0x57,  0x58,  0x59,  0x5A,
    0xC4,  0xD6, 0xD1, 0xDC,  0xA7, 0xBF,  0x61,  0x62,  0x63,  0x64,  0x65,  0x66,  0x67,
    0x68,  0x69, 0x6A, 0x6B,  0x6C, 0x6D,  0x6E,  0x6F,  0x70,  0x71,  0x72,  0x73,  0x74,
    0x75,  0x76, 0x77, 0x78,  0x79, 0x7A,  0xE4,  0xF6,  0xF1,  0xFC,  0xE0,
};

// Characters reached through the escape septet 0x1B.
struct Extension {
    char32_t codePoint;
    uint8_t septet;
};
const Extension kExtensions[] = {
    {0x0C, 0x0A}, {'^', 0x14}, {'{', 0x28}, {'}', 0x29}, {'\\', 0x2F},
    {'[', 0x3C},  {'~', 0x3D}, {']', 0x3E}, {'|', 0x40}, {0x20AC, 0x65},
};

void appendOctet(std::string* out, int value) {
    static const char kDigits[] = "0123456789ABCDEF";
    out->push_back(kDigits[(value >> 4) & 0xF]);
    out->push_back(kDigits[value & 0xF]);
}

std::string codePointName(char32_t code) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string name = "U+";
    for (int shift = code > 0xFFFF ? 20 : 12; shift >= 0; shift -= 4) {
        name.push_back(kDigits[(code >> shift) & 0xF]);
    }
    return name;
}

bool toSeptets(const std::u32string& codes, std::vector<uint8_t>* septets, std::string* error) {
    for (char32_t code : codes) {
        bool found = false;
        for (int septet = 0; septet < 128 && !found; ++septet) {
            if (septet != 0x1B && kGsmAlphabet[septet] == code) {
                septets->push_back(static_cast<uint8_t>(septet));
                found = true;
            }
        }
        for (const Extension& ext : kExtensions) {
            if (!found && ext.codePoint == code) {
                septets->push_back(0x1B);
                septets->push_back(ext.septet);
                found = true;
            }
        }
        if (!found) {
            *error = "character " + codePointName(code) + " has no GSM 7-bit form (try --ucs2)";
            return false;
        }
    }
    if (septets->size() > static_cast<size_t>(kMaxSeptets)) {
        *error = "text needs " + std::to_string(septets->size()) + " septets, one message holds " +
                 std::to_string(kMaxSeptets);
        return false;
    }
    return true;
}

// Packs septets least significant bit first: septet k takes bits 7k..7k+6.
void appendPacked(const std::vector<uint8_t>& septets, std::string* out) {
    unsigned int bits = 0;
    int bitCount = 0;
    for (uint8_t septet : septets) {
        bits |= static_cast<unsigned int>(septet & 0x7F) << bitCount;
        bitCount += 7;
        while (bitCount >= 8) {
            appendOctet(out, bits & 0xFF);
            bits >>= 8;
            bitCount -= 8;
        }
    }
    if (bitCount > 0) appendOctet(out, bits & 0xFF);
}

// Digits of a number "+123" or "123"; false when anything else is in it.
bool numberDigits(const std::string& number, std::string* digits, std::string* error) {
    size_t start = (!number.empty() && number[0] == '+') ? 1 : 0;
    for (size_t i = start; i < number.size(); ++i) {
        if (number[i] < '0' || number[i] > '9') {
            *error = "number \"" + number + "\" is not \"+\" and digits";
            return false;
        }
    }
    *digits = number.substr(start);
    if (digits->empty() || digits->size() > static_cast<size_t>(kMaxDigits)) {
        *error = "number \"" + number + "\" must have 1 to 20 digits";
        return false;
    }
    return true;
}

// Type of address and the digits in semi-octet order, "F" filling an odd count.
void appendAddressBody(const std::string& number, const std::string& digits, std::string* out) {
    appendOctet(out, (!number.empty() && number[0] == '+') ? 0x91 : 0x81);
    for (size_t i = 0; i < digits.size(); i += 2) {
        out->push_back(i + 1 < digits.size() ? digits[i + 1] : 'F');
        out->push_back(digits[i]);
    }
}

void appendServiceCentre(std::string* out) {
    std::string digits = std::string(kServiceCentre).substr(1);
    appendOctet(out, 1 + static_cast<int>((digits.size() + 1) / 2));
    appendAddressBody(kServiceCentre, digits, out);
}

void appendSemiOctets(int value, std::string* out) {
    out->push_back(static_cast<char>('0' + value % 10));
    out->push_back(static_cast<char>('0' + (value / 10) % 10));
}

void appendTime(const PduTime& time, std::string* out) {
    appendSemiOctets(time.year % 100, out);
    appendSemiOctets(time.month, out);
    appendSemiOctets(time.day, out);
    appendSemiOctets(time.hour, out);
    appendSemiOctets(time.minute, out);
    appendSemiOctets(time.second, out);
    // Time zone: quarters of an hour in swapped BCD, bit 3 the minus sign.
    int quarters = time.zoneQuarters < 0 ? -time.zoneQuarters : time.zoneQuarters;
    int octet = ((quarters % 10) << 4) | ((quarters / 10) % 10);
    if (time.zoneQuarters < 0) octet |= 0x08;
    appendOctet(out, octet);
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

bool buildDeliver(const std::string& sender, const std::string& utf8Text, TextCoding coding,
                  const PduTime& time, std::string* pdu, std::string* error) {
    std::string digits;
    if (!numberDigits(sender, &digits, error)) return false;
    std::u32string codes;
    if (!decodeUtf8(utf8Text, codes)) {
        *error = "text is not valid UTF-8";
        return false;
    }
    std::string userData;
    int userDataLength = 0;
    if (coding == TextCoding::kGsm7) {
        std::vector<uint8_t> septets;
        if (!toSeptets(codes, &septets, error)) return false;
        appendPacked(septets, &userData);
        userDataLength = static_cast<int>(septets.size());
    } else {
        for (char32_t code : codes) {
            if (code > 0xFFFF) {
                *error = "character " + codePointName(code) + " is outside UCS-2";
                return false;
            }
            appendOctet(&userData, static_cast<int>(code >> 8));
            appendOctet(&userData, static_cast<int>(code & 0xFF));
        }
        if (codes.size() > static_cast<size_t>(kMaxUcs2Units)) {
            *error = "text has " + std::to_string(codes.size()) +
                     " characters, one UCS-2 message holds " + std::to_string(kMaxUcs2Units);
            return false;
        }
        userDataLength = static_cast<int>(codes.size() * 2);
    }
    pdu->clear();
    appendServiceCentre(pdu);
    appendOctet(pdu, 0x04);  // SMS-DELIVER, no more messages to send
    appendOctet(pdu, static_cast<int>(digits.size()));
    appendAddressBody(sender, digits, pdu);
    appendOctet(pdu, 0x00);                                       // protocol identifier
    appendOctet(pdu, coding == TextCoding::kGsm7 ? 0x00 : 0x08);  // data coding scheme
    appendTime(time, pdu);
    appendOctet(pdu, userDataLength);
    *pdu += userData;
    return true;
}

bool buildStatusReport(const std::string& recipient, int reference, int status, bool pending,
                       const PduTime& time, std::string* pdu, std::string* error) {
    std::string digits;
    if (!numberDigits(recipient, &digits, error)) return false;
    if (reference < 0 || reference > 255 || status < 0 || status > 255) {
        *error = "reference and status must be 0 to 255";
        return false;
    }
    pdu->clear();
    appendServiceCentre(pdu);
    appendOctet(pdu, 0x06);  // SMS-STATUS-REPORT, no more messages to send
    appendOctet(pdu, reference);
    appendOctet(pdu, static_cast<int>(digits.size()));
    appendAddressBody(recipient, digits, pdu);
    appendTime(time, pdu);
    if (pending) {
        *pdu += "00000000000000";
    } else {
        appendTime(time, pdu);
    }
    appendOctet(pdu, status);
    return true;
}

bool isHexText(const std::string& text) {
    if (text.empty() || text.size() % 2 != 0) return false;
    for (char c : text) {
        if (hexValue(c) < 0) return false;
    }
    return true;
}

int tpduLength(const std::string& pdu) {
    if (!isHexText(pdu)) return -1;
    int octets = static_cast<int>(pdu.size() / 2);
    int serviceCentreOctets = 1 + hexValue(pdu[0]) * 16 + hexValue(pdu[1]);
    if (serviceCentreOctets > octets) return -1;
    return octets - serviceCentreOctets;
}

}  // namespace modemsim
