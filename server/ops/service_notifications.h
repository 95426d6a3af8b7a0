// ServiceNotifier: tells the service manager how the daemon is doing, over
// the notification socket that systemd names in NOTIFY_SOCKET for a
// Type=notify service: "READY=1" once the phone answered, "WATCHDOG=1" as
// a sign of life, "STOPPING=1" at a stop, each as one datagram of
// "KEY=VALUE" lines on an AF_UNIX socket. The protocol is written here
// directly: it is a few lines, systemd keeps it stable, and the daemon
// needs no library for it. Outside systemd (no NOTIFY_SOCKET) every call
// does nothing.
//
// ServiceWatchdog: pings the watchdog as each pass of the polling loop
// begins, while the phone answers: from a device monitor reset until the
// phone's next answer there are no pings, so that systemd restarts a
// daemon whose phone stays silent after WatchdogSec, as it does one whose
// loop hangs.
#ifndef TALVO_SERVER_OPS_SERVICE_NOTIFICATIONS_H_
#define TALVO_SERVER_OPS_SERVICE_NOTIFICATIONS_H_

#include <sys/types.h>

#include <atomic>
#include <functional>
#include <string>

#include "server/loop/loop_events.h"

class ServiceNotifier {
  public:
    using Lookup = std::function<const char*(const char* name)>;

    // Takes NOTIFY_SOCKET, WATCHDOG_USEC and WATCHDOG_PID from `lookup`
    // (the environment in the daemon); `self` is this process's id.
    ServiceNotifier(const Lookup& lookup, pid_t self);
    // From the environment.
    ServiceNotifier();

    // A notification socket was named: the daemon runs under systemd.
    bool active() const { return !socketPath.empty(); }
    // The service has a watchdog for this process.
    bool watchdogWanted() const { return active() && watchdogUsec > 0; }

    // Sends `state` (e.g. "READY=1\nSTATUS=Polling") as one datagram;
    // false when it could not be sent or there is no socket.
    bool notify(const std::string& state) const;

  private:
    std::string socketPath;  // "@name" for an abstract socket
    long long watchdogUsec = 0;
};

class ServiceWatchdog : public LoopEvents {
  public:
    explicit ServiceWatchdog(const ServiceNotifier& notifier) : notifier(notifier) {}

    void passBegins() override;
    // Safe from any thread.
    void phoneAnswered() { phoneSilent.store(false); }
    void phoneReset() { phoneSilent.store(true); }

  private:
    const ServiceNotifier& notifier;
    std::atomic<bool> phoneSilent{false};
};

#endif  // TALVO_SERVER_OPS_SERVICE_NOTIFICATIONS_H_
