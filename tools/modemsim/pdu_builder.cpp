/*
 * Builds SMS-DELIVER and SMS-STATUS-REPORT PDUs as upper-case hex strings, each beginning with the
 * service-centre part made from kServiceCentre. The public builders first check the number with
 * numberDigits and the text with decodeText, and for 7-bit also checkGsm7. encodeUserData then
 * turns the code points into packed septets or big-endian UTF-16 octets, and deliverPdu writes the
 * header fields around them in their fixed order. A long text is cut by splitText, and every part
 * gets its own concatenation header from concatHeader. setMessageClass and tpduLength read a
 * finished hex PDU back by walking its length octets.
 */
#include "tools/modemsim/pdu_builder.h"

#include <cstdint>
#include <ctime>
#include <vector>

#include "sms/utf8.h"
#include "tools/modemsim/gsm7.h"

namespace modemsim {

const char kServiceCentre[] = "+15550000100";

namespace {

// Most digits numberDigits accepts in a sender or recipient number; a 21-digit number is refused.
const int kMaxDigits = 20;
// Part number and part count each fill a single header octet (they are cast to uint8_t in
// concatHeader), so 255 parts is the most a text may need.
const int kMaxParts = 255;
const int kFirstOctetDeliver = 0x04;  // SMS-DELIVER, no more messages to send
// TP-UDHI, ORed into the first octet only when the user data starts with a header: 0x04 | 0x40
// gives "44" for every part of a multi-part message.
const int kUserDataHeaderIndicator = 0x40;
const int kDcsGsm7 = 0x00;
const int kDcsUcs2 = 0x08;
// Information-element identifiers of the concatenation element, written second in concatHeader
// after the header length.
const uint8_t kConcat8 = 0x00;
const uint8_t kConcat16 = 0x08;

// Writes the low eight bits of value as two upper-case hex digits, high nibble first; for example
// 0x91 gives "91" and 42 gives "2A".
void appendOctet(std::string* out, int value) {
    static const char kDigits[] = "0123456789ABCDEF";
    out->push_back(kDigits[(value >> 4) & 0xF]);
    out->push_back(kDigits[value & 0xF]);
}

// Always writes four hex digits, or six above U+FFFF: 0x1F600 starts at shift 20 and gives
// "U+01F600".
std::string codePointName(char32_t code) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string name = "U+";
    for (int shift = code > 0xFFFF ? 20 : 12; shift >= 0; shift -= 4) {
        name.push_back(kDigits[(code >> shift) & 0xF]);
    }
    return name;
}

bool decodeText(const std::string& utf8Text, std::u32string* codes, std::string* error) {
    if (decodeUtf8(utf8Text, *codes)) return true;
    *error = "text is not valid UTF-8";
    return false;
}

// Names the first character that has no GSM 7-bit form; false when there is one.
bool checkGsm7(const std::u32string& codes, std::string* error) {
    // A septet count of zero marks a character with no 7-bit form; the loop stops at the first
    // one, so the error names only that character.
    for (char32_t code : codes) {
        if (gsmSeptetCount(code) == 0) {
            *error = "character " + codePointName(code) + " has no GSM 7-bit form (try --ucs2)";
            return false;
        }
    }
    return true;
}

// The user-data header of one part: its length octet and the concatenation element.
std::vector<uint8_t> concatHeader(const Concatenation& concatenation, int part, int count) {
    // The result is TP-UDHL, then the element's identifier, its length, the reference (two octets
    // big-endian when 16-bit), the count and the part: reference 0x0D49 16-bit, part 1 of 2 gives
    // 06 08 04 0D 49 02 01.
    const int reference = concatenation.reference;
    if (concatenation.reference16) {
        return {6,
                kConcat16,
                4,
                static_cast<uint8_t>(reference >> 8),
                static_cast<uint8_t>(reference & 0xFF),
                static_cast<uint8_t>(count),
                static_cast<uint8_t>(part)};
    }
    return {5,
            kConcat8,
            3,
            static_cast<uint8_t>(reference),
            static_cast<uint8_t>(count),
            static_cast<uint8_t>(part)};
}

// TP-UDL and the user data (header first) of `codes`.
struct UserData {
    // TP-UDL: septets (header included) for GSM 7-bit, octets (header included) for UCS-2.
    int length = 0;
    std::vector<uint8_t> octets;
};

UserData encodeUserData(const std::u32string& codes, TextCoding coding,
                        const std::vector<uint8_t>& header) {
    UserData data;
    if (coding == TextCoding::kGsm7) {
        std::vector<uint8_t> septets;
        for (char32_t code : codes) appendGsmSeptets(code, &septets);
        data.octets = packSeptets(header, septets);
        // For 7-bit the header is counted in septets as headerSeptets gives it, plus one septet
        // per text septet; with no header nothing is added, so "hello" gives 5.
        data.length = (header.empty() ? 0 : headerSeptets(static_cast<int>(header.size()))) +
                      static_cast<int>(septets.size());
        return data;
    }
    // UCS-2 data is the header octets followed by each code point as big-endian UTF-16.
    data.octets = header;
    for (char32_t code : codes) {
        if (code > 0xFFFF) {
            // U+1F600 gives offset 0xF600, high 0xD800 + 0x3D = 0xD83D and low 0xDC00 + 0x200 =
            // 0xDE00.
            char32_t offset = code - 0x10000;
            char32_t high = 0xD800 + (offset >> 10), low = 0xDC00 + (offset & 0x3FF);
            for (char32_t unit : {high, low}) {
                data.octets.push_back(static_cast<uint8_t>(unit >> 8));
                data.octets.push_back(static_cast<uint8_t>(unit & 0xFF));
            }
        } else {
            data.octets.push_back(static_cast<uint8_t>(code >> 8));
            data.octets.push_back(static_cast<uint8_t>(code & 0xFF));
        }
    }
    // For UCS-2 the length is the octet count: "H" plus U+0151 with no header gives 4.
    data.length = static_cast<int>(data.octets.size());
    return data;
}

// Digits of a number "+123" or "123"; false when anything else is in it.
bool numberDigits(const std::string& number, std::string* digits, std::string* error) {
    // Only one leading '+' is skipped; a second '+' fails the digit check below.
    size_t start = (!number.empty() && number[0] == '+') ? 1 : 0;
    for (size_t i = start; i < number.size(); ++i) {
        if (number[i] < '0' || number[i] > '9') {
            *error = "number \"" + number + "\" is not \"+\" and digits";
            return false;
        }
    }
    *digits = number.substr(start);
    // Runs after the character check, so "+" alone reaches here with no digits and fails on the
    // count.
    if (digits->empty() || digits->size() > static_cast<size_t>(kMaxDigits)) {
        *error = "number \"" + number + "\" must have 1 to 20 digits";
        return false;
    }
    return true;
}

// Type of address and the digits in semi-octet order, "F" filling an odd count.
void appendAddressBody(const std::string& number, const std::string& digits, std::string* out) {
    // Type of address 0x91 (international) when the number has a '+', else 0x81.
    appendOctet(out, (!number.empty() && number[0] == '+') ? 0x91 : 0x81);
    // Each pair of digits is written swapped: "12345" becomes "21", "43", "F5".
    for (size_t i = 0; i < digits.size(); i += 2) {
        out->push_back(i + 1 < digits.size() ? digits[i + 1] : 'F');
        out->push_back(digits[i]);
    }
}

void appendServiceCentre(std::string* out) {
    // Dropping the '+' leaves 11 digits, so the length octet is 1 + 6 = 7 and the part reads "07",
    // "91", "5155000001F0".
    std::string digits = std::string(kServiceCentre).substr(1);
    // Unlike the sender address, whose length octet counts digits, the service-centre length
    // counts octets: the type octet plus the semi-octet pairs.
    appendOctet(out, 1 + static_cast<int>((digits.size() + 1) / 2));
    appendAddressBody(kServiceCentre, digits, out);
}

// Two decimal digits, units first: 23 becomes "32"; only the last two digits of value are used.
void appendSemiOctets(int value, std::string* out) {
    out->push_back(static_cast<char>('0' + value % 10));
    out->push_back(static_cast<char>('0' + (value / 10) % 10));
}

void appendTime(const PduTime& time, std::string* out) {
    // Only the last two digits of the year are stored.
    appendSemiOctets(time.year % 100, out);
    appendSemiOctets(time.month, out);
    appendSemiOctets(time.day, out);
    appendSemiOctets(time.hour, out);
    appendSemiOctets(time.minute, out);
    appendSemiOctets(time.second, out);
    // Time zone: quarters of an hour in swapped BCD, bit 3 the minus sign.
    int quarters = time.zoneQuarters < 0 ? -time.zoneQuarters : time.zoneQuarters;
    // Swapped BCD of the quarter count: +8 gives 0x80; -20 gives 0x02, and the sign bit below
    // makes it 0x0A.
    int octet = ((quarters % 10) << 4) | ((quarters / 10) % 10);
    if (time.zoneQuarters < 0) octet |= 0x08;
    appendOctet(out, octet);
}

// Returns -1 for anything that is not a hex digit, which isHexText and tpduLength rely on.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The whole PDU of one SMS-DELIVER; `digits` are the sender's, checked.
std::string deliverPdu(const std::string& sender, const std::string& digits, TextCoding coding,
                       const PduTime& time, const UserData& userData, bool hasHeader) {
    // Field order of an SMS-DELIVER: service centre, first octet, sender length and address, PID,
    // DCS, time stamp, TP-UDL, user data.
    std::string pdu;
    appendServiceCentre(&pdu);
    appendOctet(&pdu, kFirstOctetDeliver | (hasHeader ? kUserDataHeaderIndicator : 0));
    // The sender's length octet counts digits, not octets: "+12345" gives 05.
    appendOctet(&pdu, static_cast<int>(digits.size()));
    appendAddressBody(sender, digits, &pdu);
    appendOctet(&pdu, 0x00);  // protocol identifier
    appendOctet(&pdu, coding == TextCoding::kGsm7 ? kDcsGsm7 : kDcsUcs2);
    appendTime(time, &pdu);
    appendOctet(&pdu, userData.length);
    for (uint8_t octet : userData.octets) appendOctet(&pdu, octet);
    return pdu;
}

}  // namespace

