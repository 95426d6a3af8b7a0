/*
 * Reads an SMS-SUBMIT given as hex. readSubmit() converts the hex to octets, then steps over the
 * service-centre part, the first octet, TP-MR, the recipient address, PID, DCS and the validity
 * period. It then bounds the user data by UDL, reads any concatenation element from the header,
 * and decodes the text according to the DCS alphabet. Nothing is written to the caller's summary
 * unless every step succeeds. describeSubmit() turns that summary into log fields, and logText()
 * keeps the text on one log line.
 */
#include "tools/modemsim/submit_reader.h"

#include <cstdint>
#include <vector>

#include "tools/modemsim/gsm7.h"

namespace modemsim {

namespace {

// These are the concatenation information-element ids: 0x00 carries three data octets with an
// 8-bit reference, and 0x08 carries four with a 16-bit reference.
const uint8_t kConcat8 = 0x00;
const uint8_t kConcat16 = 0x08;
const char32_t kReplacement = 0xFFFD;

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Octets are appended to `octets`. The function fails on an odd length or a non-hex digit,
// possibly after some octets were already appended.
bool toOctets(const std::string& hex, std::vector<uint8_t>* octets) {
    if (hex.size() % 2 != 0) return false;
    for (size_t i = 0; i < hex.size(); i += 2) {
        int high = hexValue(hex[i]), low = hexValue(hex[i + 1]);
        if (high < 0 || low < 0) return false;
        octets->push_back(static_cast<uint8_t>(high * 16 + low));
    }
    return true;
}

// Each range takes one to four bytes. For example, U+0414 gives 0xC0|0x10 = 0xD0 and then
// 0x80|0x14 = 0x94.
void appendUtf8(char32_t code, std::string* out) {
    if (code < 0x80) {
        out->push_back(static_cast<char>(code));
    } else if (code < 0x800) {
        out->push_back(static_cast<char>(0xC0 | (code >> 6)));
        out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        out->push_back(static_cast<char>(0xE0 | (code >> 12)));
        out->push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
        out->push_back(static_cast<char>(0xF0 | (code >> 18)));
        out->push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
}

// UTF-16 big-endian octets as UTF-8; an unpaired surrogate becomes U+FFFD, an
// odd last octet is dropped.
std::string utf16ToUtf8(const std::vector<uint8_t>& octets, size_t begin) {
    std::vector<char32_t> units;
    // The `i + 1` bound drops an odd last octet.
    for (size_t i = begin; i + 1 < octets.size(); i += 2) {
        units.push_back(static_cast<char32_t>(octets[i] << 8 | octets[i + 1]));
    }
    std::string text;
    for (size_t i = 0; i < units.size(); ++i) {
        char32_t unit = units[i];
        bool high = unit >= 0xD800 && unit <= 0xDBFF;
        bool lowNext = i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF;
        if (high && lowNext) {
            // A surrogate pair is combined into one code point. For example, D83D DE00 gives
            // 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
            appendUtf8(0x10000 + ((unit - 0xD800) << 10) + (units[++i] - 0xDC00), &text);
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            appendUtf8(kReplacement, &text);
        } else {
            appendUtf8(unit, &text);
        }
    }
    return text;
}

std::string hexOf(const std::vector<uint8_t>& octets, size_t begin) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string hex;
    for (size_t i = begin; i < octets.size(); ++i) {
        hex.push_back(kDigits[octets[i] >> 4]);
        hex.push_back(kDigits[octets[i] & 0xF]);
    }
    return hex;
}

// The address digits in semi-octet order (3GPP TS 23.040 9.1.2.3: 0-9, * # a b c).
std::string addressDigits(const std::vector<uint8_t>& octets, size_t at, int digits) {
    static const char kSemiOctets[] = "0123456789*#abc";
    std::string text;
    for (int k = 0; k < digits; ++k) {
        // The low nibble comes first, so octet 0x21 gives "1" then "2". The filler nibble 0xF is
        // dropped.
        int value = k % 2 == 0 ? octets[at + k / 2] & 0x0F : octets[at + k / 2] >> 4;
        if (value < 15) text.push_back(kSemiOctets[value]);
    }
    return text;
}

// The alphabet of a data coding scheme (3GPP TS 23.038 4); reserved codings
// count as the GSM 7-bit default alphabet.
std::string codingOf(uint8_t dcs) {
    // Groups 0 to 7 carry the alphabet in bits 2-3. For example, 0x08 gives ucs2, while group F
    // (such as 0xF1) uses only bit 2.
    int group = dcs >> 4;
    if (group <= 7) {
        if (dcs & 0x20) return "8bit";  // compressed: shown as data
        int alphabet = (dcs >> 2) & 0x03;
        return alphabet == 1 ? "8bit" : alphabet == 2 ? "ucs2" : "gsm7";
    }
    if (group == 0xE) return "ucs2";
    if (group == 0xF) return (dcs & 0x04) ? "8bit" : "gsm7";
    return "gsm7";
}

// Reads the concatenation element, if any, of the user-data header at
// octets[at..at+length); false when an element runs past the header.
bool readHeader(const std::vector<uint8_t>& octets, size_t at, size_t length,
                SubmitSummary* summary) {
    size_t end = at + length;
    while (at < end) {
        // Each element needs its id and length octets, plus its data, to lie inside the header.
        if (at + 2 > end || at + 2 + octets[at + 1] > end) return false;
        uint8_t id = octets[at], size = octets[at + 1];
        const uint8_t* data = &octets[at + 2];
        // Only the first concatenation element is kept, and the other elements are skipped. In
        // both forms, the count and the part are the last two data octets.
        if (!summary->concatenated &&
            ((id == kConcat8 && size == 3) || (id == kConcat16 && size == 4))) {
            summary->concatenated = true;
            summary->reference16 = id == kConcat16;
            summary->reference = id == kConcat16 ? data[0] << 8 | data[1] : data[0];
            summary->count = data[size - 2];
            summary->part = data[size - 1];
        }
        at += 2 + size;
    }
    return true;
}

}  // namespace

bool readSubmit(const std::string& pduHex, SubmitSummary* summary) {
    std::vector<uint8_t> pdu;
    if (!toOctets(pduHex, &pdu) || pdu.empty()) return false;
    // pdu[0] is the length of the service-centre part in octets, so "00" puts the first octet at 1
    // and "07" puts it at 8.
    size_t at = 1 + pdu[0];                 // past the service-centre part
    if (at + 4 > pdu.size()) return false;  // first octet, TP-MR, address length and type
    uint8_t first = pdu[at];
    if ((first & 0x03) != 0x01) return false;  // not an SMS-SUBMIT
    // TP-VPF indexes kValidityOctets: 0 has no validity period, 2 has a relative one of one octet,
    // and 1 and 3 have seven octets.
    int validityFormat = (first >> 3) & 0x03;
    bool hasHeader = (first & 0x40) != 0;
    at += 2;  // first octet, message reference
    int digits = pdu[at];
    uint8_t typeOfAddress = pdu[at + 1];
    // The digit count is in semi-octets, so 11 digits take 6 octets.
    size_t addressOctets = static_cast<size_t>(digits + 1) / 2;
    if (at + 2 + addressOctets > pdu.size()) return false;
    SubmitSummary result;
    result.reportRequested = (first & 0x20) != 0;
    result.recipient =
        ((typeOfAddress & 0x70) == 0x10 ? "+" : "") + addressDigits(pdu, at + 2, digits);
    at += 2 + addressOctets;
    static const size_t kValidityOctets[] = {0, 7, 1, 7};
    at += 2 + kValidityOctets[validityFormat];  // PID, DCS, validity period
    if (at + 1 > pdu.size()) return false;
    // DCS lies just before the validity period.
    result.coding = codingOf(pdu[at - 1 - kValidityOctets[validityFormat]]);
    int dataLength = pdu[at++];
    std::vector<uint8_t> userData(pdu.begin() + static_cast<long>(at), pdu.end());
    bool septets = result.coding == "gsm7";
    size_t needed =
        septets ? (static_cast<size_t>(dataLength) * 7 + 7) / 8 : static_cast<size_t>(dataLength);
    if (userData.size() < needed) return false;
    // Octets beyond UDL are dropped.
    userData.resize(needed);
    size_t headerOctets = 0;
    if (hasHeader) {
        if (userData.empty()) return false;
        // UDHL counts the header without itself, so one is added for the UDHL octet.
        headerOctets = 1 + userData[0];
        if (headerOctets > userData.size() || !readHeader(userData, 1, userData[0], &result)) {
            return false;
        }
    }
    if (septets) {
        // The septets that the header and its fill bits occupy are skipped before decoding.
        int skip = hasHeader ? headerSeptets(static_cast<int>(headerOctets)) : 0;
        for (char32_t code : decodeGsmSeptets(unpackSeptets(userData, dataLength, skip))) {
            appendUtf8(code, &result.text);
        }
    } else if (result.coding == "ucs2") {
        result.text = utf16ToUtf8(userData, headerOctets);
    } else {
        result.text = hexOf(userData, headerOctets);
    }
    *summary = result;
    return true;
}

std::string describeSubmit(const std::string& pduHex) {
    SubmitSummary submit;
    // A PDU that cannot be read yields only " undecodable".
    if (!readSubmit(pduHex, &submit)) return " undecodable";
    std::string fields = " to=" + submit.recipient;
    if (submit.concatenated) {
        fields += (submit.reference16 ? " ref16=" : " ref=") + std::to_string(submit.reference) +
                  " part=" + std::to_string(submit.part) + "/" + std::to_string(submit.count);
    }
    return fields + " coding=" + submit.coding + " text=" + logText(submit.text);
}

std::string logText(const std::string& text) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string result;
    for (char c : text) {
        unsigned char byte = static_cast<unsigned char>(c);
        // Control bytes and the backslash are escaped, so "\n" becomes "\x0A". Bytes from 0x80 up
        // pass through, so UTF-8 is kept.
        if (byte < 0x20 || byte == 0x7F || byte == '\\') {
            result += "\\x";
            result.push_back(kDigits[byte >> 4]);
            result.push_back(kDigits[byte & 0xF]);
        } else {
            result.push_back(c);
        }
    }
    return result;
}

}  // namespace modemsim
