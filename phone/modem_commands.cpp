// The AT-command half of GsmModem: connect, readSlot, deleteSlot,
// sendMessage and disconnect, each a short dialogue judged by how its
// exchanges ended and by the lines of their answers.
#include <cstdio>
#include <string_view>

#include "phone/gsm_modem.h"
#include "sms/decimal_text.h"
#include "sms/gsm_charset.h"
#include "sms/pdu_decoder.h"
#include "sms/pdu_encoder.h"
#include "sms/sms_message.h"

namespace {

const int kTriesForReceived = 6;

// "AT+CMGR=" and the like followed by a number; the buffer always suffices.
void commandWithNumber(const char* prefix, int number, char* out, size_t outSize) {
    char digits[kDecimalTextSize];
    std::snprintf(out, outSize, "%s%s", prefix, decimalText(number, digits));
}

// Copies `text` into a field of `size` bytes, cutting it to fit.
void copyField(char* field, size_t size, const char* text) {
    std::snprintf(field, size, "%s", text != nullptr ? text : "");
}

// What a record read from a slot holds in the fields that its PDU did not
// fill: the text of a delivery report, everything of an unusable PDU.
const char kNotInPdu[] = "0";

// Unsolicited result codes whose next line is a PDU of their own.
bool bringsItsOwnPdu(const ReplyLines& line) {
    return line.beginsWith("+CMT:") || line.beginsWith("+CDS:") || line.beginsWith("+CBM:");
}

// The PDU in an answer to AT+CMGR: the first line of PDU text after the
// "+CMGR:" header, passing over unsolicited result codes (and their PDUs)
// between the two. Empty when there is none.
std::string_view slotPdu(std::string_view answer) {
    ReplyLines lines(answer);
    bool headerSeen = false;
    bool skipPdu = false;
    while (lines.next()) {
        if (!headerSeen) {
            headerSeen = lines.beginsWith("+CMGR:");
        } else if (bringsItsOwnPdu(lines)) {
            skipPdu = true;
        } else if (isPduText(lines.line())) {
            if (!skipPdu) return lines.line();
            skipPdu = false;
        }
    }
    return {};
}

// The message reference of the "+CMGS: <ref>" line in `reply` (a
// zero-terminated text), or -1 when there is no such line.
int messageReference(std::string_view reply) {
    const std::string_view prefix = "+CMGS:";
    ReplyLines lines(reply);
    while (lines.next()) {
        if (lines.beginsWith(prefix)) {
            return parseDecimal(reply.data() + lines.begin() + prefix.size(),
                                LeadingBlanks::kSpaceAndTab);
        }
    }
    return -1;
}

}  // namespace

PduResult GsmModem::readSlot(int slot, const char* ownNumber, SmsMessage& message) {
    std::lock_guard<std::recursive_mutex> hold(linkLock);
    char command[32];
    commandWithNumber("AT+CMGR=", slot, command, sizeof command);
    slotPduRead.clear();
    sendCommand(command);
    if (!answeredOk()) return PduResult::kNothingUsable;
    std::string_view found = slotPdu(std::string_view(reply, ending.begin));
    if (found.empty()) return PduResult::kNothingUsable;
    slotPduRead.assign(found.data(), found.size());
    char pdu[kReplySize];
    std::snprintf(pdu, sizeof pdu, "%.*s", static_cast<int>(found.size()), found.data());

    GsmCharset charset;
    DecodedPdu decoded = decodePdu(charset, pdu);
    const bool usable = decoded.result != PduResult::kNothingUsable;
    const bool received = decoded.result == PduResult::kReceivedMessage;

    copyField(message.sender, sizeof message.sender, usable ? decoded.number : kNotInPdu);
    copyField(message.recipient, sizeof message.recipient, ownNumber);
    copyField(message.text, sizeof message.text, received ? decoded.text : kNotInPdu);
    message.reference = decoded.reference;
    copyField(message.timeStamp, sizeof message.timeStamp,
              usable ? decoded.firstTimeStamp : kNotInPdu);
    message.triesLeft = kTriesForReceived;
    message.status = decoded.status;
    message.pduType = static_cast<int>(decoded.kind);
    message.userDataHeader = decoded.headerFlag;
    return decoded.result;
}

std::string GsmModem::lastSlotPdu() const {
    std::lock_guard<std::recursive_mutex> hold(linkLock);
    return slotPduRead;
}

void GsmModem::deleteSlot(int slot) {
    std::lock_guard<std::recursive_mutex> hold(linkLock);
    char command[32];
    commandWithNumber("AT+CMGD=", slot, command, sizeof command);
    sendCommand(command);
}

int GsmModem::sendMessage(const char* destination, const char* text, const char* serviceCenter,
                          int statusReport) {
    std::lock_guard<std::recursive_mutex> hold(linkLock);
    GsmCharset charset;
    char pdu[GsmCharset::kPduSize];
    int tpduLength = 0;
    int result = -1;
    if (encodeSubmit(charset, serviceCenter != nullptr ? serviceCenter : "",
                     destination != nullptr ? destination : "", text != nullptr ? text : "",
                     statusReport, tpduLength, pdu, sizeof pdu) != nullptr) {
        result = submit(tpduLength, pdu);
    }
    return result;
}

int GsmModem::submitPdu(const std::string& pdu, int tpduLength) {
    std::lock_guard<std::recursive_mutex> hold(linkLock);
    return submit(tpduLength, pdu.c_str());
}

void GsmModem::pauseAfterSend() {
    std::lock_guard<std::recursive_mutex> hold(linkLock);
    linkPause(timings.sendPauseMs);
}

int GsmModem::submit(int tpduLength, const char* pdu) {
    char command[32];
    commandWithNumber("AT+CMGS=", tpduLength, command, sizeof command);
    sendCommandAwaitingPrompt(command);
    if (ending.kind != Ending::kPrompt) {
        // Unless the phone refused this very command, its prompt may still
        // come and make it take what follows as the PDU.
        if (ending.kind == Ending::kNone || followedTimeOut) cancelPduEntry();
        return -1;
    }
    sendPdu(pdu);
    // An accepted message must not be taken for a failed one, to be sent again.
    if (ending.kind == Ending::kNone) awaitLateAnswer();
    return messageReference(std::string_view(reply, replyLength));
}

bool GsmModem::answeredOk() const {
    return ending.kind == Ending::kFinalResult &&
           std::string_view(reply + ending.begin, ending.end - ending.begin) == "OK";
}

void GsmModem::disconnect() {
    std::lock_guard<std::recursive_mutex> hold(linkLock);
    closePort();
}
