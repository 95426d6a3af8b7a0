/*
 * Reads an SMS-DELIVER's fields after the first octet into a ReceivedPdu, checking the address
 * limit and the PDU length first, then moving a character position through the fields in order.
 */
#include "sms/deliver_tpdu.h"

#include "sms/pdu_fields.h"

PduResult decodeDeliver(const HexReader& pdu, size_t position, ReceivedPdu& decoded) {
    if (!pdu.has(position, 2)) return PduResult::kNothingUsable;
    int digits = pdu.octet(position);
    // The length octet counts address digits, not octets; the four characters skipped are that
    // octet and the type-of-address octet.
    position += 4;  // address length and type of address
    size_t digitCharacters = addressCharacters(digits);
    if (digits > ReceivedPdu::kMaxNumberDigits) return PduResult::kNothingUsable;
    if (pdu.length() < digitCharacters + kShortestDeliver) return PduResult::kNothingUsable;
    // Address digits, TP-PID, TP-DCS, TP-SCTS and TP-UDL.
    if (!pdu.has(position, digitCharacters / 2 + 2 + kTimeStampOctets + 1)) {
        return PduResult::kNothingUsable;
    }
    decoded.number = formatNumber(pdu, position, digits);
    // Skips the address digit characters and the two characters of TP-PID, which is not kept.
    position += digitCharacters + 2;  // digits and TP-PID

    decoded.dataCoding = pdu.octet(position);
    position += 2;
    formatTimeStamp(pdu, position, decoded.firstTimeStamp);
    position += 2 * kTimeStampOctets;
    decoded.userDataLength = pdu.octet(position);
    position += 2;

    decoded.userData = pdu.from(position).octets();
    return PduResult::kReceivedMessage;
}
