#include "server/device_monitor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <mutex>

#include "server/sms_server.h"

int DeviceMonitor::start(pthread_t* thread, ServerSettings* settings) {
    // The thread starts with the stop signals blocked, so that the stop
    // handler always interrupts the polling loop's thread.
    sigset_t stopSignals, previous;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGQUIT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, &previous);
    int result = pthread_create(thread, nullptr, &DeviceMonitor::run, settings);
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return result;
}

void* DeviceMonitor::run(void* settingsRecord) {
    const ServerSettings& settings = *static_cast<const ServerSettings*>(settingsRecord);
    std::printf("Device monitor thread started for %s. \n", settings.deviceFile);
    int lastSeen = -1;  // never a heartbeat value: the first check never acts
    int checkCount = 0;
    for (;;) {
        int current = heartbeat.load();
        if (current == lastSeen) {
            resetPhone(settings);
        } else {
            lastSeen = current;
        }
        pauseMilliseconds(serverTimings.monitorPeriodMs);
        if (++checkCount >= kChecksPerSignOfLife) {
            checkCount = 0;
            smsServer.log->log(2, "Device monitor test: ok");
        }
    }
    return nullptr;
}

void DeviceMonitor::resetPhone(const ServerSettings& settings) {
    const EventLog& log = *smsServer.log;
    log.log(2, "The device is not active... taking action!");
    // Hold the link for the whole reset: the loop's next command waits for
    // the reconnected line instead of failing against a closed one. A command
    // in progress ends (at the latest by its time-out) before the reset begins.
    std::lock_guard<GsmModem> hold(smsServer.modem);
    disconnectPhone();
    pauseMilliseconds(serverTimings.monitorPauseMs);
    nudgeDevice(settings.deviceFile);
    pauseMilliseconds(serverTimings.monitorPauseMs);
    if (connectPhone() < 0) log.log(2, "Couldn't connect to device");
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
