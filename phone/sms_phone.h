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

// --- message stores and direct delivery ---

// A message slot: the store that holds it, as the phone names it ("SM" the
// SIM, "ME" the phone's own memory, "MT" both as one, "SR" status reports),
// and its index there, as the phone numbers it (from 0 or from 1). An empty
// store is the one the phone reads from: no store needs selecting for it.
struct SlotAddress {
    std::string store;
    int index = 0;
    bool operator==(const SlotAddress& other) const {
        return store == other.store && index == other.index;
    }
};

// A slot a listing of a store named, with its <stat> (0 received unread,
// 1 received read, 2 stored unsent, 3 stored sent).
struct ListedSlot {
    SlotAddress address;
    int stat = 0;
};

// A message the phone handed over without storing it (3GPP TS 27.005 3.4.1:
// "+CMT: [<alpha>],<length>" or "+CDS: <length>", then the PDU line).
struct DirectDelivery {
    bool report = false;  // +CDS: a status report
    std::string pdu;      // hex, service-centre part first
    // Its place among everything the phone handed over on this link, from 1.
    unsigned long sequence = 0;
};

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
    // Nothing was found because the phone answered with an error (no such
    // slot, a store it would not select), not with an empty slot.
    bool refused = false;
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
    // With kListed, where the phone tells it: every slot listed, in every
    // store looked into, with its <stat> (the read store's as store "").
    // Empty when the phone gives no more than `slots`.
    std::vector<ListedSlot> listed;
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

    // --- message stores and direct delivery ---
    // The slots announced since the last call, each with the store the
    // indication named (store "" for the store read from); these replace
    // takeAnnouncedSlots for a phone that knows stores.
    virtual std::vector<SlotAddress> takeAnnouncements() {
        std::vector<SlotAddress> addresses;
        for (int slot : takeAnnouncedSlots()) addresses.push_back({"", slot});
        return addresses;
    }
    // readSlot and deleteSlot for a slot of any store: the phone selects the
    // store first and the one it read from again afterwards. A store it
    // refuses leaves the slot unread (refused) and untouched.
    virtual SlotRead readSlotAt(const SlotAddress& slot) { return readSlot(slot.index); }
    virtual void deleteSlotAt(const SlotAddress& slot) { deleteSlot(slot.index); }
    // The messages the phone handed over directly since the last call, in
    // the order they came (a bounded number; the phone logs what it drops).
    virtual std::vector<DirectDelivery> takeDirectDeliveries() { return {}; }
    // Acknowledges `delivery` (AT+CNMA), where the phone needs it; called
    // once its result is durable. The phone waits for the acknowledgement of
    // the message it handed over last, and of that one only: nothing is sent
    // for a delivery after which the phone handed over another (it gave up
    // waiting, and an AT+CNMA now would acknowledge the later one, not yet
    // filed: the network retries the earlier), nor for one an AT+CNMA sent
    // after it came acknowledged already.
    virtual void acknowledgeDelivery(const DirectDelivery& delivery) { (void)delivery; }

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
