// A library to preload into the daemon for tests: inotify is not available,
// as on a system without it, so the daemon's outbox watch cannot start.
#include <cerrno>

extern "C" int inotify_init() {
    errno = ENOSYS;
    return -1;
}

extern "C" int inotify_init1(int) {
    errno = ENOSYS;
    return -1;
}
