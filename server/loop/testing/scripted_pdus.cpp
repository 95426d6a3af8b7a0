/*
 * Builds the hex PDUs that FakePhone slots hold, and reads back the SMS-SUBMIT PDUs it is given.
 * deliverPdu and statusReportPdu join hex fields: an empty service-centre part, the first octet,
 * an address from encodeAddress, fixed timestamps and, for a delivery, a length octet and packed
 * user data. describeSubmit walks a submit's octets field by field. It falls back to the verbatim
 * "submit" line when the PDU is too short, its data coding scheme is not 0x00, or it carries a
 * user-data header.
 */
#include "server/loop/testing/scripted_pdus.h"

#include <cstring>
#include <vector>

#include "sms/gsm_charset.h"
#include "sms/hex_reader.h"
#include "sms/pdu_encoder.h"
#include "sms/user_data.h"

namespace {

const char kNoServiceCentre[] = "00";
const char kReceivedAt[] = "62215101020300";  // 2026-12-15 10:20:30 +00
const char kReportedAt[] = "62215101021300";  // 2026-12-15 10:20:31 +00
const char kNeverDischarged[] = "00000000000000";

constexpr int kStatusReportRequested = 0x20;
constexpr int kHeaderIndicator = 0x40;

std::string hexOctet(int value) {
    const char digits[] = "0123456789ABCDEF";
    // Gives two uppercase hex digits of the low byte: 42 gives "2A", and 300 gives "2C".
    return {digits[(value >> 4) & 0x0F], digits[value & 0x0F]};
}

std::string addressOf(const std::string& number) {
    char address[64];
    encodeAddress(number.c_str(), true, address, sizeof address);
    return address;
}

// Reads a semi-octet address of `digits` digits and type `type` at octet
// `at` of `octets`: "+" and the digits for an international one.
std::string numberOf(const std::vector<unsigned char>& octets, size_t at, int digits, int type) {
    // Type 0x91 gets a leading "+", and any other type gets none.
    std::string number = type == 0x91 ? "+" : "";
    // Semi-octet order: digit i comes from octet at + i/2, using the octet itself for even i and
    // its high nibble for odd i. The size check stops reading at the end of the data.
    for (int i = 0; i < digits && at + i / 2 < octets.size(); ++i) {
        const int octet = octets[at + i / 2];
        number += GsmCharset::hexDigit(i % 2 == 0 ? octet : octet >> 4);
    }
    return number;
}

}  // namespace

std::string deliverPdu(const std::string& sender, const std::string& text) {
    GsmCharset charset;
    char userData[400];
    // The length octet below is text.size(), so it matches the septet count only while every
    // character takes one septet.
    packSeptets(charset, text.c_str(), userData, sizeof userData);
    return std::string(kNoServiceCentre) + "04" + addressOf(sender) + "0000" + kReceivedAt +
           hexOctet(static_cast<int>(text.size())) + userData;
}

std::string statusReportPdu(const std::string& number, int reference, int status,
                            bool notYetReceived) {
    // Fields in order: no centre, the first octet, TP-MR from `reference`, the recipient, the
    // service-centre time, the discharge time, and TP-ST.
    return std::string(kNoServiceCentre) + "06" + hexOctet(reference) + addressOf(number) +
           kReportedAt + (notYetReceived ? kNeverDischarged : kReportedAt) + hexOctet(status);
}

std::string unusablePdu() { return "07911326040000F0040B9113"; }

std::string describeSubmit(const std::string& pdu, int tpduLength) {
    const std::string verbatim = "submit " + std::to_string(tpduLength) + " " + pdu;
    const std::vector<unsigned char> octets = HexReader(pdu.c_str(), pdu.size()).octets();
    // Service centre, first octet, TP-MR, destination, TP-PID, TP-DCS, TP-UDL.
    size_t at = 0;
    // With no octets there is nothing to read.
    if (octets.empty()) return verbatim;
    const size_t centreOctets = octets[at++];
    // The centre and four more octets (first octet, TP-MR, address length, address type) must all
    // be there before any of them is read.
    if (at + centreOctets + 4 > octets.size()) return verbatim;
    // The centre's length octet counts its type octet too, so a length of 7 gives 12 digits, read
    // from the octet after the type.
    const std::string centre =
        centreOctets == 0
            ? ""
            : numberOf(octets, at + 1, 2 * static_cast<int>(centreOctets - 1), octets[at]);
    at += centreOctets;
    const int firstOctet = octets[at++];
    ++at;  // TP-MR
    const int digits = octets[at++];
    const int type = octets[at++];
    const std::string destination = numberOf(octets, at, digits, type);
    // Destination digits take (digits+1)/2 octets, so 11 digits take 6. The extra 1 skips TP-PID
    // and leaves `at` on TP-DCS.
    at += static_cast<size_t>(digits + 1) / 2 + 1;  // digits and TP-PID
    // Only DCS 0x00 with no header indicator is described as one plain 7-bit message. The size
    // check also makes sure that DCS and TP-UDL are both present.
    if (at + 2 > octets.size() || octets[at] != 0x00 || (firstOctet & kHeaderIndicator) != 0) {
        return verbatim;
    }
    const int septets = octets[at + 1];
    // The user data runs to the end of the PDU, and unpackSeptets takes `septets` characters from
    // it into a 256-character buffer.
    const std::vector<unsigned char> userData(octets.begin() + static_cast<long>(at) + 2,
                                              octets.end());
    GsmCharset charset;
    char text[256];
    unpackSeptets(charset, userData, septets, text, sizeof text);
    std::string description = "send " + destination + " " + text + " [";
    // A centre number of odd length ends in an F filler.
    if (!centre.empty() && (centre.back() == 'F')) {
        description += centre.substr(0, centre.size() - 1);
    } else {
        description += centre;
    }
    // REPORT is 1 when the first octet has bit 0x20 set, and 0 otherwise.
    return description + " " + ((firstOctet & kStatusReportRequested) != 0 ? "1" : "0") + "]";
}
