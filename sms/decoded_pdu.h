// DecodedPdu: everything the decoder reads from one received PDU, and the two
// enums that describe it: what the gateway is to do with it (PduResult) and
// which TPDU it held (PduKind).
#ifndef TALVO_SMS_DECODED_PDU_H_
#define TALVO_SMS_DECODED_PDU_H_

// What a decoded PDU means to the gateway; the numbers are the slot-read
// codes the gateway has always used.
enum class PduResult : int {
    kNothingUsable = 0,         // not a PDU, cut short or beyond the limits
    kStatusReport = 2,          // a delivery report with its discharge time
    kReceivedMessage = 3,       // an SMS-DELIVER
    kReportNotYetReceived = 4,  // a report whose discharge time is all zeros
};

// The TPDU the first octet named (the pduType line of a message file).
enum class PduKind : int {
    kNone = 0,
    kDeliver = 1,
    kStatusReport = 2,
};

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
