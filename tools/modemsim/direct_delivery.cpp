// The simulated modem's direct delivery once DIR/settings holds a setting
// (3GPP TS 27.005 3.2.1, 3.4.1, 3.4.4): with AT+CNMI <mt> 2 a received
// message (of class 0, 1 or none; class 2 is the SIM's and is stored) goes
// to the host as "+CMT: ,<length>" and its PDU instead of being stored, with
// <mt> 3 a class 3 message; with <ds> 1 a status report goes as
// "+CDS: <length>" and its PDU. After AT+CSMS=1 the modem awaits AT+CNMA for
// each before it sends the next; when none comes within cnma-timeout, the
// network delivers it again (redeliveries times), and then, as TS 27.005
// has it, the modem turns routing to the host off (<mt> and <ds> 0) and the
// message is stored in the receive store instead.
#include "tools/modemsim/modem_session.h"
#include "tools/modemsim/pdu_builder.h"
#include "tools/modemsim/stored_pdu.h"

namespace modemsim {

namespace {

const char kOk[] = "\r\nOK\r\n";

}  // namespace

bool ModemSession::answerMessageService(const std::string& rest, Answer* reply) {
    if (!realModem()) return false;
    if (rest == "+CSMS?") {
        reply->lead = "\r\n+CSMS: " + std::to_string(messageService) + ",1,1,1\r\n";
        reply->rest = kOk;
    } else if (rest == "+CSMS=?") {
        reply->lead = "\r\n+CSMS: (0,1)\r\n";
        reply->rest = kOk;
    } else if (rest == "+CSMS=0" || rest == "+CSMS=1") {
        messageService = rest.back() - '0';
        reply->lead = "\r\n+CSMS: 1,1,1\r\n";
        reply->rest = kOk;
    } else if (rest.compare(0, 6, "+CSMS=") == 0) {
        reply->rest = cmsError(kCmsOperationNotSupported);
    } else if (rest == "+CNMA" || rest == "+CNMA=0") {
        if (!awaitingAcknowledgement) {
            reply->rest = cmsError(kCmsNoCnmaExpected);
            return true;
        }
        // The next delivery follows this answer (handleCommand).
        awaitingAcknowledgement = false;
        directDeliveries.pop_front();
        dir.appendLog("ACKNOWLEDGED");
        reply->rest = kOk;
    } else {
        return false;
    }
    return true;
}

bool ModemSession::deliverDirectly(const SlotFile& slot, int stat, const std::string& pdu) {
    const int length = tpduLength(pdu);
    std::string text;
    if (messageTypeOf(pdu) == 2) {
        if (indicationDs != 1) return false;
        text = "+CDS: " + std::to_string(length) + "\r\n" + pdu;
    } else {
        const int messageClass = messageClassOf(pdu);
        if (!(indicationMt == 2 && messageClass != 2) && !(indicationMt == 3 && messageClass == 3)) {
            return false;
        }
        text = "+CMT: ," + std::to_string(length) + "\r\n" + pdu;
    }
    dir.removeSlot(slot.number, slot.folder);
    directDeliveries.push_back({text, pdu, stat, 0});
    sendNextDirectDelivery();
    return true;
}

void ModemSession::sendNextDirectDelivery() {
    if (awaitingAcknowledgement || directDeliveries.empty()) return;
    waitingIndications.push_back(directDeliveries.front().text);
    if (messageService == 1) {
        awaitingAcknowledgement = true;
        acknowledgementDue = clock() + std::chrono::milliseconds(settings.cnmaTimeoutMs);
    } else {
        directDeliveries.pop_front();
    }
    sendWaitingIndications();
    if (!awaitingAcknowledgement) sendNextDirectDelivery();
}

void ModemSession::checkAcknowledgement() {
    if (!awaitingAcknowledgement || clock() < acknowledgementDue) return;
    DirectDelivery& due = directDeliveries.front();
    if (due.redeliveries < settings.redeliveries) {
        ++due.redeliveries;
        dir.appendLog("WARN no +CNMA in " + std::to_string(settings.cnmaTimeoutMs) +
                      " ms: delivered again");
        waitingIndications.push_back(due.text);
        acknowledgementDue = clock() + std::chrono::milliseconds(settings.cnmaTimeoutMs);
        sendWaitingIndications();
        return;
    }
    dir.appendLog("WARN no +CNMA: routing to the host turned off");
    indicationMt = 0;
    indicationDs = 0;
    awaitingAcknowledgement = false;
    storeUndelivered();
}

void ModemSession::storeUndelivered() {
    awaitingAcknowledgement = false;
    const MessageStores known = stores();
    for (const DirectDelivery& delivery : directDeliveries) {
        std::string store = messageTypeOf(delivery.pdu) == 2 && known.exists("SR") ? "SR"
                                                                                   : receiveStore;
        if (store == "MT") store = "SM";
        const std::string folder = MessageStores::folderOf(store);
        std::vector<int> indexes = known.indexes(store);
        int slot = indexes.empty() ? -1
                                   : dir.storeInFreeSlot(delivery.stat, delivery.pdu, indexes.front(),
                                                         static_cast<int>(indexes.size()), folder);
        dir.appendLog(slot < 0 ? "WARN undelivered message lost: " + store + " is full"
                               : "STORED " + store + " " + std::to_string(slot));
    }
    directDeliveries.clear();
}

}  // namespace modemsim
