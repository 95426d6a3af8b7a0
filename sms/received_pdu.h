// ReceivedPdu: a PDU read from a phone's message slot, decoded once. It says
// what the PDU is to the gateway (PduResult), which TPDU it held (PduKind),
// the fields of an SMS-DELIVER or SMS-STATUS-REPORT, and for an SMS-DELIVER
// its user data as octets, with what TP-DCS, TP-UDL and the user-data header
// say about them. Both texts the gateway files are derived from this one
// value, never by reading the PDU text again: the single-byte text
// (latin1TextOf, sms/user_data.h) and the UTF-8 text (unicodeDeliverOf,
// sms/unicode_deliver.h).
#ifndef TALVO_SMS_RECEIVED_PDU_H_
#define TALVO_SMS_RECEIVED_PDU_H_

#include <cstddef>
#include <string>
#include <vector>

#include "sms/user_data_header.h"

// What a decoded PDU means to the gateway; the numbers are the slot-read
// codes the gateway has always used.
enum class PduResult : int {
    kNothingUsable = 0,         // not a PDU, cut short or beyond the limits
    kStatusReport = 2,          // a delivery report with its discharge time
    kReceivedMessage = 3,       // an SMS-DELIVER
    kReportNotYetReceived = 4,  // a report whose discharge time is all zeros
    // An SMS-SUBMIT (TP-MTI 01): a message written to be sent, as a phone
    // keeps its sent and unsent ones in a slot. Never a received message.
    kStoredSubmit = 5,
};

// The TPDU the first octet named (the pduType line of a message file).
enum class PduKind : int {
    kNone = 0,
    kDeliver = 1,
    kStatusReport = 2,
    kSubmit = 3,  // an outgoing message: never filed
};

// What each result fills in; every field left out keeps its initial value:
//  - kReceivedMessage: number, firstTimeStamp, dataCoding, userDataLength,
//    userData and, when headerFlag is 1, headerReadable and header.
//  - kStatusReport: number, reference, status, both time stamps.
//  - kReportNotYetReceived: number, reference, status, firstTimeStamp.
//  - kStoredSubmit: nothing but kind (kSubmit) and headerFlag.
//  - kNothingUsable: nothing but kind and headerFlag, which are set as soon
//    as the first octet has been read, even when the rest is unusable.
struct ReceivedPdu {
    // Longest address the decoder accepts, in digits.
    static constexpr int kMaxNumberDigits = 20;

    PduResult result = PduResult::kNothingUsable;
    PduKind kind = PduKind::kNone;
    int headerFlag = 0;           // 1 when TP-UDHI says the user data begins with a header
    std::string number;           // "+" and digits: the sender, or the recipient a report is about
    // Service-centre time stamp, "YYYY-MM-DD hh:mm:ss", and a report's
    // discharge time; "" when not filled in. Kept in place: a report
    // decodes without allocating for them.
    char firstTimeStamp[20] = "";
    char secondTimeStamp[20] = "";
    int reference = 0;            // a report's message reference
    int status = 0;               // a report's status octet

    int dataCoding = 0;      // TP-DCS
    int userDataLength = 0;  // TP-UDL: septets for 7-bit text, else octets
    // Every whole octet of the text from TP-UD to its end: more than TP-UDL
    // announces when the phone printed more, fewer when the text ends first.
    std::vector<unsigned char> userData;
    // With headerFlag 1: whether the header fits the user data TP-UDL
    // announces (see readUserDataHeader), and what it says.
    bool headerReadable = false;
    UserDataHeader header;
};

// Decodes one PDU text as a phone prints it after +CMGR: upper-case hex,
// service-centre information first. The message type of the first octet
// (TP-MTI, 3GPP TS 23.040 9.2.3.1) picks the part: 00 DELIVER, and the
// reserved 11 read as one, when the text is long enough for one (else the
// status report); 10 the status report; 01 an SMS-SUBMIT, which is not
// decoded further (kStoredSubmit). Reads no further than the end of the
// text and gives a result for every input.
ReceivedPdu decodeReceivedPdu(const char* pdu);

// The octets of `pdu.userData` that TP-UDL announces (septets packed for
// 7-bit text as TP-DCS names it), or as many as there are when fewer.
size_t announcedUserDataOctets(const ReceivedPdu& pdu);

// True when `text` is longer than 15 characters and every character but
// the last is "0".."9" or "A".."F".
bool isHexPdu(const char* text);

#endif  // TALVO_SMS_RECEIVED_PDU_H_
