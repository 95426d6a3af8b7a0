/*
 * Scripts the phone side of the polling phases from state that tests fill and read back. That
 * state is a map of read-store slots, a map of other-store slots keyed "STORE INDEX", queues of
 * announcements and direct deliveries, and a deque of send answers. Each read, delete, send, ack,
 * storage check, network check and wait appends one text line to `commands`, so a test can assert
 * the exact order in which the phone was used. Sends draw their answer through answerNextSend,
 * which also sets the refusal flag behind lastSendRefusal and lastSendCmeError and arms `late` for
 * an unanswered send. Queued announcements and direct deliveries are handed out once, since each
 * take empties its queue.
 */
#include "server/loop/testing/fake_phone.h"

#include <poll.h>

#include <cerrno>

#include "server/loop/testing/scripted_pdus.h"

void FakePhone::putMessage(int slot, const std::string& sender, const std::string& text) {
    slots[slot] = deliverPdu(sender, text);
}

void FakePhone::putReport(int slot, const std::string& number, int reference, int status,
                          bool notYetReceived) {
    slots[slot] = statusReportPdu(number, reference, status, notYetReceived);
}

void FakePhone::putUnreadable(int slot) { slots[slot] = unusablePdu(); }

int FakePhone::count(const std::string& prefix) const {
    int found = 0;
    // rfind at position 0 matches only at the start, so this counts commands that begin with
    // `prefix`: "delete" also counts "delete ME 3", and "delete 1" also counts "delete 10".
    for (const std::string& command : commands) found += command.rfind(prefix, 0) == 0;
    return found;
}

SlotRead FakePhone::readSlot(int slot) {
    // The read is recorded before the lookup, so reads of empty slots show in `commands` too.
    commands.push_back("read " + std::to_string(slot));
    SlotRead read;
    auto content = slots.find(slot);
    if (content == slots.end()) {
        // Only an empty slot 0 can be refused, and only while `slotsFromZero` is false. Any other
        // empty slot comes back as a default SlotRead with `found` unset.
        read.refused = slot == 0 && !slotsFromZero;
        return read;
    }
    read.found = true;
    read.pdu = content->second;
    auto stat = stats.find(slot);
    // Without an entry in `stats`, the stat keeps the SlotRead default.
    if (stat != stats.end()) read.stat = stat->second;
    return read;
}

void FakePhone::putPduIn(const std::string& store, int slot, const std::string& pdu, int stat) {
    // For example, store "ME" and slot 0 give the key "ME 0". A second put under the same key
    // overwrites the first, and checkStorage splits the key back at its first blank.
    otherSlots[store + " " + std::to_string(slot)] = {stat, pdu};
}

bool FakePhone::holdsIn(const std::string& store, int slot) const {
    return otherSlots.count(store + " " + std::to_string(slot)) != 0;
}

std::vector<SlotAddress> FakePhone::takeAnnouncements() {
    std::vector<SlotAddress> taken;
    // Read-store announcements come first, with an empty store name, which readSlotAt and
    // deleteSlotAt route to readSlot and deleteSlot. Other stores follow, and both queues end
    // empty.
    for (int slot : takeAnnouncedSlots()) taken.push_back({"", slot});
    taken.insert(taken.end(), announcedElsewhere.begin(), announcedElsewhere.end());
    announcedElsewhere.clear();
    return taken;
}

SlotRead FakePhone::readSlotAt(const SlotAddress& slot) {
    // An empty store means the read store, so the command is recorded as "read N" by readSlot
    // itself.
    if (slot.store.empty()) return readSlot(slot.index);
    const std::string name = slot.store + " " + std::to_string(slot.index);
    commands.push_back("read " + name);
    SlotRead read;
    auto content = otherSlots.find(name);
    // Unlike readSlot, a miss in another store never sets `refused`.
    if (content == otherSlots.end()) return read;
    read.found = true;
    read.stat = content->second.first;
    read.pdu = content->second.second;
    return read;
}

void FakePhone::deleteSlotAt(const SlotAddress& slot) {
    if (slot.store.empty()) return deleteSlot(slot.index);
    const std::string name = slot.store + " " + std::to_string(slot.index);
    commands.push_back("delete " + name);
    otherSlots.erase(name);
}

std::vector<DirectDelivery> FakePhone::takeDirectDeliveries() {
    std::vector<DirectDelivery> taken;
    // Swapping hands over every queued delivery and leaves the queue empty, so each delivery is
    // returned once.
    taken.swap(direct);
    return taken;
}

