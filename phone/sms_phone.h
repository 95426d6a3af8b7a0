// SmsPhone: the operations the server's polling loop needs from a phone:
// read a slot, free a slot, send a PDU, hold the phone across several of
// them, and learn which slots hold something without reading them all (the
// slots its new-message indications named, a check of its message store, a
// wait for the next indication), and ask about its network (registration,
// signal, operator; why it refused a send). The phone speaks PDUs only: it
// hands out what a slot holds as PDU text and sends PDU text it is given;
// decoding and encoding messages is the caller's. GsmModem implements it on
// a serial line; the server's tests use a scripted fake.
#ifndef TALVO_PHONE_SMS_PHONE_H_
#define TALVO_PHONE_SMS_PHONE_H_

#include <string>
#include <vector>

#include "phone/network_status.h"

// What one read of a SIM slot found.
struct SlotRead {
    // False when the phone gave no PDU for the slot: an empty slot, an error,
    // no answer.
    bool found = false;
    // The <stat> of the phone's answer (0 received unread, 1 received read,
    // 2 stored unsent, 3 stored sent); 0 when it gave none.
    int stat = 0;
    // The PDU text as the phone wrote it: hex, service-centre part first.
    std::string pdu;
};

// What one check of the phone's message store told.
struct StorageCheck {
    enum class Answer {
        kNone,     // no answer: nothing is known
        kListed,   // `slots` are the slots that hold a message
        kCounted,  // only the number of stored messages is known
    };
    Answer answer = Answer::kNone;
    int stored = 0;
    std::vector<int> slots;
};

// What became of a send whose answer did not come within the wait
// (SmsPhone::kSendUnanswered): a phone answers in order, so its answer
// ("+CMGS: <mr>" or "+CMS ERROR: <err>") comes before any later one.
struct LateSendAnswer {
    enum class State {
        kNone,      // no send is left unanswered
        kAwaited,   // the answer has not come yet and still may
        kAccepted,  // it came: the message went out with `reference`
        kRefused,   // it came: "+CMS ERROR: <code>", the message did not go out
        kLost,      // the line was closed or the wait for it ran out: it will never be seen
    };
    State state = State::kNone;
    int reference = -1;  // kAccepted
    int code = -1;       // kRefused
};

// Why a wait for an indication ended.
enum class PhoneWake { kTimedOut, kAnnouncement, kWakeFd, kInterrupted };

class SmsPhone {
  public:
    virtual ~SmsPhone() = default;

    // Reads SIM slot `slot`: its PDU, whatever the PDU holds.
    virtual SlotRead readSlot(int slot) = 0;
    // Frees SIM slot `slot`.
    virtual void deleteSlot(int slot) = 0;
    // Sends an SMS-SUBMIT PDU: hex text, service-centre part first,
    // `tpduLength` octets after it. The message reference the network gave,
    // -1 when the message was not accepted, or kSendUnanswered when the
    // phone took the PDU but gave no answer within the send's wait: its
    // answer may still come (see lateSendAnswer). Returns as soon as the
    // phone has answered, so that the caller can file the result at once.
    virtual int submitPdu(const std::string& pdu, int tpduLength) = 0;
    static constexpr int kSendUnanswered = -2;
    // The answer to the last send left unanswered. A final state (accepted,
    // refused, lost) is given once; kNone afterwards, until the next send
    // is left unanswered. While a send's answer is awaited no other send
    // should start: its answer could not be told from the late one.
    virtual LateSendAnswer lateSendAnswer() { return {}; }
    // The pause a phone needs between two sends; the caller makes it after
    // it has filed the result of a send.
    virtual void pauseAfterSend() = 0;

    // The slots the phone's new-message indications (+CMTI, +CDSI) named
    // since the last call, each once; the phone sends them only once asked to.
    virtual std::vector<int> takeAnnouncedSlots() = 0;
    // Asks the phone, with one command where it can, which slots hold a message.
    virtual StorageCheck checkStorage() = 0;
    // Waits up to `ms` milliseconds until the phone has announced a message,
    // or until `wakeFd` (unless -1) is readable, or a signal interrupts the
    // wait (a stop request); takes what the phone sends meanwhile.
    virtual PhoneWake awaitAnnouncement(int ms, int wakeFd) = 0;

    // Asks the phone about its network: registration, signal, operator (see
    // phone/network_status.h). A phone that cannot tell leaves them unknown.
    virtual NetworkStatus checkNetwork() { return {}; }
    // The +CMS ERROR code with which the phone refused the last send, -1
    // when it gave none; asked at once after the send, with the phone held.
    virtual int lastSendRefusal() { return -1; }
    // The same for a "+CME ERROR: <err>" refusal of the last send, -1 when
    // it gave none.
    virtual int lastSendCmeError() { return -1; }

    // BasicLockable: while held, no other thread's operation or reset of the
    // phone runs. The loop holds the phone from a send until its message is
    // filed, so that nothing ends the process between the two.
    virtual void lock() = 0;
    virtual void unlock() = 0;
};

#endif  // TALVO_PHONE_SMS_PHONE_H_
