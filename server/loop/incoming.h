// Phase 1 of a polling-loop pass: reads every SIM slot, decodes the PDU it
// holds once (sms/received_pdu.h) and files what it holds: a received
// message as the message form says (a file in the inbox, or a part of a
// multi-part message kept in the parts store until its message is complete
// and filed at the end of the pass, see spool/received_parts.h), a status
// report in the received folder. Each file goes under a fresh random name
// and the lock-file rule, and the slot is freed once the file (or part) is
// safely on disk. A PDU that cannot be decoded, or that the form cannot
// read, stays on the SIM and is read again next pass. A slot may be in any
// of the phone's stores (SlotAddress). Messages the phone hands over
// directly are filed the same way and acknowledged instead of freed.
#ifndef TALVO_SERVER_LOOP_INCOMING_H_
#define TALVO_SERVER_LOOP_INCOMING_H_

#include <ctime>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "server/loop/polling_context.h"
#include "spool/filed_pdu_record.h"

// What the reading of messages remembers from pass to pass (the polling loop
// keeps one for its run; without one, each call starts afresh):
//  - Stored outgoing messages (an SMS-SUBMIT, or <stat> 2 or 3: a phone's
//    sent and unsent messages on a recycled SIM) are left in their slots,
//    never filed, never freed, and logged once per slot and content; a
//    listed slot known to hold one is not read again while the listing
//    still gives it <stat> 2 or 3, and the count fall-back reads every slot
//    only when the count is above the stored outgoing ones it found or has
//    changed since the last check.
//  - Slot 0: read on every pass until the phone answers it with an error
//    (e.g. "+CMS ERROR: 321", no such index: its slots count from 1); then
//    tried again only every kSlotZeroRetry passes, so that a phone numbering
//    from 0 that answers an empty slot with an error still has slot 0 read.
//  - What a daemon killed before it freed a slot or acknowledged a delivery
//    had filed: recallFiledPdus() takes it from the context's durable record
//    (see spool/filed_pdu_record.h) into the notes at start.
//  - Messages handed over directly and filed in the last kRepeatWindowS
//    seconds (at most kRepeatsKept): the same PDU text again is the
//    network delivering it again, acknowledged and not filed twice.
struct IncomingNotes {
    static constexpr size_t kOutgoingKept = 256;
    static constexpr int kSlotZeroRetry = 16;
    static constexpr long kRepeatWindowS = 300;
    static constexpr size_t kRepeatsKept = 64;

    std::deque<std::string> outgoingLogged;  // store, index and PDU of each logged
    std::vector<SlotAddress> outgoingSlots;
    int outgoingCounted = 0;
    int lastCount = 0;  // the count of the last check that counted
    int slotZeroSkips = 0;
    std::deque<std::pair<std::string, long long>> recentDirect;  // PDU, monotonic ms
    // The slot index and PDU of the slots filed last, so that one whose
    // delete did not happen (the modem restarted or refused it) is freed
    // when read again, not filed a second time.
    // Each is logged the first time it is freed again, not at every pass
    // of a modem that keeps refusing the delete.
    static constexpr size_t kFiledSlotsKept = 64;
    struct FiledSlot {
        int index = 0;
        std::string pdu;
        bool freedAgain = false;
    };
    std::deque<FiledSlot> filedSlots;
    // Whether the durable record's failure was logged (once a run).
    bool unrecordedLogged = false;
};

// Takes the PDUs the record holds into `notes`: its slots, and its messages
// handed over directly in the last kRepeatWindowS seconds before `nowS`
// (wall clock), dated on the monotonic clock as if filed so long before
// `nowMs`.
void recallFiledPdus(const FiledPduRecord& record, long long nowS, long long nowMs,
                     IncomingNotes& notes);

// Reads slot 0 (see IncomingNotes) and slots 1..slotCount; stops issuing
// commands once a stop was requested. Then, when the form keeps parts,
// files the messages ready.
void pollSimSlots(const PollingContext& context, int slotCount);
void pollSimSlots(const PollingContext& context, int slotCount, IncomingNotes& notes);

// What reading one slot found.
enum class SlotOutcome {
    kEmpty,     // nothing there, or no answer
    kRefused,   // the phone answered with an error
    kFiled,     // filed (or kept as a part) and the slot freed
    kKept,      // left there: undecodable, or the form cannot read it
    kOutgoing,  // a stored outgoing message, left there
};

// Reads `slot` (of any store) and files what it holds, as above.
SlotOutcome readSlotAt(const PollingContext& context, const SlotAddress& slot,
                       IncomingNotes& notes);

// Files the messages the phone handed over directly, as slot messages are
// filed, and acknowledges each once its file is durable; an undecodable one
// is logged with its PDU and not acknowledged (the network delivers it
// again, or the modem stores it), a repeat within the window is
// acknowledged again and not filed.
void fileDirectDeliveries(const PollingContext& context, IncomingNotes& notes);

// When the form keeps parts, the end of each pass: files the multi-part
// messages that are complete, or whose first part came partTimeout seconds
// ago (on the parts store's own clock, see spool/received_parts.h).
void fileReadyParts(const PollingContext& context);
// Reads SIM slot `slot` and files what it holds, as above.
void readSimSlot(const PollingContext& context, int slot);

#endif  // TALVO_SERVER_LOOP_INCOMING_H_