bool setMessageClass(int messageClass, std::string* pdu) {
    // Every check runs before the two writes below, so a refused PDU is left exactly as it came
    // in.
    if (messageClass < 0 || messageClass > 3 || !isHexText(*pdu) || pdu->size() < 2) return false;
    // The service-centre part, the first octet, the sender's address (its
    // length in digits, its type, its digits in semi-octets) and the
    // protocol identifier come before the data coding scheme.
    const size_t serviceCentre = 2 + 2 * static_cast<size_t>(std::stoi(pdu->substr(0, 2), nullptr, 16));
    if (pdu->size() < serviceCentre + 4) return false;
    // The sender length is in digits; an odd count still takes a whole octet for its last digit.
    const size_t senderDigits = static_cast<size_t>(std::stoi(pdu->substr(serviceCentre + 2, 2), nullptr, 16));
    // Skips the first octet, the length octet, the type octet, the digits and the PID: 16 + 2 + 2
    // + 2 + 6 + 2 = 30 for sender "+12345".
    const size_t dcsAt = serviceCentre + 2 + 2 + 2 + (senderDigits + 1) / 2 * 2 + 2;
    if (pdu->size() < dcsAt + 2) return false;
    const int dcs = std::stoi(pdu->substr(dcsAt, 2), nullptr, 16);
    // Only general coding with no class is accepted, so a PDU that already has a class is refused.
    if (dcs != kDcsGsm7 && dcs != kDcsUcs2) return false;
    static const char kHex[] = "0123456789ABCDEF";
    // For example UCS-2 0x08 with class 1 gives 0x08 | 0x10 | 1 = 0x19.
    const int withClass = dcs | 0x10 | messageClass;
    (*pdu)[dcsAt] = kHex[withClass >> 4];
    (*pdu)[dcsAt + 1] = kHex[withClass & 0x0F];
    return true;
}

