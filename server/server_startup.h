// runServer: the daemon from start to stop. Chooses the settings file, loads
// the settings, prepares the spool tree and the event log, connects the
// phone, starts the device monitor and runs the polling loop until a stop
// signal arrives.
#ifndef TALVO_SERVER_SERVER_STARTUP_H_
#define TALVO_SERVER_SERVER_STARTUP_H_

#include "server/server_timing.h"

// `settingsPath` is the command-line argument, or null for the default file.
// Returns the process exit status: 0 after a stop and when the phone does not
// answer, 1 when a path setting is too long. (A device that cannot be opened
// ends the process inside the phone link with status 255.)
// Picks the settings file: `settingsPath` when it opens for reading, else
// the default one; prints the choice and sets configFile.
void chooseSettingsFile(const char* settingsPath);

int runServer(const char* settingsPath, const ServerTimings& timings);

#endif  // TALVO_SERVER_SERVER_STARTUP_H_
