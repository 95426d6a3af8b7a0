#include "sms/pdu_fields.h"

size_t addressCharacters(int digits) { return static_cast<size_t>(digits + digits % 2); }

void formatNumber(const HexReader& pdu, size_t position, int digits, char* out) {
    char* p = out;
    *p++ = '+';
    for (int i = 0; i < digits; ++i) {
        // Each pair of characters holds two digits, the later one first.
        size_t pair = position + static_cast<size_t>(i - i % 2);
        *p++ = pdu.at(pair + (i % 2 == 0 ? 1 : 0));
    }
    *p = '\0';
}

void formatTimeStamp(const HexReader& pdu, size_t position, char* out) {
    static const char kSeparators[] = "-- ::";
    char* p = out;
    *p++ = '2';
    *p++ = '0';
    for (size_t field = 0; field < 6; ++field) {
        size_t octet = position + 2 * field;
        *p++ = pdu.at(octet + 1);
        *p++ = pdu.at(octet);
        if (field < 5) *p++ = kSeparators[field];
    }
    *p = '\0';
}