bool buildDeliver(const std::string& sender, const std::string& utf8Text, TextCoding coding,
                  const PduTime& time, std::string* pdu, std::string* error) {
    std::string digits;
    std::u32string codes;
    if (!numberDigits(sender, &digits, error) || !decodeText(utf8Text, &codes, error)) {
        return false;
    }
    if (coding == TextCoding::kGsm7 && !checkGsm7(codes, error)) return false;
    // With no header one message holds 160 septets or 70 UTF-16 units; an escaped character counts
    // as two septets and a surrogate pair as two units.
    int units = textUnits(codes, coding);
    int room = unitsPerMessage(coding, 0);
    if (units > room) {
        *error = "text needs " + std::to_string(units) +
                 (coding == TextCoding::kGsm7 ? " septets" : " UTF-16 units") +
                 ", one message holds " + std::to_string(room);
        return false;
    }
    *pdu = deliverPdu(sender, digits, coding, time, encodeUserData(codes, coding, {}), false);
    return true;
}

bool buildDeliverParts(const std::string& sender, const std::string& utf8Text, TextCoding coding,
                       const Concatenation& concatenation, const PduTime& time,
                       std::vector<std::string>* pdus, std::string* error) {
    std::string digits;
    std::u32string codes;
    if (!numberDigits(sender, &digits, error) || !decodeText(utf8Text, &codes, error)) {
        return false;
    }
    if (coding == TextCoding::kGsm7 && !checkGsm7(codes, error)) return false;
    // The reference must fit its element's field: 0-255 for 8-bit, 0-65535 for 16-bit.
    int limit = concatenation.reference16 ? 0xFFFF : 0xFF;
    if (concatenation.reference < 0 || concatenation.reference > limit) {
        *error = "concatenation reference must be 0 to " + std::to_string(limit);
        return false;
    }
    int headerOctets = concatenation.reference16 ? kConcatHeaderOctets16 : kConcatHeaderOctets8;
    // splitText is given the header size, so each part's room already leaves space for its header.
    std::vector<std::u32string> parts = splitText(codes, coding, headerOctets);
    if (parts.size() > static_cast<size_t>(kMaxParts)) {
        *error = "text needs " + std::to_string(parts.size()) + " parts, a message has at most " +
                 std::to_string(kMaxParts);
        return false;
    }
    pdus->clear();
    // A text that fits is built from the whole text with no header, so it matches buildDeliver
    // exactly and the reference goes unused.
    if (parts.size() == 1) {
        pdus->push_back(
            deliverPdu(sender, digits, coding, time, encodeUserData(codes, coding, {}), false));
        return true;
    }
    const int count = static_cast<int>(parts.size());
    // Part numbers start at 1 and must match the count written in every header.
    for (int part = 1; part <= count; ++part) {
        std::vector<uint8_t> header = concatHeader(concatenation, part, count);
        UserData userData = encodeUserData(parts[part - 1], coding, header);
        pdus->push_back(deliverPdu(sender, digits, coding, time, userData, true));
    }
    return true;
}

