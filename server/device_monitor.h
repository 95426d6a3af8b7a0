// DeviceMonitor: a second thread that watches the polling loop's heartbeat.
// When the heartbeat has not moved for a whole check period, the phone is
// taken for stalled: the link is closed, the device nudged and the phone
// connected and initialised again.
#ifndef TALVO_SERVER_DEVICE_MONITOR_H_
#define TALVO_SERVER_DEVICE_MONITOR_H_

#include <pthread.h>

#include "server/server_settings.h"

class DeviceMonitor {
  public:
    // Starts the thread on `settings` (its deviceFile is the device path);
    // the pthread_create result. The thread is never joined: it ends with
    // the process.
    static int start(pthread_t* thread, ServerSettings* settings);

    // The thread body; never returns.
    static void* run(void* settings);

    // Writes "OK\n" to the character device at `path`, opened without
    // creating or truncating anything, so that a vanished device never
    // leaves a regular file in its place. Failures are ignored.
    static void nudgeDevice(const char* path);

    // Checks between two sign-of-life entries in the event log.
    static constexpr int kChecksPerSignOfLife = 16;

  private:
    static void resetPhone(const ServerSettings& settings);
};

#endif  // TALVO_SERVER_DEVICE_MONITOR_H_
