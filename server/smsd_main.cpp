// talvo-smsd: the SMS gateway daemon. The arguments are read by
// server/command_line.h: the settings file to run on, or one of the options
// --status, --check, --help and --version.
#include <cstdio>
#include <cstdlib>

#include "server/command_line.h"
#include "server/daemon.h"
#include "server/ops/status_query.h"
#include "server/settings_check.h"

int main(int argc, char** argv) {
    const CommandLine line = parseCommandLine(argc, argv);
    switch (line.action) {
        case CommandLine::Action::kUsageError:
            std::fprintf(stderr, "talvo-smsd: %s\n%s", line.error.c_str(), kDaemonUsage);
            return 2;
        case CommandLine::Action::kHelp:
            std::fputs(kDaemonUsage, stdout);
            return 0;
        case CommandLine::Action::kVersion:
            std::printf("talvo-smsd %s\n", TALVO_VERSION);
            return 0;
        case CommandLine::Action::kStatus:
            return printInstanceStatus(line.settingsFile, stdout, stderr);
        case CommandLine::Action::kCheck:
            return checkSettingsFile(line.settingsFile, stdout, stderr);
        case CommandLine::Action::kRun:
            break;
    }
    // Unbuffered, so that every progress line is out at once, in order with
    // the stop handler's write(2).
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    // Never freed: the device monitor's thread is never joined and may still
    // be using the daemon's parts when the process ends (see daemon.h).
    Daemon* daemon = new Daemon(kDaemonTimings);
    int status = daemon->run(line.settingsFile);
    // End here without running the static destructors, for the same reason.
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(status);
}
