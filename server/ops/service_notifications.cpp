/*
 * Reads the notification settings once at construction and sends state text as single datagrams on
 * an AF_UNIX socket. ServiceWatchdog checks at the start of each loop pass whether a watchdog ping
 * should go out. The notifier keeps only the socket name and the watchdog interval, so notify()
 * opens and closes a new socket on every call.
 */
#include "server/ops/service_notifications.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace {

// A decimal number made of digits only, else -1.
long long parseDecimal(const char* text) {
    // More than 18 digits is refused, so the largest accepted value, eighteen nines, stays below
    // the long long limit and the loop cannot overflow.
    if (text == nullptr || *text == '\0' || std::strlen(text) > 18) return -1;
    long long value = 0;
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9') return -1;
        value = value * 10 + (*p - '0');
    }
    return value;
}

}  // namespace

ServiceNotifier::ServiceNotifier(const Lookup& lookup, pid_t self) {
    const char* socket = lookup("NOTIFY_SOCKET");
    // A path, or an abstract name written with a leading '@'.
    if (socket != nullptr && (socket[0] == '/' || socket[0] == '@') &&
        std::strlen(socket) < sizeof(sockaddr_un::sun_path)) {
        socketPath = socket;
    }
    long long usec = parseDecimal(lookup("WATCHDOG_USEC"));
    const char* pidText = lookup("WATCHDOG_PID");
    // An unset WATCHDOG_PID counts as this process. A set one must equal self exactly, so "101"
    // with self 100 leaves the watchdog off.
    bool ours = pidText == nullptr || parseDecimal(pidText) == static_cast<long long>(self);
    if (usec > 0 && ours) watchdogUsec = usec;
}

ServiceNotifier::ServiceNotifier()
    : ServiceNotifier([](const char* name) { return std::getenv(name); }, getpid()) {}

bool ServiceNotifier::notify(const std::string& state) const {
    if (!active()) return false;
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, socketPath.data(), socketPath.size());
    // The constructor kept names shorter than sun_path, so the copy fits and the zeroed address
    // supplies the terminator. For "/run/n" the length is the offset plus 6, plus 1 below for the
    // zero. An abstract "@n" stays at the offset plus 2, with '@' turned into the leading zero
    // byte.
    socklen_t length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + socketPath.size());
    if (socketPath[0] == '@') {
        address.sun_path[0] = '\0';
    } else {
        ++length;  // the terminating zero of a path
    }
    int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    ssize_t sent = sendto(fd, state.data(), state.size(), MSG_NOSIGNAL,
                          reinterpret_cast<const sockaddr*>(&address), length);
    close(fd);
    return sent == static_cast<ssize_t>(state.size());
}

void ServiceWatchdog::passBegins() {
    if (notifier.watchdogWanted() && !phoneSilent.load()) notifier.notify("WATCHDOG=1");
}
