// FakePhone: a scripted SmsPhone for tests of the polling phases. Its SIM
// slots hold the PDUs a test put there, its sends answer from a script, its
// announcements and storage checks are the test's, and it records every
// command it was given in order.
#ifndef TALVO_SERVER_LOOP_TESTING_FAKE_PHONE_H_
#define TALVO_SERVER_LOOP_TESTING_FAKE_PHONE_H_

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "phone/sms_phone.h"

class FakePhone : public SmsPhone {
  public:
    // Puts the PDU of a received message, of a report or one no decoder can
    // use into `slot` (see server/loop/testing/scripted_pdus.h).
    void putMessage(int slot, const std::string& sender, const std::string& text);
    void putReport(int slot, const std::string& number, int reference, int status,
                   bool notYetReceived = false);
    void putUnreadable(int slot);
    // Puts a PDU (hex, service-centre part first) into `slot`.
    void putPdu(int slot, const std::string& pdu) { slots[slot] = pdu; }
    bool holds(int slot) const { return slots.count(slot) != 0; }

    // The next sends answer these references in turn (-1: not accepted,
    // kSendUnanswered: left unanswered, its late answer awaited); once the
    // script is used up every send is accepted with reference 1.
    std::deque<int> sendAnswers;
    // What lateSendAnswer gives: kAwaited after an unanswered send, until a
    // test settles it (a settled state is given once).
    LateSendAnswer late;
    // Runs at the start of every send, for tests that act in mid-pass.
    std::function<void()> onSend;

    // Announces `slot` as a phone does with +CMTI or +CDSI.
    void announce(int slot) { announced.push_back(slot); }

    // --- stores and direct delivery ---
    // A phone numbering its slots from 1 answers a read of slot 0 with an
    // error (SlotRead::refused) unless it holds something there.
    bool slotsFromZero = false;
    // Slots of other stores: "ME 0" and the like ("STORE INDEX").
    void putPduIn(const std::string& store, int slot, const std::string& pdu, int stat = 0);
    bool holdsIn(const std::string& store, int slot) const;
    // Announces a slot of `store` (as +CMTI: "ME",0 does).
    void announceIn(const std::string& store, int slot) {
        announcedElsewhere.push_back({store, slot});
    }
    // The <stat> a read of a slot of the read store gives (0 when not set).
    std::map<int, int> stats;
    // Hands a message over directly (+CMT, or +CDS for a report).
    void handOver(const std::string& pdu, bool report = false) { direct.push_back({report, pdu}); }
    // Storage checks list the other stores too.
    bool listsOtherStores = true;
    // How storage checks answer: kListed lists the slots that hold
    // something, kCounted counts them, kNone is a phone that does not answer.
    StorageCheck::Answer storageAnswer = StorageCheck::Answer::kListed;
    // Runs at the start of every wait for an announcement, for tests that
    // drop a file or announce a message while the loop waits.
    std::function<void()> onWait;
    // The length of every wait asked for, in order.
    std::vector<int> waitLengths;

    // What network checks find; unknown unless a test sets it.
    NetworkStatus network;
    // The +CMS ERROR code lastSendRefusal gives after a refused send.
    int refusal = -1;
    // The +CME ERROR code lastSendCmeError gives after a refused send.
    int cmeRefusal = -1;

    // "read N", "delete N" ("read STORE N", "delete STORE N" in another
    // store), "ack" (a direct delivery acknowledged), a send as describeSubmit gives it ("send
    // NUMBER TEXT [SERVICECENTRE REPORT]" for one plain 7-bit SMS, else "submit LENGTH PDU"),
    // "check" (the storage), "network" (a network check), "wait: HOW" (for an announcement; HOW is
    // "announcement", "woken" or "timed out"), in order.
    std::vector<std::string> commands;
    int count(const std::string& prefix) const;

    // Holds of the phone: "hold" and "release" in order; `onRelease` runs
    // as a hold ends, for tests that look at the spool at that moment.
    std::vector<std::string> holdEvents;
    std::function<void()> onRelease;

    SlotRead readSlot(int slot) override;
    void deleteSlot(int slot) override;
    int submitPdu(const std::string& pdu, int tpduLength) override;
    void pauseAfterSend() override { ++pausesAfterSend; }
    int pausesAfterSend = 0;
    std::vector<int> takeAnnouncedSlots() override;
    StorageCheck checkStorage() override;
    // Waits on `wakeFd` for real (up to `ms`), unless an announcement is there.
    PhoneWake awaitAnnouncement(int ms, int wakeFd) override;
    std::vector<SlotAddress> takeAnnouncements() override;
    SlotRead readSlotAt(const SlotAddress& slot) override;
    void deleteSlotAt(const SlotAddress& slot) override;
    std::vector<DirectDelivery> takeDirectDeliveries() override;
    void acknowledgeDelivery(const DirectDelivery&) override {
        if (onAck) onAck();
        commands.push_back("ack");
    }
    // Runs as each direct delivery is acknowledged, for tests that look at
    // the spool at that moment.
    std::function<void()> onAck;
    NetworkStatus checkNetwork() override {
        commands.push_back("network");
        return network;
    }
    int lastSendRefusal() override { return lastSendRefused ? refusal : -1; }
    int lastSendCmeError() override { return lastSendRefused ? cmeRefusal : -1; }
    LateSendAnswer lateSendAnswer() override;
    void lock() override { holdEvents.push_back("hold"); }
    void unlock() override {
        if (onRelease) onRelease();
        holdEvents.push_back("release");
    }

  private:
    int answerNextSend();

    std::map<int, std::string> slots;  // the PDU of each slot that holds one
    std::vector<int> announced;
    // "STORE INDEX" -> <stat> and PDU
    std::map<std::string, std::pair<int, std::string>> otherSlots;
    std::vector<SlotAddress> announcedElsewhere;
    std::vector<DirectDelivery> direct;
    bool lastSendRefused = false;
};

#endif  // TALVO_SERVER_LOOP_TESTING_FAKE_PHONE_H_
