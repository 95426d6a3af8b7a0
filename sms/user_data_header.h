// The user-data header (TP-UDH) at the start of the user data when TP-UDHI
// is set: its length octet (TP-UDHL) and its information elements, of which
// the two concatenation elements (0x00, 8-bit reference, and 0x08, 16-bit
// reference) are read; every other element is skipped by its length.
#ifndef TALVO_SMS_USER_DATA_HEADER_H_
#define TALVO_SMS_USER_DATA_HEADER_H_

#include <cstddef>

// A concatenation element: this is part `number` of `count` of the message
// with `reference`.
struct ConcatInfo {
    // False when there is none, or when its count is 0, its number 0 or its
    // number above the count (such an element is ignored).
    bool present = false;
    bool sixteenBitReference = false;
    int reference = 0;  // 0..255, or 0..65535 with a 16-bit reference
    int count = 0;      // 1..255
    int number = 0;     // 1..count
};

// Why a header could not be read.
enum class HeaderFault {
    kNone,
    kNoUserData,          // TP-UDL 0: not even the header length is there
    kLongerThanUserData,  // TP-UDHL + 1 octets are more than the user data holds
    kElementPastHeader,   // an element's length runs past the end of the header
    kElementWithoutLength,  // the header ends after an element's identifier
};

struct UserDataHeader {
    size_t octets = 0;  // TP-UDHL + 1: the octets the header takes
    ConcatInfo concat;
    // kNone when the header was read; else why not (octets and concat then
    // stay 0 and absent).
    HeaderFault fault = HeaderFault::kNone;
};

// Reads the header at the start of `userData` (userDataOctets octets).
// Every information element is skipped by its length; of several
// concatenation elements the last one counts, and a concatenation element of
// the wrong length is skipped like any unknown one. Returns false when the
// header (TP-UDHL + 1 octets) is longer than the user data or an element runs
// past the end of the header; header.fault then says which.
bool readUserDataHeader(const unsigned char* userData, size_t userDataOctets,
                        UserDataHeader& header);

#endif  // TALVO_SMS_USER_DATA_HEADER_H_
