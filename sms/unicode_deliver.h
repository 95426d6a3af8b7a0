// The UTF-8 text of a received SMS-DELIVER: the user data read by TP-DCS as
// 3GPP TS 23.038 says, in UTF-8, with the concatenation element of its
// user-data header. It is derived from the one decoded ReceivedPdu, so sender
// and time stamp are those of the single-byte reading.
#ifndef TALVO_SMS_UNICODE_DELIVER_H_
#define TALVO_SMS_UNICODE_DELIVER_H_

#include <string>

#include "sms/received_pdu.h"
#include "sms/text_encoding.h"
#include "sms/user_data_header.h"

struct UnicodeDeliver {
    PduResult result = PduResult::kNothingUsable;  // kReceivedMessage or kNothingUsable
    std::string sender;                            // ReceivedPdu::number
    std::string timeStamp;                         // ReceivedPdu::firstTimeStamp
    // UTF-8; for 8-bit data the upper-case hex digits of the user data after
    // the header.
    std::string text;
    TextEncoding encoding = TextEncoding::kGsm7;
    ConcatInfo concat;
    int headerFlag = 0;  // ReceivedPdu::headerFlag, also when nothing is usable
    // kNone, or why the user-data header could not be read: the text is then
    // what could be read without it (see unicodeDeliverOf).
    HeaderFault headerFault = HeaderFault::kNone;
    // True when the text is the upper-case hex digits of all the user data
    // TP-UDL announces, because where the header ends is unknown.
    bool userDataInHex = false;
};

// The UTF-8 reading of `pdu`. The user data is TP-UDL septets (7-bit) or
// octets, or as many as the PDU held when it ended first.
//  - GSM 7-bit: the default alphabet and its extension table; after the
//    header the text starts at the next septet boundary (the fill bits). An
//    escape before a code the extension table lacks reads that code in the
//    default alphabet; an escape as the last septet is dropped.
//  - UCS-2: read as UTF-16; surrogate pairs give one character, an unpaired
//    surrogate gives U+FFFD and a trailing odd octet is dropped.
//  - 8-bit data: hex digits, see UnicodeDeliver::text.
// U+0000 is left out of the text in every encoding. Anything that is not a
// usable SMS-DELIVER (kReceivedMessage) gives kNothingUsable.
// A DELIVER whose header cannot be read (ReceivedPdu::headerReadable false)
// is still read, without a concatenation element, headerFault saying why:
//  - its header length fits the user data but an element inside is broken:
//    the text after those TP-UDHL + 1 octets, read as above;
//  - TP-UDL is 0 or the header length goes past the user data: the user
//    data as hex digits (userDataInHex), nothing of it skipped.
UnicodeDeliver unicodeDeliverOf(const ReceivedPdu& pdu);

// decodeReceivedPdu, then unicodeDeliverOf: for the codec's tests and tools.
UnicodeDeliver decodeDeliverUnicode(const char* pdu);

#endif  // TALVO_SMS_UNICODE_DELIVER_H_
