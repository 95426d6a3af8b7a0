// DeviceMonitor: a second thread that watches the phone link and the polling
// loop's heartbeat. At every check it first asks the link what it needs
// (PhoneConnection::checkLink):
//   - a new set-up (the line is closed or hung up, the modem restarted or
//     refuses in a row what it took before, or its set-up did not finish):
//     the link is closed and set up again, logged with the reason. A set-up
//     that fails is tried again after 1, 2, 4, 8 and then every 16 checks,
//     never at every check; after 3 failures in a row of a modem that
//     answers, and then after 6, 12, 24..., the modem is reset first
//     (resetModem), unless only a locked SIM stops it.
//   - the announcements asked for again: with the same back-off.
// Otherwise, when the heartbeat has not moved for a whole check period, the
// phone is taken for stalled: the link is closed, the device nudged and the
// phone connected and initialised again.
//
// Everything it works on is passed in, so a test can run single checks
// (check()) on a scripted connection without a thread or real periods.
#ifndef TALVO_SERVER_LINK_DEVICE_MONITOR_H_
#define TALVO_SERVER_LINK_DEVICE_MONITOR_H_

#include <pthread.h>

#include <functional>

#include "server/event_log.h"
#include "server/link/heartbeat.h"
#include "server/link/phone_connection.h"

class DeviceMonitor {
  public:
    struct Timings {
        int periodMs;  // between two checks
        int pauseMs;   // each of the two pauses around the device nudge
    };

    // `deviceFile` is the device path; `pause` sleeps the given milliseconds.
    DeviceMonitor(const Heartbeat& heartbeat, PhoneConnection& phone, const char* deviceFile,
                  const EventLog& log, Timings timings, std::function<void(int ms)> pause);

    // Called on the monitor's thread as each reset begins, before the link
    // is closed; for the reset counter and the service watchdog. May be empty.
    void setResetHook(std::function<void()> hook) { resetHook = std::move(hook); }

    // Starts the thread; the pthread_create result. The thread is never
    // joined: it ends with the process, so the monitor and everything it was
    // given must live as long as the process.
    int start(pthread_t* thread);

    // One check and the period after it: resets the phone when the heartbeat
    // still shows the value of the previous check (never at the first
    // check), pauses timings.periodMs, and logs a sign of life every
    // kChecksPerSignOfLife checks.
    void check();

    // Writes "OK\n" to the character device at `path`, opened without
    // creating or truncating anything, so that a vanished device never
    // leaves a regular file in its place. Failures are ignored.
    static void nudgeDevice(const char* path);

    // Checks between two sign-of-life entries in the event log.
    static constexpr int kChecksPerSignOfLife = 16;
    // The longest back-off between two tries, in checks.
    static constexpr int kLongestBackOff = 16;
    // Failed set-ups in a row of a modem that answers before its first reset.
    static constexpr int kFailuresBeforeReset = 3;

  private:
    static void* run(void* monitor);
    void resetPhone();
    // Logs the outcome of a reconnection: "Couldn't connect to device" when the
    // phone did not answer, "Connected to the phone again" when its set-up
    // finished, nothing when it answered but its set-up did not finish.
    void logConnectResult(int result);
    // Acts on what the link needs; true when it needed something.
    bool superviseLink();
    // True when the back-off lets a try happen at this check.
    bool tryDue();
    // Notes how a try went, for the back-off.
    void noteTry(bool succeeded);

    const Heartbeat& heartbeat;
    PhoneConnection& phone;
    const char* deviceFile;
    const EventLog& log;
    Timings timings;
    std::function<void(int ms)> pause;
    std::function<void()> resetHook;
    unsigned long long lastSeen = 0;
    bool seenBefore = false;  // the first check only takes note
    int checkCount = 0;
    int checksToWait = 0;  // before the next try of a set-up
    int failures = 0;      // set-ups (or announcement tries) failed in a row
    int nextResetAt = kFailuresBeforeReset;
};

#endif  // TALVO_SERVER_LINK_DEVICE_MONITOR_H_
