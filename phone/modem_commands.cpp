// The AT-command half of GsmModem: connect, readSlot, deleteSlot,
// sendMessage and disconnect, each a short dialogue judged by searching the
// reply for the text it expects.
#include <cstdio>
#include <cstring>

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

}  // namespace

int GsmModem::connect(const char* deviceFile, int speed, const char* init1, const char* init2,
                      const char* init3) {
    std::lock_guard<std::recursive_mutex> hold(linkLock);
    openPort(deviceFile, speed);
    pause(timings.pauseMs);
    sendCommand("AT");  // many phones miss the first command after the line opens
    pause(timings.pauseMs);
    if (std::strstr(sendCommand("AT"), "OK") == nullptr) return -1;
    if (std::strstr(sendCommand("AT+CMGF=0"), "OK") == nullptr) return -1;
    sendCommand(init1);
    sendCommand(init2);
    sendCommand(init3);
    return 1;
}

PduResult GsmModem::readSlot(int slot, const char* ownNumber, SmsMessage& message) {
    std::lock_guard<std::recursive_mutex> hold(linkLock);
    char command[32];
    commandWithNumber("AT+CMGR=", slot, command, sizeof command);
    sendCommand(command);

    char* header = std::strstr(reply, "+CMGR:");
    if (header == nullptr) return PduResult::kNothingUsable;
    char* lineFeed = std::strchr(header, '\n');
    if (lineFeed == nullptr) return PduResult::kNothingUsable;
    char* pdu = lineFeed + 1;
    if (*pdu == '\0') return PduResult::kNothingUsable;
    char* end = std::strchr(pdu, '\r');
    if (end != nullptr) *end = '\0';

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
        char command[32];
        commandWithNumber("AT+CMGS=", tpduLength, command, sizeof command);
        if (std::strstr(sendCommand(command), "\n>") != nullptr) {
            sendPdu(pdu);
            const char* accepted = std::strstr(reply, "CMGS: ");
            if (accepted != nullptr) {
                result = parseDecimal(accepted + 6, LeadingBlanks::kSpaceAndTab);
            }
        }
    }
    pause(timings.pauseMs);
    return result;
}

void GsmModem::disconnect() {
    std::lock_guard<std::recursive_mutex> hold(linkLock);
    closePort();
}
