#include "server/link/device_monitor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <mutex>

#include "server/stop_request.h"

DeviceMonitor::DeviceMonitor(const Heartbeat& heartbeat, PhoneConnection& phone,
                             const char* deviceFile, const EventLog& log, Timings timings,
                             std::function<void(int ms)> pause)
    : heartbeat(heartbeat),
      phone(phone),
      deviceFile(deviceFile),
      log(log),
      timings(timings),
      pause(std::move(pause)) {}

int DeviceMonitor::start(pthread_t* thread) {
    // The thread starts with the stop signals blocked, so that the stop
    // handler always interrupts the polling loop's thread.
    StopSignalsBlocked blocked;
    return pthread_create(thread, nullptr, &DeviceMonitor::run, this);
}

void* DeviceMonitor::run(void* self) {
    DeviceMonitor& monitor = *static_cast<DeviceMonitor*>(self);
    std::printf("Device monitor thread started for %s. \n", monitor.deviceFile);
    for (;;) monitor.check();
    return nullptr;
}

void DeviceMonitor::check() {
    unsigned long long current = heartbeat.value();
    if (superviseLink()) {
        lastSeen = heartbeat.value();
        seenBefore = true;
    } else if (seenBefore && current == lastSeen) {
        resetPhone();
    } else {
        lastSeen = current;
        seenBefore = true;
    }
    pause(timings.periodMs);
    if (++checkCount >= kChecksPerSignOfLife) {
        checkCount = 0;
        log.event("Device monitor test: ok");
    }
}

bool DeviceMonitor::superviseLink() {
    LinkCheck link = phone.checkLink();
    if (link.need == LinkCheck::Need::kNothing) {
        failures = 0;
        checksToWait = 0;
        nextResetAt = kFailuresBeforeReset;
        return false;
    }
    if (!tryDue()) return true;
    if (link.need == LinkCheck::Need::kAnnouncements) {
        noteTry(phone.restartAnnouncements());
        return true;
    }
    if (link.resetMayHelp && failures >= nextResetAt) {
        nextResetAt *= 2;
        phone.resetModem();
    }
    log.event(("Setting the phone up again: " + link.reason).c_str());
    std::lock_guard<PhoneConnection> hold(phone);
    phone.disconnect();
    const int result = phone.connect();
    logConnectResult(result);
    noteTry(result == 0);
    return true;
}

bool DeviceMonitor::tryDue() {
    if (checksToWait > 0) {
        --checksToWait;
        return false;
    }
    return true;
}

void DeviceMonitor::noteTry(bool succeeded) {
    if (succeeded) {
        failures = 0;
        checksToWait = 0;
        nextResetAt = kFailuresBeforeReset;
        return;
    }
    ++failures;
    int wait = 1;
    for (int i = 1; i < failures && wait < kLongestBackOff; ++i) wait *= 2;
    checksToWait = wait - 1;  // the check of the next period is one of them
}

void DeviceMonitor::resetPhone() {
    log.event("The device is not active... taking action!");
    if (resetHook) resetHook();
    // Hold the link for the whole reset: the loop's next command waits for
    // the reconnected line instead of failing against a closed one. A command
    // in progress ends (at the latest by its time-out) before the reset begins.
    std::lock_guard<PhoneConnection> hold(phone);
    phone.disconnect();
    pause(timings.pauseMs);
    nudgeDevice(deviceFile);
    pause(timings.pauseMs);
    logConnectResult(phone.connect());
}

void DeviceMonitor::logConnectResult(int result) {
    if (result < 0) log.event("Couldn't connect to device");
    // A set-up that did not finish (the SIM not ready) is tried again later.
    if (result == 0) log.event("Connected to the phone again");
}


void DeviceMonitor::nudgeDevice(const char* path) {
    int fd = open(path, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return;
    struct stat status;
    if (fstat(fd, &status) == 0 && S_ISCHR(status.st_mode)) {
        ssize_t ignored = write(fd, "OK\n", 3);
        (void)ignored;
    }
    close(fd);
}
