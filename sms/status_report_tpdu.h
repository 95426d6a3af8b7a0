// The SMS-STATUS-REPORT part of the decoder: TP-MR, TP-RA, TP-SCTS, TP-DT
// and TP-ST, read into a ReceivedPdu. Whatever follows TP-ST is not read.
#ifndef TALVO_SMS_STATUS_REPORT_TPDU_H_
#define TALVO_SMS_STATUS_REPORT_TPDU_H_

#include <cstddef>

#include "sms/hex_reader.h"
#include "sms/received_pdu.h"

// Reads the status report whose first octet ends at character `position` of
// `pdu`. Returns kStatusReport with the number, reference, status and both
// time stamps written; kReportNotYetReceived, with no discharge time, when
// the discharge time's first octet is zero; kNothingUsable when the PDU is
// cut short or its address is longer than ReceivedPdu::kMaxNumberDigits.
PduResult decodeStatusReport(const HexReader& pdu, size_t position, ReceivedPdu& decoded);

#endif  // TALVO_SMS_STATUS_REPORT_TPDU_H_
