// readSettingsFile: the one read of the settings file, an INI file (see
// config/file_config.h), into the typed Settings and one list of problems.
//
//   [gsmDevice]    deviceFile, speed, init1, init2, init3, memorysize,
//                  readMode, notifyCommand, pollInterval, sendPause, pin,
//                  resetCommand, baudRate, flowControl
//   [phoneNumbers] serviceCenter, phoneNumber
//   [directories]  spool
//   [messages]     charset, maxParts, partTimeout, keptPartsPerSender, keptParts,
//                  keptPartBytes
//   [hooks]        received, report, sent, failed, timeout, parallel, queue
//   [status]       prometheus
//   [log]          level, eventLogFile
//
// Group and key names ignore letter case; a key the file leaves out keeps
// its default, and so does a key whose value is a problem. What each value
// becomes is settings/setting_values.h's rule for that key.
//
// Problems come in the order of the keys above, each with its severity:
//   - refused: the daemon does not start with this file. A path longer than
//     its limit (deviceFile, spool), a pin that is not 4 to 8 digits, an
//     overlong resetCommand, a baudRate the system does not offer, a
//     flowControl other than rtscts or none, a [messages] value that is
//     not one of those listed, a [log] level other than error, warning,
//     info or debug, an eventLogFile other than yes or no.
//   - ignored: the setting keeps its default and the daemon goes on: an
//     empty or overlong hook, a hook number out of range, an overlong
//     Prometheus path.
//   - warned: a key in one of these groups that the daemon does not read
//     (a typing slip, another gateway's spelling): ignored as always, but
//     named, with the known key it most likely stands for.
// Every other value is taken (numbers that cannot be read fall back to
// their default without a problem, as they always have). A syntax error
// ends the read there; the configuration library reports it on standard
// error, once, and it is the first problem of the list, a refusal with
// group "" and its line (syntaxErrorLine). The refused and ignored
// problems come first, in the order of the keys above, then the warnings,
// group by group.
#ifndef TALVO_SETTINGS_SETTINGS_FILE_H_
#define TALVO_SETTINGS_SETTINGS_FILE_H_

#include <cstddef>
#include <string>
#include <vector>

#include "settings/settings.h"

// The settings file both programs read when none is named.
constexpr const char* kDefaultSettingsFile = "/etc/smsconf.ini";

struct SettingsProblem {
    enum class Severity {
        kRefused,  // the daemon does not start with the file
        kIgnored,  // the setting keeps its default
        kWarned,   // an unknown key: ignored, and named at start-up
    };
    Severity severity;
    std::string group;  // the group the value stands in, as listed above
    std::string text;   // one line, without a line end
    int line = 0;       // the file's line it stands on; 0 when not known
};

// "PATH, line N: TEXT", or "PATH: TEXT" when the line is not known.
std::string locatedProblem(const std::string& path, const SettingsProblem& problem);

// What a settings file says.
struct SettingsFile {
    Settings settings;
    std::vector<SettingsProblem> problems;
    // False when the file could not be opened (the settings are then all
    // defaults); openError holds the errno of that open.
    bool opened = false;
    int openError = 0;
    // The line a syntax error stopped the read at; 0 when it read to the end.
    int syntaxErrorLine = 0;

    // The first refused problem, or null when the daemon may start.
    const SettingsProblem* firstRefusal() const;
};

// For a reader that takes the spool directory whatever its length.
constexpr size_t kAnySpoolLength = static_cast<size_t>(-1);

// Reads the settings file at `path`. A spool directory longer than
// `longestSpool` characters is refused.
SettingsFile readSettingsFile(const std::string& path,
                              size_t longestSpool = Settings::kLongestSpool);

#endif  // TALVO_SETTINGS_SETTINGS_FILE_H_
