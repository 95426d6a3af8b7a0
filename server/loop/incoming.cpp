#include "server/loop/incoming.h"

#include <algorithm>
#include <ctime>
#include <string>

#include "server/loop/delivery_tracking.h"
#include "sms/decimal_text.h"
#include "sms/received_pdu.h"
#include "spool/incoming_log.h"
#include "spool/received_parts.h"
#include "util/monotonic_clock.h"

namespace {

// Files `form` under a new name in `folder`, logging it first, and reports
// `event` once it is there. True when the file was written whole, so that
// the slot may be freed.
bool fileIncoming(const PollingContext& context, const std::string& form, const char* folder,
                  const char* opening, ReportChannel channel, MessageEvent event,
                  const std::string& sender) {
    const LogSink& log = context.log;
    std::string filedAs;
    bool filed = context.spool.fileNew(folder, form, channel, log, [&](const char* path) {
        filedAs = path;
        logIncomingFile(log, opening, path, form);
    });
    if (filed) context.events.messageFiled(event, filedAs.c_str(), sender.c_str());
    return filed;
}

// Runs `use` on the run's parts store, or on one made for this use.
template <typename Use>
void withParts(const PollingContext& context, const Use& use) {
    if (context.parts != nullptr) {
        use(*context.parts);
        return;
    }
    const MessageSettings& messages = context.settings.messages;
    ReceivedParts parts(context.spool, context.log, messages.partTimeoutS);
    parts.setLimits({messages.keptPartsPerSender, messages.keptParts, messages.keptPartBytes});
    use(parts);
}

ReceivedParts::FiledHook filedHook(const PollingContext& context) {
    return [&context](const std::string& path, const std::string& sender) {
        context.events.messageFiled(MessageEvent::kReceived, path.c_str(), sender.c_str());
    };
}

// Files what the message form made of a received PDU; `pduHex` is the PDU
// as the phone gave it. True when the slot may be freed.
bool fileReceivedMessage(const PollingContext& context, const ReceivedFiling& filing,
                         const std::string& pduHex) {
    context.log.event("Incoming message found....\n");
    if (!filing.note.empty()) context.log.event(filing.note);
    if (filing.action == ReceivedFiling::Action::kKeepPart) {
        bool kept = false;
        withParts(context, [&](ReceivedParts& parts) {
            kept = parts.keep(filing.part, filing.concat, pduHex, filedHook(context)) !=
                   ReceivedParts::Kept::kFailed;
        });
        return kept;
    }
    return fileIncoming(context, filing.fileText + context.spool.receivedModemLine(), kInboxFolder,
                        "Incoming message (", ReportChannel::kEventLog, MessageEvent::kReceived,
                        filing.sender);
}

// Files a status report; with delivery tracking on, matched to its sent
// message first (the file names it), and logged what it came to.
bool fileStatusReport(const PollingContext& context, const ReceivedPdu& pdu) {
    const std::string text =
        context.form.reportFileText(pdu, context.settings.phoneNumber.c_str());
    if (context.deliveries == nullptr) {
        return fileIncoming(context, text, kReceivedFolder, "Incoming status report (",
                            ReportChannel::kStandardOutput, MessageEvent::kReport, pdu.number);
    }
    const ReportMatch match = matchStatusReport(context, pdu);
    std::string filedAs;
    const bool filed = context.spool.fileNew(
        kReceivedFolder, text + matchedSentLine(match), ReportChannel::kStandardOutput,
        context.log, [&](const char* path) {
            filedAs = path;
            logIncomingFile(context.log, "Incoming status report (", path, text);
        });
    // One not filed stays where it is, to be read and matched again.
    if (!filed) return false;
    if (!match.matched) {
        context.log.event("Status report matches no sent message (message reference " +
                          std::to_string(pdu.reference) + " to " + pdu.number + ")");
        context.events.reportFiled(filedAs.c_str(), pdu.number.c_str(), "", "");
        return true;
    }
    applyStatusReport(match);
    recordDeliveryState(context, match);
    const char* delivery = deliveryStateName(match.messageState);
    context.log.event("Status report on " + match.sentPath + ": part " +
                      std::to_string(match.part + 1) + " of " + std::to_string(match.partCount) +
                      " " + deliveryStateName(match.partState) + " (status " +
                      std::to_string(pdu.status) + "); the message is " + delivery);
    context.events.reportFiled(filedAs.c_str(), pdu.number.c_str(), match.sentPath.c_str(),
                               delivery);
    if (match.finishedNow) {
        context.events.messageFiled(match.messageState == DeliveryState::kDelivered
                                        ? MessageEvent::kDelivered
                                        : MessageEvent::kUndelivered,
                                    match.sentPath.c_str(), match.recipient.c_str());
    }
    return true;
}

// What filing a decoded PDU came to.
enum class Filed { kDone, kKept, kOutgoing };

// Files `pdu` (`pduHex` as the phone gave it) as its kind says: a received
// message, a status report; a report not yet received is logged only; a PDU
// nothing can be read from is filed as hex digits. kDone: its source may be
// given up.
Filed fileReceivedPdu(const PollingContext& context, const ReceivedPdu& pdu,
                      const std::string& pduHex) {
    switch (pdu.result) {
        case PduResult::kReceivedMessage:
            return fileReceivedMessage(
                       context,
                       context.form.fileReceived(pdu, context.settings.phoneNumber.c_str()),
                       pduHex)
                       ? Filed::kDone
                       : Filed::kKept;
        case PduResult::kStatusReport:
            return fileStatusReport(context, pdu) ? Filed::kDone : Filed::kKept;
        case PduResult::kReportNotYetReceived:
            context.log.event("Incoming status report (message not yet received)!\n");
            return Filed::kDone;
        case PduResult::kStoredSubmit:
            return Filed::kOutgoing;
        case PduResult::kNothingUsable:
            // Kept, it would be read again at every pass and fill the SIM.
            return fileReceivedMessage(context,
                                       context.form.unreadableFiling(
                                           pdu, pduHex, context.settings.phoneNumber.c_str()),
                                       pduHex)
                       ? Filed::kDone
                       : Filed::kKept;
    }
    return Filed::kKept;
}

std::string slotName(const SlotAddress& slot) {
    char digits[kDecimalTextSize];
    return (slot.store.empty() ? std::string() : slot.store + " ") +
           decimalText(slot.index, digits);
}

const char* statName(int stat) {
    switch (stat) {
        case 2:
            return "stored unsent";
        case 3:
            return "stored sent";
        default:
            return "an SMS-SUBMIT";
    }
}

// Logs a stored outgoing message once per slot and content, and remembers
// its slot.
void noteOutgoing(const PollingContext& context, IncomingNotes& notes, const SlotAddress& slot,
                  const SlotRead& read) {
    if (std::find(notes.outgoingSlots.begin(), notes.outgoingSlots.end(), slot) ==
        notes.outgoingSlots.end()) {
        if (notes.outgoingSlots.size() >= IncomingNotes::kOutgoingKept) {
            notes.outgoingSlots.erase(notes.outgoingSlots.begin());
        }
        notes.outgoingSlots.push_back(slot);
    }
    const std::string key = slotName(slot) + " " + read.pdu;
    if (std::find(notes.outgoingLogged.begin(), notes.outgoingLogged.end(), key) !=
        notes.outgoingLogged.end()) {
        return;
    }
    if (notes.outgoingLogged.size() >= IncomingNotes::kOutgoingKept) {
        notes.outgoingLogged.pop_front();
    }
    notes.outgoingLogged.push_back(key);
    context.log.event("Stored outgoing message in slot " + slotName(slot) + " (" +
                      statName(read.stat) + ") left as it is: not filed, not deleted");
}

void forgetOutgoing(IncomingNotes& notes, const SlotAddress& slot) {
    notes.outgoingSlots.erase(
        std::remove(notes.outgoingSlots.begin(), notes.outgoingSlots.end(), slot),
        notes.outgoingSlots.end());
}

// Whether `pdu` was filed in the window, forgetting what is older; else
// nothing is remembered yet (see rememberDirect).
bool filedRecently(IncomingNotes& notes, const std::string& pdu, long long nowMs) {
    const long long windowMs = IncomingNotes::kRepeatWindowS * 1000;
    while (!notes.recentDirect.empty() && nowMs - notes.recentDirect.front().second > windowMs) {
        notes.recentDirect.pop_front();
    }
    return std::any_of(
        notes.recentDirect.begin(), notes.recentDirect.end(),
        [&](const std::pair<std::string, long long>& seen) { return seen.first == pdu; });
}

void rememberDirect(IncomingNotes& notes, const std::string& pdu, long long nowMs) {
    if (notes.recentDirect.size() >= IncomingNotes::kRepeatsKept) notes.recentDirect.pop_front();
    notes.recentDirect.emplace_back(pdu, nowMs);
}

void rememberSlot(IncomingNotes& notes, int index, const std::string& pdu) {
    if (notes.filedSlots.size() >= IncomingNotes::kFiledSlotsKept) notes.filedSlots.pop_front();
    notes.filedSlots.push_back({index, pdu, false});
}

// Logged once a run: the record cannot be written, so a stop before the
// source is given up may have a message filed twice.
void noteUnrecorded(const PollingContext& context, IncomingNotes& notes, bool recorded) {
    if (recorded || notes.unrecordedLogged) return;
    notes.unrecordedLogged = true;
    context.log.event("The record of filed messages cannot be written (" +
                      context.filedPdus->path() +
                      "): a stop before a slot is freed may file its message twice");
}

}  // namespace

