/*
 * Reads address digits and time stamps from PDU hex text through HexReader::at, swapping each
 * character pair because semi-octets store the later digit first.
 */
#include "sms/pdu_fields.h"

size_t addressCharacters(int digits) { return static_cast<size_t>(digits + digits % 2); }

std::string formatNumber(const HexReader& pdu, size_t position, int digits) {
    std::string number(static_cast<size_t>(digits) + 1, '+');
    for (int i = 0; i < digits; ++i) {
        // Each pair of characters holds two digits, the later one first.
        size_t pair = position + static_cast<size_t>(i - i % 2);
        // For "2143F5" and 5 digits this gives "+12345"; the F filler is never read.
        number[static_cast<size_t>(i) + 1] = pdu.at(pair + (i % 2 == 0 ? 1 : 0));
    }
    return number;
}

void formatTimeStamp(const HexReader& pdu, size_t position, char (&stamp)[kTimeStampSize]) {
    static const char kSeparators[] = "-- ::";
    size_t length = 0;
    stamp[length++] = '2';
    stamp[length++] = '0';
    for (size_t field = 0; field < 6; ++field) {
        size_t octet = position + 2 * field;
        stamp[length++] = pdu.at(octet + 1);
        stamp[length++] = pdu.at(octet);
        // Two century characters, twelve digit characters and five separators make 19, so the zero
        // byte lands at index 19 of kTimeStampSize.
        if (field < 5) stamp[length++] = kSeparators[field];
    }
    stamp[length] = '\0';
}
