// The UTF-8 decoder of SMS-DELIVER PDUs: the text read by TP-DCS as 3GPP
// TS 23.038 says, in UTF-8, with the concatenation element of its user-data
// header. Sender and time stamp are read exactly as decodePdu reads them.
#ifndef TALVO_SMS_UNICODE_DELIVER_H_
#define TALVO_SMS_UNICODE_DELIVER_H_

#include <string>

#include "sms/decoded_pdu.h"
#include "sms/text_encoding.h"
#include "sms/user_data_header.h"

struct UnicodeDeliver {
    PduResult result = PduResult::kNothingUsable;  // kReceivedMessage or kNothingUsable
    std::string sender;                            // as DecodedPdu::number
    std::string timeStamp;                         // as DecodedPdu::firstTimeStamp
    // UTF-8; for 8-bit data the upper-case hex digits of the user data after
    // the header.
    std::string text;
    TextEncoding encoding = TextEncoding::kGsm7;
    ConcatInfo concat;
    int headerFlag = 0;  // as DecodedPdu::headerFlag, also when nothing is usable
};

// Decodes an SMS-DELIVER PDU (hex text, service-centre part first, as a phone
// prints it after +CMGR). The user data is TP-UDL septets (7-bit) or octets,
// or as many as the text holds when it ends first.
//  - GSM 7-bit: the default alphabet and its extension table; after the
//    header the text starts at the next septet boundary (the fill bits). An
//    escape before a code the extension table lacks reads that code in the
//    default alphabet; an escape as the last septet is dropped.
//  - UCS-2: read as UTF-16; surrogate pairs give one character, an unpaired
//    surrogate gives U+FFFD and a trailing odd octet is dropped.
//  - 8-bit data: hex digits, see UnicodeDeliver::text.
// U+0000 is left out of the text in every encoding. Anything that is not a
// usable SMS-DELIVER for decodePdu, or whose header is longer than its user
// data or malformed (see readUserDataHeader), gives kNothingUsable.
// Reads nothing past the end of the text.
UnicodeDeliver decodeDeliverUnicode(const char* pdu);

#endif  // TALVO_SMS_UNICODE_DELIVER_H_