void recallFiledPdus(const FiledPduRecord& record, long long nowS, long long nowMs,
                     IncomingNotes& notes) {
    for (const FiledPduRecord::Slot& slot : record.slots()) rememberSlot(notes, slot.index, slot.pdu);
    for (const FiledPduRecord::Direct& direct : record.directs()) {
        const long long ageS = nowS - direct.filedAt;
        if (ageS < 0 || ageS > IncomingNotes::kRepeatWindowS) continue;
        rememberDirect(notes, direct.pdu, nowMs - ageS * 1000);
    }
}

void pollSimSlots(const PollingContext& context, int slotCount) {
    IncomingNotes notes;
    pollSimSlots(context, slotCount, notes);
}

void pollSimSlots(const PollingContext& context, int slotCount, IncomingNotes& notes) {
    if (slotCount <= 0) {
        // memorysize 0: no slot is read
    } else if (notes.slotZeroSkips > 0) {
        --notes.slotZeroSkips;
    } else if (!context.stopRequested() &&
               readSlotAt(context, {"", 0}, notes) == SlotOutcome::kRefused) {
        notes.slotZeroSkips = IncomingNotes::kSlotZeroRetry;
    }
    for (int slot = 1; slot <= slotCount; ++slot) {
        if (context.stopRequested()) return;
        readSlotAt(context, {"", slot}, notes);
    }
    if (context.form.keepsParts()) fileReadyParts(context);
}

