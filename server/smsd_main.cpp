// talvo-smsd: the SMS gateway daemon. The one argument, when given, is the
// path of the settings file; only "--help", "--version" and "--status" are
// taken as options instead.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "server/daemon.h"
#include "server/ops/status_query.h"

namespace {

const char kUsage[] =
    "Usage: talvo-smsd [SETTINGS-FILE]\n"
    "       talvo-smsd --status [SETTINGS-FILE]\n"
    "       talvo-smsd --help | --version\n"
    "The Talvo SMS gateway daemon: drives one GSM phone or modem and exchanges\n"
    "short messages with other programs through its spool folders.\n"
    "SETTINGS-FILE defaults to /etc/smsconf.ini. SIGTERM, SIGINT or SIGQUIT stop it.\n"
    "--status tells whether the daemon of that settings file runs, with its figures\n"
    "(exit status 0 running, 1 ended without a stop, 3 stopped, 4 unknown).\n"
    "See talvo-smsd(8) and smsconf.ini(5).\n";

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--help") == 0) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (argc > 1 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("talvo-smsd %s\n", TALVO_VERSION);
        return 0;
    }
    if (argc > 1 && std::strcmp(argv[1], "--status") == 0) {
        return printInstanceStatus(argc > 2 ? argv[2] : nullptr, stdout, stderr);
    }
    // Unbuffered, so that every progress line is out at once, in order with
    // the stop handler's write(2).
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    // Never freed: the device monitor's thread is never joined and may still
    // be using the daemon's parts when the process ends (see daemon.h).
    Daemon* daemon = new Daemon(kDaemonTimings);
    int status = daemon->run(argc > 1 ? argv[1] : nullptr);
    // End here without running the static destructors, for the same reason.
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(status);
}
