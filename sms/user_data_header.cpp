/*
 * Parses a user-data header. readUserDataHeader checks TP-UDHL + 1 against the octets held, then
 * walks the identifier, length and data of each element. It refuses with a HeaderFault at the
 * first element that does not fit, and hands 8-bit and 16-bit concatenation elements to
 * readConcat. On success the header records TP-UDHL + 1 as its octet count.
 */
#include "sms/user_data_header.h"

namespace {

constexpr unsigned char kConcatEightBit = 0x00;
constexpr unsigned char kConcatSixteenBit = 0x08;
constexpr size_t kConcatEightBitLength = 3;
constexpr size_t kConcatSixteenBitLength = 4;

// Reads the data of a concatenation element; `data` holds `length` octets.
// Returns false for an element of another length, which is then not one.
bool readConcat(unsigned char identifier, const unsigned char* data, size_t length,
                ConcatInfo& concat) {
    ConcatInfo read;
    if (identifier == kConcatEightBit && length == kConcatEightBitLength) {
        read.reference = data[0];
    } else if (identifier == kConcatSixteenBit && length == kConcatSixteenBitLength) {
        read.sixteenBitReference = true;
        read.reference = (data[0] << 8) | data[1];
        // Moving data on by one lets the shared lines below read count and number at data[1] and
        // data[2] in both layouts. For example, 08 04 B9 DB 03 02 gives reference 0xB9DB, count 3
        // and number 2.
        ++data;
    } else {
        return false;
    }
    read.count = data[1];
    read.number = data[2];
    // Count 0, number 0 or a number above the count leave present false, though the element is
    // still taken as read.
    read.present = read.count > 0 && read.number > 0 && read.number <= read.count;
    concat = read;
    return true;
}

}  // namespace

bool readUserDataHeader(const unsigned char* userData, size_t userDataOctets,
                        UserDataHeader& header) {
    // Reset first, so a refused header carries only its fault and no element from an earlier call
    // or from a partly walked header.
    header = UserDataHeader();
    UserDataHeader read;
    const auto refuse = [&header](HeaderFault fault) {
        header.fault = fault;
        return false;
    };
    if (userDataOctets == 0) return refuse(HeaderFault::kNoUserData);
    const size_t octets = static_cast<size_t>(userData[0]) + 1;
    if (octets > userDataOctets) return refuse(HeaderFault::kLongerThanUserData);

    size_t position = 1;
    while (position < octets) {
        if (octets - position < 2) return refuse(HeaderFault::kElementWithoutLength);
        const unsigned char identifier = userData[position];
        const size_t length = userData[position + 1];
        position += 2;
        if (length > octets - position) return refuse(HeaderFault::kElementPastHeader);
        if (identifier == kConcatEightBit || identifier == kConcatSixteenBit) {
            // A later concatenation element overwrites an earlier one; elements with other
            // identifiers are stepped over by their length.
            readConcat(identifier, userData + position, length, read.concat);
        }
        position += length;
    }
    read.octets = octets;
    header = read;
    return true;
}
