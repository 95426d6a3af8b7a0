#include "sms/deliver_tpdu.h"

#include "sms/pdu_fields.h"
#include "sms/user_data.h"

PduResult decodeDeliver(const GsmCharset& charset, const HexReader& pdu, size_t position,
                        DecodedPdu& decoded) {
    if (!pdu.has(position, 2)) return PduResult::kNothingUsable;
    int digits = pdu.octet(position);
    position += 4;  // address length and type of address
    size_t digitCharacters = addressCharacters(digits);
    if (digits > DecodedPdu::kMaxNumberDigits) return PduResult::kNothingUsable;
    if (pdu.length() < digitCharacters + kShortestDeliver) return PduResult::kNothingUsable;
    // Address digits, TP-PID, TP-DCS, TP-SCTS and TP-UDL.
    if (!pdu.has(position, digitCharacters / 2 + 2 + kTimeStampOctets + 1)) {
        return PduResult::kNothingUsable;
    }
    formatNumber(pdu, position, digits, decoded.number);
    position += digitCharacters + 2;  // digits and TP-PID

    UserDataFormat format;
    format.coding = userDataCodingOf(pdu.octet(position));
    format.hasHeader = decoded.headerFlag != 0;
    position += 2;
    formatTimeStamp(pdu, position, decoded.firstTimeStamp);
    position += 2 * kTimeStampOctets;
    format.length = pdu.octet(position);
    position += 2;

    decodeUserData(charset, format, pdu.from(position), decoded.text, sizeof(decoded.text));
    return PduResult::kReceivedMessage;
}
