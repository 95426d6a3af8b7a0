/*
 * Reads inotify events on the outbox folder and turns them into two results: whether the polling
 * loop's pause should end, and which entries the OutboxQueue must look at again. The constructor
 * sets up the watch, and takeEvents drains whatever is waiting without blocking, judging each
 * named event with completesMessage and passing its entry name through tellQueue.
 */
#include "server/loop/outbox_watch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "server/loop/outbox_queue.h"
#include "spool/spool_layout.h"

namespace {

bool startsWith(const char* text, const char* prefix) {
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

bool endsWith(const char* text, const char* suffix) {
    size_t length = std::strlen(text);
    size_t suffixLength = std::strlen(suffix);
    return length >= suffixLength && std::strcmp(text + length - suffixLength, suffix) == 0;
}

// Passes the entry an event names on to the queue: a lock file's is the
// entry it locks; the daemon's own hidden names are none.
void tellQueue(OutboxQueue& changes, const char* name) {
    if (startsWith(name, kInHandPrefix) || startsWith(name, kNewFilePrefix)) return;
    if (endsWith(name, kLockSuffix)) {
        // A lock file stands for the entry it locks, so "MSG.lock" is told as "MSG".
        changes.changed(std::string(name, std::strlen(name) - std::strlen(kLockSuffix)));
    } else {
        changes.changed(name);
    }
}

}  // namespace

OutboxWatch::OutboxWatch(const char* outboxPath) {
    inotify = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (inotify < 0) return;
    // IN_ONLYDIR makes the watch fail on a path that is not a folder, leaving the watch inactive.
    watching = inotify_add_watch(inotify, outboxPath,
                                 IN_CLOSE_WRITE | IN_MOVED_TO | IN_DELETE | IN_CREATE |
                                     IN_ATTRIB | IN_ONLYDIR) >= 0;
}

OutboxWatch::~OutboxWatch() {
    if (inotify >= 0) close(inotify);
}

bool OutboxWatch::completesMessage(const char* name, unsigned mask) {
    if (name == nullptr || name[0] == '\0') return false;
    // A deletion completes a message only when a lock file goes, releasing the message it held
    // back.
    if ((mask & IN_DELETE) != 0) return endsWith(name, kLockSuffix);
    if ((mask & (IN_CLOSE_WRITE | IN_MOVED_TO)) == 0) return false;
    return std::strstr(name, kLockSuffix) == nullptr && !startsWith(name, kInHandPrefix) &&
           !startsWith(name, kNewFilePrefix);
}

bool OutboxWatch::takeEvents(OutboxQueue* changes) {
    if (!active()) return false;
    bool completes = false;
    alignas(struct inotify_event) char buffer[4096];
    for (;;) {
        ssize_t length = read(inotify, buffer, sizeof buffer);
        if (length < 0 && errno == EINTR) continue;
        // With IN_NONBLOCK, an empty queue makes read fail with EAGAIN, which ends the loop here.
        if (length <= 0) break;
        for (ssize_t at = 0; at < length;) {
            const auto* event = reinterpret_cast<const struct inotify_event*>(buffer + at);
            if ((event->mask & IN_Q_OVERFLOW) != 0) {
                completes = true;
                if (changes != nullptr) changes->lost();
            }
            // The folder went away: the watch turns inactive, and returning true gives the outbox
            // one more look.
            if ((event->mask & IN_IGNORED) != 0) {
                watching = false;
                completes = true;
            }
            if (event->len > 0 && event->name[0] != '\0') {
                // The daemon's own move back into the outbox wakes nobody.
                const bool ownMove = changes != nullptr && (event->mask & IN_MOVED_TO) != 0 &&
                                     changes->takePutBack(event->name);
                if (!ownMove && completesMessage(event->name, event->mask)) completes = true;
                if (changes != nullptr) tellQueue(*changes, event->name);
            }
            // Events are variable-length: the fixed header is followed by `len` bytes of name.
            at += static_cast<ssize_t>(sizeof(struct inotify_event) + event->len);
        }
    }
    return completes;
}
