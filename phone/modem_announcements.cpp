// The announcement half of GsmModem, for a phone asked to announce new
// messages: the indication command, the slots the indications named, the
// storage check (AT+CMGL=4, or AT+CPMS? where the phone lists nothing) and
// the idle wait for the next indication.
#include <poll.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <string_view>

#include "phone/gsm_modem.h"
#include "sms/decimal_text.h"
#include "util/monotonic_clock.h"

namespace {

// Input taken in one idle wait beyond which the line is no longer polled:
// a phone that sends without end cannot keep the wait busy.
const long kIdleFloodBytes = 4L * GsmModem::kReplySize;

// The <used1> of "+CPMS: <mem1>,<used1>,<total1>,..." (27.005 3.2.2), or -1.
int storedCount(std::string_view answer) {
    const std::string_view prefix = "+CPMS:";
    ReplyLines lines(answer);
    while (lines.next()) {
        if (!lines.beginsWith(prefix)) continue;
        std::string_view line = lines.line();
        size_t comma = line.find(',');
        if (comma == std::string_view::npos || comma + 1 >= line.size()) return -1;
        char digits[kDecimalTextSize] = {};
        std::string_view rest = line.substr(comma + 1, sizeof digits - 1);
        std::copy(rest.begin(), rest.end(), digits);
        if (digits[0] < '0' || digits[0] > '9') return -1;
        return parseDecimal(digits, LeadingBlanks::kSpaceAndTab);
    }
    return -1;
}

}  // namespace

bool GsmModem::commandAccepted(const char* command) {
    std::lock_guard<std::recursive_mutex> hold(linkLock);
    sendCommand(command);
    return answeredOk();
}

std::vector<int> GsmModem::takeAnnouncedSlots() {
    std::lock_guard<std::recursive_mutex> hold(linkLock);
    return indications.takeAnnounced();
}

StorageCheck GsmModem::checkStorage() {
    std::lock_guard<std::recursive_mutex> hold(linkLock);
    if (!listingRefused) {
        StorageCheck listed = listStorage();
        // A phone that answered with an error lists nothing: it is asked to count.
        if (listed.answer != StorageCheck::Answer::kNone || ending.kind != Ending::kFinalResult) {
            if (listed.answer == StorageCheck::Answer::kListed) listOtherStores(listed);
            return listed;
        }
        listingRefused = true;
    }
    return countStorage();
}

StorageCheck GsmModem::listStorage() {
    StorageCheck check;
    indications.startListing();
    keepReplyTail = true;
    sendCommand("AT+CMGL=4");
    keepReplyTail = false;
    std::vector<ListedSlot> slots = indications.finishListedSlots();
    if (!answeredOk()) return check;
    check.answer = StorageCheck::Answer::kListed;
    for (const ListedSlot& slot : slots) check.slots.push_back(slot.address.index);
    check.listed = std::move(slots);
    check.stored = static_cast<int>(check.slots.size());
    return check;
}

StorageCheck GsmModem::countStorage() {
    StorageCheck check;
    sendCommand("AT+CPMS?");
    if (!answeredOk()) return check;
    int stored = storedCount(std::string_view(reply, ending.begin));
    if (stored < 0) return check;
    check.answer = StorageCheck::Answer::kCounted;
    check.stored = stored;
    return check;
}

PhoneWake GsmModem::awaitAnnouncement(int ms, int wakeFd) {
    const long long deadline = monotonicMs() + ms;
    long taken = 0;
    bool lineUsable = true;
    for (;;) {
        int line = -1;
        long long left = 0;
        {
            std::lock_guard<std::recursive_mutex> hold(linkLock);
            if (indications.hasNews()) return PhoneWake::kAnnouncement;
            left = deadline - monotonicMs();
            if (left <= 0) return PhoneWake::kTimedOut;
            if (lineUsable && taken < kIdleFloodBytes) line = port;
        }
        // The wait itself does not hold the link: a reset may close the line
        // meanwhile, and then the wait just runs out (the input is taken only
        // from the line it was seen on).
        struct pollfd ready[2] = {{line, POLLIN, 0}, {wakeFd, POLLIN, 0}};
        int got = poll(ready, 2, static_cast<int>(left));
        if (got < 0 && errno == EINTR) return PhoneWake::kInterrupted;
        if (got <= 0) continue;
        std::lock_guard<std::recursive_mutex> hold(linkLock);
        long input = 0;
        if ((ready[0].revents & POLLIN) != 0 && line == port) input = takeInput(Keep::kNothing);
        taken += input;
        // Hung up, in error or reopened: waiting on it again would spin.
        if (ready[0].revents != 0 && input == 0) lineUsable = false;
        if (indications.hasNews()) return PhoneWake::kAnnouncement;
        if (ready[1].revents != 0) return PhoneWake::kWakeFd;
    }
}
