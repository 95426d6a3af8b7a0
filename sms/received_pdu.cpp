// decodeReceivedPdu: the service-centre information and the first octet,
// then the SMS-DELIVER or SMS-STATUS-REPORT part, then the user-data header.
#include "sms/received_pdu.h"

#include <cstring>

#include "sms/deliver_tpdu.h"
#include "sms/hex_reader.h"
#include "sms/status_report_tpdu.h"
#include "sms/text_encoding.h"

namespace {

// The shortest text isHexPdu accepts; anything shorter makes decodeReceivedPdu return a default
// ReceivedPdu, with result kNothingUsable and kind kNone.
constexpr size_t kMinPduLength = 16;
// TP-MTI is the low two bits of the first octet; 0x02, the status report, has no constant here and
// is reached through the else branch.
constexpr int kMessageTypeMask = 0x03;
constexpr int kMessageTypeDeliver = 0x00;
constexpr int kMessageTypeSubmit = 0x01;
constexpr int kMessageTypeReserved = 0x03;  // read as a DELIVER (TS 23.040 9.2.3.1)
// TP-UDHI is read before the message type is known, so even a SUBMIT or a refused PDU reports
// headerFlag.
constexpr int kHeaderIndicator = 0x40;

// A result that carries nothing but what the first octet said.
ReceivedPdu nothingUsable(const ReceivedPdu& decoded) {
    ReceivedPdu refused;
    refused.kind = decoded.kind;
    refused.headerFlag = decoded.headerFlag;
    return refused;
}

void readHeader(ReceivedPdu& decoded) {
    // Without TP-UDHI, headerReadable stays false and header keeps its initial value.
    if (decoded.headerFlag == 0) return;
    decoded.headerReadable = readUserDataHeader(decoded.userData.data(),
                                                announcedUserDataOctets(decoded), decoded.header);
}

}  // namespace

ReceivedPdu decodeReceivedPdu(const char* pduText) {
    ReceivedPdu decoded;
    if (!isHexPdu(pduText)) return decoded;
    const HexReader pdu(pduText, std::strlen(pduText));

    // Only the low hex digit of the service-centre length counts.
    size_t position = 2 + 2 * static_cast<size_t>(GsmCharset::hexValue(pduText[1]));
    if (!pdu.has(position, 1)) return decoded;
    int firstOctet = pdu.octet(position);
    position += 2;
    decoded.headerFlag = (firstOctet & kHeaderIndicator) != 0 ? 1 : 0;

    const int messageType = firstOctet & kMessageTypeMask;
    if (messageType == kMessageTypeSubmit) {
        decoded.kind = PduKind::kSubmit;
        decoded.result = PduResult::kStoredSubmit;
        return decoded;
    }
    // A DELIVER or reserved type shorter than kShortestDeliver goes to the status-report branch
    // instead.
    if ((messageType == kMessageTypeDeliver || messageType == kMessageTypeReserved) &&
        pdu.length() >= kShortestDeliver) {
        decoded.kind = PduKind::kDeliver;
        decoded.result = decodeDeliver(pdu, position, decoded);
        if (decoded.result == PduResult::kReceivedMessage) readHeader(decoded);
    } else {
        decoded.kind = PduKind::kStatusReport;
        decoded.result = decodeStatusReport(pdu, position, decoded);
    }
    // Fields a decoder filled before giving up are dropped, so the caller sees only kind and
    // headerFlag.
    if (decoded.result == PduResult::kNothingUsable) return nothingUsable(decoded);
    return decoded;  // moved, not copied
}

size_t announcedUserDataOctets(const ReceivedPdu& pdu) {
    size_t announced = static_cast<size_t>(pdu.userDataLength);
    if (textEncodingOfDataCoding(pdu.dataCoding) == TextEncoding::kGsm7) {
        // Rounds septets up to whole octets: TP-UDL 5 gives (35 + 7) / 8 = 5, and 160 gives 140.
        announced = (announced * 7 + 7) / 8;
    }
    // Clamped to the octets present, so readHeader is never given more than userData holds.
    return announced < pdu.userData.size() ? announced : pdu.userData.size();
}

bool isHexPdu(const char* text) {
    size_t length = std::strlen(text);
    if (length < kMinPduLength) return false;
    for (size_t i = 0; i + 1 < length; ++i) {
        char c = text[i];
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
    }
    return true;
}
