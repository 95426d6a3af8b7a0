// The AT-command half of GsmModem: connect, readSlot, deleteSlot,
// submitPdu and disconnect, each a short dialogue judged by how its
// exchanges ended and by the lines of their answers.
#include <cstdio>
#include <string_view>

#include "phone/gsm_modem.h"
#include "phone/slot_answer.h"
#include "sms/decimal_text.h"
#include "util/monotonic_clock.h"

namespace {

// "AT+CMGR=" and the like followed by a number; the buffer always suffices.
void commandWithNumber(const char* prefix, int number, char* out, size_t outSize) {
    char digits[kDecimalTextSize];
    std::snprintf(out, outSize, "%s%s", prefix, decimalText(number, digits));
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

SlotRead GsmModem::readSlot(int slot) {
    std::lock_guard<std::recursive_mutex> hold(linkLock);
    char command[32];
    commandWithNumber("AT+CMGR=", slot, command, sizeof command);
    sendCommand(command);
    if (!answeredOk()) {
        SlotRead none;
        none.refused = ending.kind == Ending::kFinalResult;
        return none;
    }
    return slotInAnswer(std::string_view(reply, ending.begin));
}

void GsmModem::deleteSlot(int slot) {
    std::lock_guard<std::recursive_mutex> hold(linkLock);
    char command[32];
    commandWithNumber("AT+CMGD=", slot, command, sizeof command);
    sendCommand(command);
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
    inSendWait = true;
    sendPdu(pdu);
    inSendWait = false;
    if (ending.kind == Ending::kNone && port >= 0) {
        // An accepted message must not be taken for a failed one, to be sent
        // again: its answer is watched for from here on.
        lateSend.await(monotonicUs() + timings.lateSendAnswerMs * 1000LL);
        lateSend.feed(reply, static_cast<size_t>(replyLength));
        if (!lateSend.awaited()) {
            // Settled by the very end of the wait: taken as the answer.
            LateSendAnswer answer = lateSend.take(monotonicUs());
            return answer.state == LateSendAnswer::State::kAccepted ? answer.reference : -1;
        }
        return kSendUnanswered;
    }
    return messageReference(std::string_view(reply, replyLength));
}

LateSendAnswer GsmModem::lateSendAnswer() {
    std::lock_guard<std::recursive_mutex> hold(linkLock);
    // What the phone sent since the last exchange is the late answer, or
    // comes before it: nobody else waits for it.
    if (lateSend.awaited()) setAsideWaitingInput();
    return lateSend.take(monotonicUs());
}

bool GsmModem::answeredOk() const {
    return ending.kind == Ending::kFinalResult &&
           std::string_view(reply + ending.begin, ending.end - ending.begin) == "OK";
}

void GsmModem::disconnect() {
    std::lock_guard<std::recursive_mutex> hold(linkLock);
    closePort();
}
