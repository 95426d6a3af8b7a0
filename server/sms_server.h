// SmsServer: the one process-wide server context (event log, settings, phone
// link) and the process-wide values beside it: the stop flag, the polling
// loop's heartbeat, the spool directory and the settings-file path. Also the
// small start-up helpers that work on them.
#ifndef TALVO_SERVER_SMS_SERVER_H_
#define TALVO_SERVER_SMS_SERVER_H_

#include <atomic>

#include "phone/gsm_modem.h"
#include "server/event_log.h"
#include "server/server_settings.h"
#include "server/server_timing.h"

struct SmsServer {
    EventLog* log;
    ServerSettings settings;
    GsmModem modem;
};

// The one server context. It lives in static storage and is never destroyed:
// the process may end (exit status 255 from the phone link) in the device
// monitor thread while the polling loop still waits on the link.
extern SmsServer& smsServer;

// Set by the stop handler, read by the polling loop; lock-free, so the
// handler may set it whichever thread it interrupts.
extern std::atomic<int> stopFlag;
// Advanced by the polling loop once per pass (0..400), watched by the device
// monitor thread.
extern std::atomic<int> heartbeat;
static_assert(std::atomic<int>::is_always_lock_free, "the stop handler needs a lock-free flag");

constexpr int kHeartbeatLimit = 400;
constexpr int kSpoolDirSize = ServerSettings::kSpoolSize;
constexpr int kConfigFileSize = 4096;
constexpr const char* kDefaultConfigFile = "/etc/smsconf.ini";

extern char spoolDir[kSpoolDirSize];
extern char configFile[kConfigFileSize];
// The periods and pauses in force (kDaemonTimings in the daemon).
extern ServerTimings serverTimings;

bool isStopRequested();
// The stop handler for SIGINT, SIGTERM and SIGQUIT.
void onStopSignal(int signalNumber);
// Moves the heartbeat on by one: 0, 1, ... 400, 0, ...
void advanceHeartbeat();

// True when `path` opens for reading.
bool fileExists(const char* path);
// Creates the directory `path` when it is missing (only the last component);
// reports on standard output and standard error.
void makeDirectory(const char* path);
// Creates the folders tree under spoolDir; always 0.
int createSpoolTree();
// Connects and initialises the phone: 0, or -2 (after printing
// "Cannot connect to phone!") when it does not answer.
int connectPhone();
void disconnectPhone();

#endif  // TALVO_SERVER_SMS_SERVER_H_
