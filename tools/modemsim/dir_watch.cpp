/*
 * Wraps one inotify descriptor that watches a single directory for files closed after writing or
 * moved in. The descriptor is non-blocking, so takeNames drains every pending event and returns
 * once read has nothing left. takeEvents is takeNames plus a search, and it consumes all pending
 * events even when the name matches early.
 */
#include "tools/modemsim/dir_watch.h"

#include <sys/inotify.h>
#include <unistd.h>

namespace modemsim {

DirWatch::~DirWatch() {
    if (inotify >= 0) close(inotify);
}

bool DirWatch::open(const std::string& dir) {
    inotify = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    // On failure inotify stays -1 and fd() reports that nothing is being watched.
    if (inotify < 0) return false;
    if (inotify_add_watch(inotify, dir.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO) < 0) {
        close(inotify);
        inotify = -1;
        return false;
    }
    return true;
}

bool DirWatch::takeEvents(const std::string& name) {
    std::vector<std::string> names = takeNames();
    for (const std::string& each : names) {
        if (each == name) return true;
    }
    return false;
}

std::vector<std::string> DirWatch::takeNames() {
    std::vector<std::string> names;
    // The buffer is aligned so the cast below reads each record at a valid address.
    alignas(struct inotify_event) char buffer[4096];
    for (;;) {
        ssize_t n = read(inotify, buffer, sizeof buffer);
        // With IN_NONBLOCK an empty queue makes read fail rather than wait, which ends the drain.
        if (n <= 0) break;
        for (ssize_t offset = 0; offset < n;) {
            const auto* event = reinterpret_cast<const struct inotify_event*>(buffer + offset);
            // Records without a name are skipped.
            if (event->len > 0) names.emplace_back(event->name);
            // Each record is the fixed header plus len bytes of name.
            offset += static_cast<ssize_t>(sizeof(struct inotify_event) + event->len);
        }
    }
    return names;
}

}  // namespace modemsim