TextCoding codingFor(const std::string& utf8Text) {
    std::u32string codes;
    // Text that is not valid UTF-8 gets kGsm7, which leaves the UTF-8 error to the builder that
    // later decodes it.
    if (decodeUtf8(utf8Text, codes) && !fitsGsm7(codes)) return TextCoding::kUcs2;
    return TextCoding::kGsm7;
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
    // First octet 0x06 goes before TP-MR, the reference of the message reported on.
    appendOctet(pdu, 0x06);  // SMS-STATUS-REPORT, no more messages to send
    appendOctet(pdu, reference);
    appendOctet(pdu, static_cast<int>(digits.size()));
    appendAddressBody(recipient, digits, pdu);
    // The first stamp is the service-centre time; the second, the discharge time, is either the
    // same stamp or seven zero octets.
    appendTime(time, pdu);
    if (pending) {
        *pdu += "00000000000000";
    } else {
        appendTime(time, pdu);
    }
    // TP-ST, the status octet, comes last: 32 is written as "20".
    appendOctet(pdu, status);
    return true;
}

PduTime localTimeNow() {
    std::time_t now = std::time(nullptr);
    struct tm local;
    // localtime_r fills a caller-owned struct, and tm_gmtoff is the offset from UTC in seconds.
    localtime_r(&now, &local);
    PduTime time;
    time.year = local.tm_year + 1900;
    time.month = local.tm_mon + 1;
    time.day = local.tm_mday;
    time.hour = local.tm_hour;
    time.minute = local.tm_min;
    time.second = local.tm_sec;
    // 900 seconds make a quarter of an hour: an offset of +3600 gives 4.
    time.zoneQuarters = static_cast<int>(local.tm_gmtoff / 900);
    return time;
}

bool isHexText(const std::string& text) {
    // An empty or odd-length text is refused before any character is looked at.
    if (text.empty() || text.size() % 2 != 0) return false;
    for (char c : text) {
        if (hexValue(c) < 0) return false;
    }
    return true;
}

int tpduLength(const std::string& pdu) {
    if (!isHexText(pdu)) return -1;
    int octets = static_cast<int>(pdu.size() / 2);
    // The first octet is the service-centre length, not counting itself, hence the + 1.
    int serviceCentreOctets = 1 + hexValue(pdu[0]) * 16 + hexValue(pdu[1]);
    // For "05AB" the service-centre part would need 6 octets but only 2 are there, so the result
    // is -1.
    if (serviceCentreOctets > octets) return -1;
    return octets - serviceCentreOctets;
}

}  // namespace modemsim
