#include "phone/slot_answer.h"

#include <string>

#include "phone/reply_lines.h"
#include "sms/decimal_text.h"

namespace {

// Unsolicited result codes whose next line is a PDU of their own.
bool bringsItsOwnPdu(const ReplyLines& line) {
    return line.beginsWith("+CMT:") || line.beginsWith("+CDS:") || line.beginsWith("+CBM:");
}

}  // namespace

SlotRead slotInAnswer(std::string_view answer) {
    const std::string_view header = "+CMGR:";
    SlotRead read;
    ReplyLines lines(answer);
    bool headerSeen = false;
    bool skipPdu = false;
    while (lines.next()) {
        if (!headerSeen) {
            headerSeen = lines.beginsWith(header);
            if (headerSeen) {
                // Read from a copy of the line: the answer need not be
                // zero-terminated where its last line ends.
                const std::string rest(lines.line().substr(header.size()));
                read.stat = parseDecimal(rest.c_str(), LeadingBlanks::kSpaceAndTab);
            }
        } else if (bringsItsOwnPdu(lines)) {
            skipPdu = true;
        } else if (isHexText(lines.line())) {
            if (skipPdu) {
                skipPdu = false;
                continue;
            }
            read.found = true;
            read.pdu.assign(lines.line().data(), lines.line().size());
            return read;
        }
    }
    return SlotRead();
}
