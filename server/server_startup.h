// runServer: the daemon from start to stop. Chooses the settings file, loads
// the settings, prepares the spool tree and the event log, connects the
// phone, starts the device monitor and runs the polling loop until a stop
// signal arrives. This is the one place that wires the server's parts
// together.
#ifndef TALVO_SERVER_SERVER_STARTUP_H_
#define TALVO_SERVER_SERVER_STARTUP_H_

#include <cstddef>

#include "server/server_timing.h"
#include "server/sms_server.h"

// Picks the settings file: `settingsPath` when it opens for reading, else
// the default one; prints the choice and writes the path into `chosen` (of
// `chosenSize` bytes).
void chooseSettingsFile(const char* settingsPath, char* chosen, size_t chosenSize);

// `settingsPath` is the command-line argument, or null for the default file.
// `server` must outlive the process's threads (the device monitor is never
// joined). Returns the process exit status: 0 after a stop and when the
// phone does not answer, 1 when a path setting is too long. (A device that
// cannot be opened ends the process inside the phone link with status 255.)
int runServer(const char* settingsPath, SmsServer& server, const ServerTimings& timings);

#endif  // TALVO_SERVER_SERVER_STARTUP_H_
