/*
 * Watches the DIR/sim folder with a non-blocking inotify descriptor for files that are created or
 * moved into it. fd() lets the modem's loop wait on that descriptor, and takeFilledSlots() then
 * drains every queued event into a list of slot numbers, which are the names made only of digits.
 */
#include "tools/modemsim/slot_watch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace modemsim {

SlotWatch::~SlotWatch() {
    if (inotify >= 0) close(inotify);
}

bool SlotWatch::open(const std::string& simDir) {
    inotify = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (inotify < 0) return false;
    if (inotify_add_watch(inotify, simDir.c_str(), IN_CREATE | IN_MOVED_TO) < 0) {
        close(inotify);
        inotify = -1;
        return false;
    }
    return true;
}

std::vector<int> SlotWatch::takeFilledSlots() {
    std::vector<int> slots;
    alignas(struct inotify_event) char buffer[4096];
    for (;;) {
        ssize_t n = read(inotify, buffer, sizeof buffer);
        // A read interrupted by a signal is retried. On the non-blocking descriptor, an empty
        // queue fails instead of waiting and ends the loop.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        for (ssize_t offset = 0; offset < n;) {
            const auto* event = reinterpret_cast<const struct inotify_event*>(buffer + offset);
            // Slot files are named by their number; writers' temporary files are not.
            const char* name = event->name;
            size_t length = event->len > 0 ? std::strlen(name) : 0;
            // Only names of one to six digits count: "12" gives slot 12, while "12.tmp" is
            // skipped.
            if (length > 0 && length <= 6 && std::strspn(name, "0123456789") == length) {
                slots.push_back(std::atoi(name));
            }
            // The len field counts the name with its padding, so the next event starts right after
            // it.
            offset += static_cast<ssize_t>(sizeof(struct inotify_event) + event->len);
        }
    }
    return slots;
}

}  // namespace modemsim
