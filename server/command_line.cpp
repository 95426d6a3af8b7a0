/*
 * Turns the daemon's argv into a CommandLine. Help and version must stand alone, --status takes an
 * optional settings file, --check needs one, and with no option the one argument, if any, is the
 * settings file. takeSettingsFile applies the shared rules after the option: one "--" may come
 * first, a stray option is refused, and at most one file is allowed. Any error replaces the whole
 * CommandLine with a usage error carrying a message.
 */
#include "server/command_line.h"

#include <cstring>

const char kDaemonUsage[] =
    "Usage: talvo-smsd [SETTINGS-FILE]\n"
    "       talvo-smsd --status [SETTINGS-FILE]\n"
    "       talvo-smsd --check SETTINGS-FILE\n"
    "       talvo-smsd --help | --version\n"
    "The Talvo SMS gateway daemon: drives one GSM phone or modem and exchanges\n"
    "short messages with other programs through its spool folders.\n"
    "SETTINGS-FILE defaults to /etc/smsconf.ini. SIGTERM, SIGINT or SIGQUIT stop it.\n"
    "--status tells whether the daemon of that settings file runs, with its figures\n"
    "(exit status 0 running, 1 ended without a stop, 3 stopped, 4 unknown).\n"
    "--check reads the settings file and checks the device and the spool without\n"
    "starting: exit status 0 when it found no problem, 1 with every problem listed\n"
    "on standard error.\n"
    "-h and -V are short for --help and --version; any other option is refused\n"
    "(exit status 2). \"--\" ends the options.\n"
    "See talvo-smsd(8) and smsconf.ini(5).\n";

namespace {

bool is(const char* arg, const char* shortName, const char* longName) {
    return (shortName != nullptr && std::strcmp(arg, shortName) == 0) ||
           std::strcmp(arg, longName) == 0;
}

// Any argument that begins with '-' counts, "-" alone included.
bool isOption(const char* arg) { return arg[0] == '-'; }

CommandLine usageError(const std::string& error) {
    CommandLine line;
    line.action = CommandLine::Action::kUsageError;
    line.error = error;
    return line;
}

// The one settings file from argv[first] on (none is fine unless `needed`);
// false with `line` a usage error otherwise.
bool takeSettingsFile(int argc, const char* const* argv, int first, bool needed,
                      const char* option, CommandLine& line) {
    int index = first;
    // After "--" the next argument is taken as the file even if it begins with '-', for example
    // "talvo-smsd -- -x.ini".
    if (index < argc && std::strcmp(argv[index], "--") == 0) ++index;
    else if (index < argc && isOption(argv[index])) {
        line = usageError(std::string("unknown option ") + argv[index]);
        return false;
    }
    if (index >= argc) {
        if (!needed) return true;
        // For example, "talvo-smsd --check" alone gives "--check needs a settings file".
        line = usageError(std::string(option) + " needs a settings file");
        return false;
    }
    // For example, "talvo-smsd a.ini b.ini" gives "one settings file only: b.ini is one too many".
    if (index + 1 < argc) {
        line = usageError(std::string("one settings file only: ") + argv[index + 1] +
                          " is one too many");
        return false;
    }
    line.settingsFile = argv[index];
    return true;
}

}  // namespace

CommandLine parseCommandLine(int argc, const char* const* argv) {
    CommandLine line;
    // With no arguments the default CommandLine is returned unchanged.
    if (argc < 2) return line;
    const char* first = argv[1];
    if (is(first, "-h", "--help") || is(first, "-V", "--version")) {
        // For example, "--help x" is refused with "--help takes no argument".
        if (argc > 2) return usageError(std::string(first) + " takes no argument");
        line.action = is(first, "-h", "--help") ? CommandLine::Action::kHelp
                                                : CommandLine::Action::kVersion;
        return line;
    }
    if (is(first, nullptr, "--status")) {
        line.action = CommandLine::Action::kStatus;
        // The result needs no check: on failure `line` has already been replaced by a usage error,
        // whose action overrides kStatus.
        takeSettingsFile(argc, argv, 2, false, first, line);
        return line;
    }
    if (is(first, nullptr, "--check")) {
        line.action = CommandLine::Action::kCheck;
        takeSettingsFile(argc, argv, 2, true, first, line);
        return line;
    }
    // With nothing needed the option name is never used, so nullptr is enough; an unknown first
    // option such as "--verbose" becomes "unknown option --verbose".
    takeSettingsFile(argc, argv, 1, false, nullptr, line);
    return line;
}
