#include "sms/pdu_fields.h"

size_t addressCharacters(int digits) { return static_cast<size_t>(digits + digits % 2); }

std::string formatNumber(const HexReader& pdu, size_t position, int digits) {
    std::string number = "+";
    for (int i = 0; i < digits; ++i) {
        // Each pair of characters holds two digits, the later one first.
        size_t pair = position + static_cast<size_t>(i - i % 2);
        number += pdu.at(pair + (i % 2 == 0 ? 1 : 0));
    }
    return number;
}

std::string formatTimeStamp(const HexReader& pdu, size_t position) {
    static const char kSeparators[] = "-- ::";
    std::string stamp = "20";
    for (size_t field = 0; field < 6; ++field) {
        size_t octet = position + 2 * field;
        stamp += pdu.at(octet + 1);
        stamp += pdu.at(octet);
        if (field < 5) stamp += kSeparators[field];
    }
    return stamp;
}
