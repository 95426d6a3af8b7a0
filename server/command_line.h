// parseCommandLine: what talvo-smsd is asked to do by its arguments.
//
//   talvo-smsd [SETTINGS-FILE]               run (without a file: the default one)
//   talvo-smsd --status [SETTINGS-FILE]      tell how that file's daemon is doing
//   talvo-smsd --check SETTINGS-FILE         read and check the settings, start nothing
//   talvo-smsd -h | --help                   the usage, on standard output
//   talvo-smsd -V | --version                the version
//
// "--" ends the options, so that a settings file named "-x" can be given
// ("talvo-smsd -- -x"). Any other argument beginning with "-", an option
// without its file and a second file are usage errors: the caller prints
// `error` and the usage on standard error and ends with status 2, having
// done nothing else.
#ifndef TALVO_SERVER_COMMAND_LINE_H_
#define TALVO_SERVER_COMMAND_LINE_H_

#include <string>

struct CommandLine {
    enum class Action { kRun, kStatus, kCheck, kHelp, kVersion, kUsageError };
    Action action = Action::kRun;
    // The settings file named; null when none was (the default one is read).
    const char* settingsFile = nullptr;
    // kUsageError: what was wrong, one line without a line end.
    std::string error;
};

CommandLine parseCommandLine(int argc, const char* const* argv);

// The usage text, for --help (standard output) and usage errors (standard
// error).
extern const char kDaemonUsage[];

#endif  // TALVO_SERVER_COMMAND_LINE_H_
