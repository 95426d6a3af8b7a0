#include "server/loop/notified_reading.h"

#include <time.h>

#include <algorithm>
#include <vector>

#include "server/loop/incoming.h"
#include "util/monotonic_clock.h"

namespace {

// Reads each of `slots` not read in this pass yet.
void readSlots(const PollingContext& context, const std::vector<int>& slots,
               std::vector<int>& read) {
    for (int slot : slots) {
        if (context.stopRequested()) return;
        if (std::find(read.begin(), read.end(), slot) != read.end()) continue;
        read.push_back(slot);
        readSimSlot(context, slot);
    }
}

}  // namespace

bool NotifiedReading::readNewMessages(const PollingContext& context, int slotCount,
                                      std::time_t now) {
    std::vector<int> read;
    readSlots(context, context.phone.takeAnnouncedSlots(), read);
    if (!checkIsDue(now) || context.stopRequested()) return true;

    StorageCheck check = context.phone.checkStorage();
    checked = true;
    lastCheck = now;
    lastCheckMs = monotonicMs();
    answering = check.answer != StorageCheck::Answer::kNone;
    if (check.answer == StorageCheck::Answer::kListed) {
        readSlots(context, check.slots, read);
    } else if (check.answer == StorageCheck::Answer::kCounted && check.stored > 0) {
        std::vector<int> all;
        for (int slot = 1; slot <= slotCount; ++slot) all.push_back(slot);
        readSlots(context, all, read);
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