void readSimSlot(const PollingContext& context, int slot) {
    IncomingNotes notes;
    readSlotAt(context, {"", slot}, notes);
}

SlotOutcome readSlotAt(const PollingContext& context, const SlotAddress& slot,
                       IncomingNotes& notes) {
    SmsPhone& phone = context.phone;
    const SlotRead read = phone.readSlotAt(slot);
    // Empty, refused or no answer: read again next pass.
    if (!read.found) return read.refused ? SlotOutcome::kRefused : SlotOutcome::kEmpty;
    const auto filedBefore = std::find_if(
        notes.filedSlots.begin(), notes.filedSlots.end(),
        [&](const IncomingNotes::FiledSlot& filed) {
            return filed.index == slot.index && filed.pdu == read.pdu;
        });
    // A message handed over directly and filed, then stored by the modem
    // (it restarted, or gave up waiting for the acknowledgement).
    if (filedBefore == notes.filedSlots.end() && filedRecently(notes, read.pdu, monotonicMs())) {
        context.log.event("The message in slot " + slotName(slot) +
                          " was handed over directly and filed already: its slot is freed, it is "
                          "not filed twice");
        rememberSlot(notes, slot.index, read.pdu);
        notes.filedSlots.back().freedAgain = true;
        phone.deleteSlotAt(slot);
        return SlotOutcome::kFiled;
    }
    if (filedBefore != notes.filedSlots.end()) {
        if (!filedBefore->freedAgain) {
            context.log.event("The message in slot " + slotName(slot) +
                              " was filed already: its slot is freed again, it is not filed twice");
            filedBefore->freedAgain = true;
        }
        phone.deleteSlotAt(slot);
        return SlotOutcome::kFiled;
    }
    // <stat> 2 and 3 are a phone's own outgoing messages, whatever the PDU says.
    Filed filed = Filed::kOutgoing;
    if (read.stat != 2 && read.stat != 3) {
        filed = fileReceivedPdu(context, decodeReceivedPdu(read.pdu.c_str()), read.pdu);
    }
    if (filed == Filed::kOutgoing) {
        noteOutgoing(context, notes, slot, read);
        return SlotOutcome::kOutgoing;
    }
    forgetOutgoing(notes, slot);
    if (filed == Filed::kKept) return SlotOutcome::kKept;  // read again next pass
    rememberSlot(notes, slot.index, read.pdu);
    if (context.filedPdus != nullptr) {
        noteUnrecorded(context, notes, context.filedPdus->addSlot(slot.store, slot.index, read.pdu));
    }
    phone.deleteSlotAt(slot);
    return SlotOutcome::kFiled;
}

void fileDirectDeliveries(const PollingContext& context, IncomingNotes& notes) {
    SmsPhone& phone = context.phone;
    for (const DirectDelivery& delivery : phone.takeDirectDeliveries()) {
        const long long nowMs = monotonicMs();
        if (filedRecently(notes, delivery.pdu, nowMs)) {
            context.log.event(
                "A message handed over directly came again: filed already, "
                "acknowledged again");
            phone.acknowledgeDelivery(delivery);
            continue;
        }
        const Filed filed =
            fileReceivedPdu(context, decodeReceivedPdu(delivery.pdu.c_str()), delivery.pdu);
        if (filed == Filed::kKept) {
            context.log.event(std::string("A message handed over directly could not be filed, "
                                          "not acknowledged: ") +
                              delivery.pdu);
            continue;
        }
        if (filed == Filed::kOutgoing) {
            context.log.event("An SMS-SUBMIT handed over directly was not filed: " + delivery.pdu);
        } else {
            rememberDirect(notes, delivery.pdu, nowMs);
            if (context.filedPdus != nullptr) {
                noteUnrecorded(context, notes,
                               context.filedPdus->addDirect(delivery.pdu, std::time(nullptr)));
            }
        }
        phone.acknowledgeDelivery(delivery);
    }
}

void fileReadyParts(const PollingContext& context) {
    withParts(context, [&](ReceivedParts& parts) { parts.fileReady(filedHook(context)); });
}
