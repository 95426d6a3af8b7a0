// DecodedPdu: a received PDU as fixed-size single-byte fields, the form the
// codec's tests and tools compare with other decoders (see pdu_decoder.h).
// The daemon works on ReceivedPdu (sms/received_pdu.h) instead.
#ifndef TALVO_SMS_DECODED_PDU_H_
#define TALVO_SMS_DECODED_PDU_H_

#include "sms/received_pdu.h"

// What each result fills in; every field left out keeps its initial value:
//  - kReceivedMessage: number, text, firstTimeStamp.
//  - kStatusReport: number, reference, status, both time stamps.
//  - kReportNotYetReceived: number, reference, status, firstTimeStamp.
//  - kNothingUsable: nothing but kind and headerFlag, which are set as soon
//    as the first octet has been read, even when the rest is unusable.
struct DecodedPdu {
    // Buffer sizes, terminating zero included: "+" and 20 digits; 160
    // characters; "YYYY-MM-DD hh:mm:ss".
    static constexpr int kNumberSize = 22;
    static constexpr int kTextSize = 161;
    static constexpr int kTimeStampSize = 20;
    // Longest address the decoder accepts, in digits.
    static constexpr int kMaxNumberDigits = kNumberSize - 2;
    static_assert(kMaxNumberDigits == ReceivedPdu::kMaxNumberDigits, "one limit");

    PduResult result = PduResult::kNothingUsable;
    PduKind kind = PduKind::kNone;
    char number[kNumberSize] = "";              // sender, or the recipient a report is about
    char text[kTextSize] = "";                  // SMS-DELIVER only
    char firstTimeStamp[kTimeStampSize] = "";   // service-centre time stamp
    char secondTimeStamp[kTimeStampSize] = "";  // a report's discharge time
    int reference = 0;                          // a report's message reference
    int status = 0;                             // a report's status octet
    int headerFlag = 0;                         // 1 when the user data begins with a header
};

#endif  // TALVO_SMS_DECODED_PDU_H_
