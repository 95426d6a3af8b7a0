// loadSettings: fills ServerSettings from the INI-style settings file.
//
// Groups and keys (key letter case ignored): gsmDevice/deviceFile, speed,
// init1, init2, init3, memorysize, readMode, notifyCommand, pollInterval,
// sendPause; phoneNumbers/serviceCenter, phoneNumber;
// directories/spool. A key the file does not give keeps its default. Values
// are taken as text, unchecked; a value longer than its field is cut, except
// for the two paths (deviceFile, spool), which are never cut: a cut path
// names another device or directory, so such a value is refused instead.
#ifndef TALVO_SERVER_SETTINGS_LOADER_H_
#define TALVO_SERVER_SETTINGS_LOADER_H_

#include "server/server_settings.h"

// Tells which path setting did not fit and how long it may be.
struct SettingsRefusal {
    const char* group;
    const char* key;
    int limit;  // the longest value accepted, in characters
};

// Reads the file at `path` (a missing or unreadable file gives the defaults).
// Returns 0, or -1 when a path setting is too long; `refusal` then names the
// first such setting, whose field keeps its default.
int loadSettings(ServerSettings& settings, const char* path, SettingsRefusal* refusal);

// The longest spool directory the daemon accepts: its longest fixed path,
// the event log's, must still fit.
int maxSpoolLength();

#endif  // TALVO_SERVER_SETTINGS_LOADER_H_
