#include "server/loop/notified_reading.h"

#include <time.h>

#include <algorithm>
#include <vector>

#include "server/loop/incoming.h"
#include "util/monotonic_clock.h"

namespace {

// Reads each of `slots` not read in this pass yet; the number of stored
// outgoing messages found.
int readSlots(const PollingContext& context, const std::vector<SlotAddress>& slots,
              std::vector<SlotAddress>& read, IncomingNotes& notes) {
    int outgoing = 0;
    for (const SlotAddress& slot : slots) {
        if (context.stopRequested()) break;
        if (std::find(read.begin(), read.end(), slot) != read.end()) continue;
        read.push_back(slot);
        outgoing += readSlotAt(context, slot, notes) == SlotOutcome::kOutgoing;
    }
    return outgoing;
}

// The listed slots worth reading: all but those listed as stored outgoing
// messages (<stat> 2 or 3) already known to hold one.
std::vector<SlotAddress> slotsToRead(const StorageCheck& check, const IncomingNotes& notes) {
    std::vector<SlotAddress> slots;
    if (check.listed.empty()) {
        for (int slot : check.slots) slots.push_back({"", slot});
        return slots;
    }
    for (const ListedSlot& listed : check.listed) {
        const bool outgoing = listed.stat == 2 || listed.stat == 3;
        if (outgoing && std::find(notes.outgoingSlots.begin(), notes.outgoingSlots.end(),
                                  listed.address) != notes.outgoingSlots.end()) {
            continue;
        }
        slots.push_back(listed.address);
    }
    return slots;
}

}  // namespace

bool NotifiedReading::readNewMessages(const PollingContext& context, int slotCount,
                                      std::time_t now) {
    return readNewMessages(context, slotCount, now, ownNotes);
}

bool NotifiedReading::readNewMessages(const PollingContext& context, int slotCount, std::time_t now,
                                      IncomingNotes& notes) {
    std::vector<SlotAddress> read;
    readSlots(context, context.phone.takeAnnouncements(), read, notes);
    if (!checkIsDue(now) || context.stopRequested()) return true;

    StorageCheck check = context.phone.checkStorage();
    checked = true;
    lastCheck = now;
    lastCheckMs = monotonicMs();
    answering = check.answer != StorageCheck::Answer::kNone;
    if (check.answer == StorageCheck::Answer::kListed) {
        readSlots(context, slotsToRead(check, notes), read, notes);
    } else if (check.answer == StorageCheck::Answer::kCounted) {
        // Stored outgoing messages alone keep the count above zero: their
        // slots are read again only when the count grows past them or changes.
        if (check.stored > notes.outgoingCounted || check.stored != notes.lastCount) {
            std::vector<SlotAddress> all;
            for (int slot = 0; slot <= slotCount; ++slot) all.push_back({"", slot});
            notes.outgoingCounted = check.stored == 0 ? 0 : readSlots(context, all, read, notes);
        }
        notes.lastCount = check.stored;
    }
    // Indications that came during the reads are read on the next pass,
    // which follows at once (the announcement ends the pause).
    return answering;
}

int NotifiedReading::quietPauseMs(std::time_t now, int shortestMs, int longestMs) const {
    if (checkIsDue(now)) return shortestMs;
    // Whole seconds on the loop's clock; the fraction on the monotonic one.
    long long untilCheck = (static_cast<long long>(lastCheck) + pollIntervalS - now) * 1000;
    untilCheck = std::min(untilCheck, lastCheckMs + pollIntervalS * 1000LL - monotonicMs());
    return static_cast<int>(std::max<long long>(shortestMs, std::min<long long>(untilCheck, longestMs)));
}

bool NotifiedReading::checkIsDue(std::time_t now) const {
    return !checked || !answering || now - lastCheck >= pollIntervalS || now < lastCheck;
}
