// The nine-line record (sms/sms_message.h) of a message or report the phone
// received, as the inbox and received folders file it: the PDU's number as
// sender, the gateway's own number as recipient, the service-centre time
// stamp, the report's reference and status, the TPDU kind as pduType, the
// header flag, and six tries (a received message is never sent, but every
// record carries the field).
#ifndef TALVO_SPOOL_RECEIVED_RECORD_H_
#define TALVO_SPOOL_RECEIVED_RECORD_H_

#include <string>

#include "sms/received_pdu.h"
#include "sms/sms_message.h"

// The text line of a status report's record: its PDU carries no text.
constexpr const char* kReportText = "0";

// The record of `pdu` (a usable one: kReceivedMessage, kStatusReport or
// kReportNotYetReceived) for the gateway whose number is `ownNumber`, with
// `text` as its text. Every text is cut to its field.
SmsMessage receivedRecord(const ReceivedPdu& pdu, const char* ownNumber, const std::string& text);

#endif  // TALVO_SPOOL_RECEIVED_RECORD_H_
