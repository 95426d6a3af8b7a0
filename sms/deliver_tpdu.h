// The SMS-DELIVER part of the decoder: TP-OA, TP-PID, TP-DCS, TP-SCTS, TP-UDL
// and the user data, read into a ReceivedPdu.
#ifndef TALVO_SMS_DELIVER_TPDU_H_
#define TALVO_SMS_DELIVER_TPDU_H_

#include <cstddef>

#include "sms/hex_reader.h"
#include "sms/received_pdu.h"

// The shortest PDU text that is read as an SMS-DELIVER; a shorter one with
// the DELIVER message type goes the status-report way.
constexpr size_t kShortestDeliver = 23;

// Reads the SMS-DELIVER whose first octet (already read into decoded.kind
// and decoded.headerFlag) ends at character `position` of `pdu`. Returns
// kReceivedMessage with the number, service-centre time stamp, TP-DCS,
// TP-UDL and the user data octets written, or kNothingUsable when the PDU is
// cut short or its address is longer than ReceivedPdu::kMaxNumberDigits.
PduResult decodeDeliver(const HexReader& pdu, size_t position, ReceivedPdu& decoded);

#endif  // TALVO_SMS_DELIVER_TPDU_H_
