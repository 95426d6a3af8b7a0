// The SMS-DELIVER part of the decoder: TP-OA, TP-PID, TP-DCS, TP-SCTS, TP-UDL
// and the user data, read into a DecodedPdu.
#ifndef TALVO_SMS_DELIVER_TPDU_H_
#define TALVO_SMS_DELIVER_TPDU_H_

#include <cstddef>

#include "sms/decoded_pdu.h"
#include "sms/gsm_charset.h"
#include "sms/hex_reader.h"

// The shortest PDU text that is read as an SMS-DELIVER; a shorter one with
// the DELIVER message type goes the status-report way.
constexpr size_t kShortestDeliver = 23;

// Reads the SMS-DELIVER whose first octet (already read into decoded.kind
// and decoded.headerFlag) ends at character `position` of `pdu`. Returns
// kReceivedMessage with the number, text and service-centre time stamp
// written, or kNothingUsable when the PDU is cut short or its address is
// longer than DecodedPdu::kMaxNumberDigits.
PduResult decodeDeliver(const GsmCharset& charset, const HexReader& pdu, size_t position,
                        DecodedPdu& decoded);

#endif  // TALVO_SMS_DELIVER_TPDU_H_
