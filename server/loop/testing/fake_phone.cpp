#include "server/loop/testing/fake_phone.h"

#include <poll.h>

#include <cerrno>
#include <cstdio>

#include "sms/gsm_charset.h"
#include "sms/pdu_decoder.h"

namespace {

void copyText(char* field, size_t size, const std::string& text) {
    std::snprintf(field, size, "%s", text.c_str());
}

}  // namespace

void FakePhone::putMessage(int slot, const std::string& sender, const std::string& text) {
    Slot content{PduResult::kReceivedMessage, SmsMessage(), ""};
    copyText(content.message.sender, sizeof content.message.sender, sender);
    copyText(content.message.text, sizeof content.message.text, text);
    copyText(content.message.timeStamp, sizeof content.message.timeStamp, "2026-12-15 10:20:30");
    content.message.reference = 0;
    content.message.pduType = static_cast<int>(PduKind::kDeliver);
    slots[slot] = content;
}

void FakePhone::putReport(int slot, const std::string& number, int reference, int status,
                          bool notYetReceived) {
    Slot content{notYetReceived ? PduResult::kReportNotYetReceived : PduResult::kStatusReport,
                 SmsMessage(), ""};
    copyText(content.message.sender, sizeof content.message.sender, number);
    copyText(content.message.text, sizeof content.message.text, "0");
    copyText(content.message.timeStamp, sizeof content.message.timeStamp, "2026-12-15 10:20:31");
    content.message.reference = reference;
    content.message.status = status;
    content.message.pduType = static_cast<int>(PduKind::kStatusReport);
    slots[slot] = content;
}

void FakePhone::putUnreadable(int slot) { slots[slot] = Slot{PduResult::kNothingUsable, {}, ""}; }

void FakePhone::putPdu(int slot, const std::string& pdu) {
    GsmCharset charset;
    DecodedPdu decoded = decodePdu(charset, pdu.c_str());
    Slot content{decoded.result, SmsMessage(), pdu};
    copyText(content.message.sender, sizeof content.message.sender, decoded.number);
    copyText(content.message.text, sizeof content.message.text, decoded.text);
    copyText(content.message.timeStamp, sizeof content.message.timeStamp, decoded.firstTimeStamp);
    content.message.reference = decoded.reference;
    content.message.status = decoded.status;
    content.message.triesLeft = 6;
    content.message.pduType = static_cast<int>(decoded.kind);
    content.message.userDataHeader = decoded.headerFlag;
    slots[slot] = content;
}

int FakePhone::count(const std::string& prefix) const {
    int found = 0;
    for (const std::string& command : commands) found += command.rfind(prefix, 0) == 0;
    return found;
}

PduResult FakePhone::readSlot(int slot, const char* ownNumber, SmsMessage& message) {
    commands.push_back("read " + std::to_string(slot));
    slotPduRead.clear();
    auto content = slots.find(slot);
    if (content == slots.end() || content->second.result == PduResult::kNothingUsable) {
        return PduResult::kNothingUsable;
    }
    message = content->second.message;
    slotPduRead = content->second.pdu;
    copyText(message.recipient, sizeof message.recipient, ownNumber);
    return content->second.result;
}

void FakePhone::deleteSlot(int slot) {
    commands.push_back("delete " + std::to_string(slot));
    slots.erase(slot);
}

int FakePhone::sendMessage(const char* destination, const char* text, const char* serviceCenter,
                           int statusReport) {
    if (onSend) onSend();
    commands.push_back(std::string("send ") + destination + " " + text + " [" + serviceCenter +
                       " " + std::to_string(statusReport) + "]");
    return answerNextSend();
}

int FakePhone::submitPdu(const std::string& pdu, int tpduLength) {
    if (onSend) onSend();
    commands.push_back("submit " + std::to_string(tpduLength) + " " + pdu);
    return answerNextSend();
}

int FakePhone::answerNextSend() {
    lastSendRefused = false;
    if (sendAnswers.empty()) return 1;
    int answer = sendAnswers.front();
    sendAnswers.pop_front();
    lastSendRefused = answer < 0;
    return answer;
}

std::vector<int> FakePhone::takeAnnouncedSlots() {
    std::vector<int> taken;
    taken.swap(announced);
    return taken;
}

StorageCheck FakePhone::checkStorage() {
    commands.push_back("check");
    StorageCheck check;
    check.answer = storageAnswer;
    if (storageAnswer == StorageCheck::Answer::kNone) return check;
    for (const auto& slot : slots) {
        if (storageAnswer == StorageCheck::Answer::kListed) check.slots.push_back(slot.first);
        ++check.stored;
    }
    return check;
}

PhoneWake FakePhone::awaitAnnouncement(int ms, int wakeFd) {
    waitLengths.push_back(ms);
    if (onWait) onWait();
    PhoneWake wake = PhoneWake::kTimedOut;
    if (!announced.empty()) {
        wake = PhoneWake::kAnnouncement;
    } else if (wakeFd >= 0) {
        struct pollfd ready = {wakeFd, POLLIN, 0};
        int got;
        do {
            got = poll(&ready, 1, ms);
        } while (got < 0 && errno == EINTR);
        if (got > 0) wake = PhoneWake::kWakeFd;
    }
    const char* how = wake == PhoneWake::kAnnouncement ? "announcement"
                      : wake == PhoneWake::kWakeFd     ? "woken"
                                                       : "timed out";
    commands.push_back(std::string("wait: ") + how);
    return wake;
}
