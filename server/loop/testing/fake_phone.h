// FakePhone: a scripted SmsPhone for tests of the polling phases. Its SIM
// slots hold what a test put there, its sends answer from a script, its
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
#include "sms/sms_message.h"

class FakePhone : public SmsPhone {
  public:
    struct Slot {
        PduResult result;
        SmsMessage message;  // what readSlot hands out; the recipient is set on reading
        std::string pdu;     // what lastSlotPdu gives after reading it
    };

    // Puts a received message, a report or an unreadable PDU into `slot`.
    void putMessage(int slot, const std::string& sender, const std::string& text);
    void putReport(int slot, const std::string& number, int reference, int status,
                   bool notYetReceived = false);
    void putUnreadable(int slot);
    // Puts a PDU (hex, service-centre part first) into `slot`, read into the
    // record as a phone reads it.
    void putPdu(int slot, const std::string& pdu);
    bool holds(int slot) const { return slots.count(slot) != 0; }

    // The next sends answer these references in turn (-1: not accepted);
    // once the script is used up every send is accepted with reference 1.
    std::deque<int> sendAnswers;
    // Runs at the start of every send, for tests that act in mid-pass.
    std::function<void()> onSend;

    // Announces `slot` as a phone does with +CMTI or +CDSI.
    void announce(int slot) { announced.push_back(slot); }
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

    // "read N", "delete N", "send NUMBER TEXT" (the service centre and the
    // report request in brackets), "check" (the storage), "network" (a
    // network check), "wait: HOW" (for
    // an announcement; HOW is "announcement", "woken" or "timed out"), in
    // order.
    std::vector<std::string> commands;
    int count(const std::string& prefix) const;

    // Holds of the phone: "hold" and "release" in order; `onRelease` runs
    // as a hold ends, for tests that look at the spool at that moment.
    std::vector<std::string> holdEvents;
    std::function<void()> onRelease;

    PduResult readSlot(int slot, const char* ownNumber, SmsMessage& message) override;
    std::string lastSlotPdu() const override { return slotPduRead; }
    void deleteSlot(int slot) override;
    int submitPdu(const std::string& pdu, int tpduLength) override;
    int sendMessage(const char* destination, const char* text, const char* serviceCenter,
                    int statusReport) override;
    void pauseAfterSend() override { ++pausesAfterSend; }
    int pausesAfterSend = 0;
    std::vector<int> takeAnnouncedSlots() override;
    StorageCheck checkStorage() override;
    // Waits on `wakeFd` for real (up to `ms`), unless an announcement is there.
    PhoneWake awaitAnnouncement(int ms, int wakeFd) override;
    NetworkStatus checkNetwork() override {
        commands.push_back("network");
        return network;
    }
    int lastSendRefusal() override { return lastSendRefused ? refusal : -1; }
    void lock() override { holdEvents.push_back("hold"); }
    void unlock() override {
        if (onRelease) onRelease();
        holdEvents.push_back("release");
    }

  private:
    int answerNextSend();

    std::map<int, Slot> slots;
    std::string slotPduRead;
    std::vector<int> announced;
    bool lastSendRefused = false;
};

#endif  // TALVO_SERVER_LOOP_TESTING_FAKE_PHONE_H_
