// SmsServer: the daemon's context, the event log, the settings and the phone
// link, and the polling loop's heartbeat. The daemon's entry point owns the
// one instance, in storage that is never destroyed, and runServer wires its
// parts into the polling phases and the device monitor: nothing else reaches
// for it. Also the small start-up helpers on the spool tree.
#ifndef TALVO_SERVER_SMS_SERVER_H_
#define TALVO_SERVER_SMS_SERVER_H_

#include "phone/gsm_modem.h"
#include "server/event_log.h"
#include "server/heartbeat.h"
#include "server/server_settings.h"

struct SmsServer {
    EventLog log;
    ServerSettings settings;
    GsmModem modem;
    Heartbeat heartbeat;
};

constexpr int kConfigFileSize = 4096;

// True when `path` opens for reading.
bool fileExists(const char* path);
// Creates the directory `path` when it is missing (only the last component);
// reports on standard output and standard error.
void makeDirectory(const char* path);
// Creates the folders tree under `spoolDir`; always 0.
int createSpoolTree(const char* spoolDir);

#endif  // TALVO_SERVER_SMS_SERVER_H_
