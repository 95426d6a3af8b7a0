#include "tools/modemsim/stored_pdu.h"

#include <cstdlib>

namespace modemsim {

namespace {

// Octet `octet` of the hex text, or -1 beyond its end.
int octetAt(const std::string& pdu, size_t octet) {
    if (pdu.size() < 2 * octet + 2) return -1;
    const std::string hex = pdu.substr(2 * octet, 2);
    if (hex.find_first_not_of("0123456789ABCDEFabcdef") != std::string::npos) return -1;
    return static_cast<int>(std::strtoul(hex.c_str(), nullptr, 16));
}

}  // namespace

int messageTypeOf(const std::string& pdu) {
    const int centre = octetAt(pdu, 0);
    if (centre < 0) return -1;
    const int first = octetAt(pdu, static_cast<size_t>(centre) + 1);
    return first < 0 ? -1 : first & 0x03;
}

int messageClassOf(const std::string& pdu) {
    // Service centre, first octet, then the sender: its digit count, type and digits.
    const int centre = octetAt(pdu, 0);
    if (centre < 0) return -1;
    const size_t sender = static_cast<size_t>(centre) + 2;
    const int digits = octetAt(pdu, sender);
    if (digits < 0) return -1;
    const int dcs = octetAt(pdu, sender + 2 + static_cast<size_t>(digits + 1) / 2 + 1);
    if (dcs < 0) return -1;
    if ((dcs & 0xC0) == 0x00 && (dcs & 0x10) != 0) return dcs & 0x03;  // general data coding
    if ((dcs & 0xF0) == 0xF0) return dcs & 0x03;                        // data coding / class
    return -1;
}

}  // namespace modemsim