void FakePhone::deleteSlot(int slot) {
    commands.push_back("delete " + std::to_string(slot));
    slots.erase(slot);
}

int FakePhone::submitPdu(const std::string& pdu, int tpduLength) {
    // The hook runs before the command is recorded and before an answer is drawn, so a test sees
    // the spool as it stood just before the phone took the PDU.
    if (onSend) onSend();
    commands.push_back(describeSubmit(pdu, tpduLength));
    return answerNextSend();
}

int FakePhone::answerNextSend() {
    // The flag is reset first, so a refusal from an earlier send never sticks to a later accepted
    // one.
    lastSendRefused = false;
    // Once the script is used up, the send is accepted with reference 1 and `late` is left as it
    // was.
    if (sendAnswers.empty()) return 1;
    int answer = sendAnswers.front();
    sendAnswers.pop_front();
    // The refusal flag follows -1 alone; every other scripted value is returned to the caller as
    // it is.
    lastSendRefused = answer == -1;
    if (answer == kSendUnanswered) {
        // An unanswered send replaces whatever a test had put in `late` with a fresh answer in the
        // kAwaited state.
        late = LateSendAnswer();
        late.state = LateSendAnswer::State::kAwaited;
    }
    return answer;
}

LateSendAnswer FakePhone::lateSendAnswer() {
    LateSendAnswer answer = late;
    // An awaited answer stays for the next call. Any other state is returned once and then reset
    // to a default LateSendAnswer.
    if (late.state != LateSendAnswer::State::kAwaited) late = LateSendAnswer();
    return answer;
}

std::vector<int> FakePhone::takeAnnouncedSlots() {
    std::vector<int> taken;
    // Each announced slot is handed out once, and the queue is left empty.
    taken.swap(announced);
    return taken;
}

StorageCheck FakePhone::checkStorage() {
    commands.push_back("check");
    StorageCheck check;
    check.answer = storageAnswer;
    // kNone returns before any slot is looked at.
    if (storageAnswer == StorageCheck::Answer::kNone) return check;
    // std::map iterates in ascending key order, so the listed slots come out sorted. With
    // kCounted, only `stored` grows.
    for (const auto& slot : slots) {
        if (storageAnswer == StorageCheck::Answer::kListed) {
            check.slots.push_back(slot.first);
            auto stat = stats.find(slot.first);
            // The empty store name marks the read store; the stat is 0 when `stats` has no entry.
            check.listed.push_back({{"", slot.first}, stat == stats.end() ? 0 : stat->second});
        }
        ++check.stored;
    }
    // Other stores are added only to a listed answer with `listsOtherStores` set, so a counted
    // answer never counts them.
    if (storageAnswer != StorageCheck::Answer::kListed || !listsOtherStores) return check;
    for (const auto& slot : otherSlots) {
        // The key "ME 0" splits at its first blank into store "ME" and index 0.
        const size_t blank = slot.first.find(' ');
        check.listed.push_back(
            {{slot.first.substr(0, blank), std::stoi(slot.first.substr(blank + 1))},
             slot.second.first});
        ++check.stored;
    }
    return check;
}

PhoneWake FakePhone::awaitAnnouncement(int ms, int wakeFd) {
    waitLengths.push_back(ms);
    if (onWait) onWait();
    PhoneWake wake = PhoneWake::kTimedOut;
    // Anything already queued wins at once, without touching `wakeFd` and without waiting.
    if (!announced.empty() || !announcedElsewhere.empty() || !direct.empty()) {
        wake = PhoneWake::kAnnouncement;
    } else if (wakeFd >= 0) {
        // A real poll for readability, for up to `ms`. A negative `wakeFd` skips it, and the wait
        // reports a timeout at once without sleeping.
        struct pollfd ready = {wakeFd, POLLIN, 0};
        int got;
        // The poll is retried when a signal interrupts it, and each retry waits the full `ms`
        // again.
        do {
            got = poll(&ready, 1, ms);
        } while (got < 0 && errno == EINTR);
        // Zero ready descriptors, or any error other than EINTR, are reported as a timeout.
        if (got > 0) wake = PhoneWake::kWakeFd;
    }
    const char* how = wake == PhoneWake::kAnnouncement ? "announcement"
                      : wake == PhoneWake::kWakeFd     ? "woken"
                                                       : "timed out";
    commands.push_back(std::string("wait: ") + how);
    return wake;
}
