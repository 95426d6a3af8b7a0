// ServerTimings: the periods and pauses of the polling loop and the device
// monitor, and the pause helper they use.
//
// The daemon runs with kDaemonTimings. The end-to-end tests run a second
// build of the same sources, talvo-smsd-testtimers, whose entry point picks
// kTestTimings instead, so that they need not wait through the 900-second
// re-queue interval or the 20-second monitor period. The shipped daemon has no
// switch of any kind to change them.
#ifndef TALVO_SERVER_SERVER_TIMING_H_
#define TALVO_SERVER_SERVER_TIMING_H_

#include "phone/gsm_modem.h"

struct ServerTimings {
    int loopPauseMs;       // between reading the SIM slots and sending the outbox
    int requeueIntervalS;  // between two returns of waiting files to the outbox
    int monitorPeriodMs;   // between two device monitor checks
    int monitorPauseMs;    // each of the two pauses around the device nudge
    GsmTimings link;       // the phone link's time-outs and pauses
};

constexpr ServerTimings kDaemonTimings = {1000, 900, 20000, 5000, GsmTimings{}};

// The monitor period stays well above a test pass (a few hundred
// milliseconds) so that a healthy loop is never taken for a stalled one; the
// link's time-outs stay far above the simulated modem's answer times.
constexpr ServerTimings kTestTimings = {200, 3, 4000, 300, GsmTimings{1000, 1500, 100, 50}};

// Sleeps `ms` milliseconds, going on after interrupting signals. When
// `cutShort` is given, an interrupted pause ends early once it returns true.
void pauseMilliseconds(int ms, bool (*cutShort)() = nullptr);

#endif  // TALVO_SERVER_SERVER_TIMING_H_
