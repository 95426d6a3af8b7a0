#include "sms/status_report_tpdu.h"

#include "sms/pdu_fields.h"

namespace {

// A status report's PDU text must be at least this many characters longer
// than its address has digits.
constexpr size_t kStatusReportCharacters = 33;

}  // namespace

PduResult decodeStatusReport(const HexReader& pdu, size_t position, ReceivedPdu& decoded) {
    if (!pdu.has(position, 3)) return PduResult::kNothingUsable;
    int messageReference = pdu.octet(position);
    int digits = pdu.octet(position + 2);
    position += 6;  // TP-MR, address length and type of address
    if (static_cast<size_t>(digits) + kStatusReportCharacters > pdu.length()) {
        return PduResult::kNothingUsable;
    }
    if (digits > ReceivedPdu::kMaxNumberDigits) return PduResult::kNothingUsable;
    size_t digitCharacters = addressCharacters(digits);
    // Address digits, TP-SCTS, TP-DT and TP-ST.
    if (!pdu.has(position, digitCharacters / 2 + 2 * kTimeStampOctets + 1)) {
        return PduResult::kNothingUsable;
    }
    decoded.number = formatNumber(pdu, position, digits);
    position += digitCharacters;
    formatTimeStamp(pdu, position, decoded.firstTimeStamp);
    position += 2 * kTimeStampOctets;
    size_t dischargeTime = position;
    position += 2 * kTimeStampOctets;
    decoded.status = pdu.octet(position);
    decoded.reference = messageReference;

    if (pdu.octet(dischargeTime) == 0x00) return PduResult::kReportNotYetReceived;
    formatTimeStamp(pdu, dischargeTime, decoded.secondTimeStamp);
    return PduResult::kStatusReport;
}
