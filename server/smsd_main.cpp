// talvo-smsd: the SMS gateway daemon. The one argument, when given, is the
// path of the settings file.
//
// The same source also builds talvo-smsd-testtimers, with TALVO_TEST_TIMERS
// defined, for the end-to-end tests: it differs only in the shortened periods
// and pauses it runs with (see server/server_timing.h).
#include <cstdio>
#include <cstdlib>

#include "server/server_startup.h"

int main(int argc, char** argv) {
    // Unbuffered, so that every progress line is out at once, in order with
    // the stop handler's write(2).
    std::setvbuf(stdout, nullptr, _IONBF, 0);
#ifdef TALVO_TEST_TIMERS
    const ServerTimings& timings = kTestTimings;
#else
    const ServerTimings& timings = kDaemonTimings;
#endif
    int status = runServer(argc > 1 ? argv[1] : nullptr, timings);
    // End here without running the static destructors: the device monitor
    // thread is never joined and may still be using the phone link.
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(status);
}
