// ServerTimings: the periods and pauses of the polling loop and the device
// monitor, and the phone link's waits. The daemon always runs with
// kDaemonTimings; tests of the loop and the monitor pass their own.
#ifndef TALVO_SERVER_SERVER_TIMING_H_
#define TALVO_SERVER_SERVER_TIMING_H_

#include "phone/gsm_timings.h"

struct ServerTimings {
    int loopPauseMs;       // between reading the SIM slots and sending the outbox
    int monitorPeriodMs;   // between two device monitor checks
    int monitorPauseMs;    // each of the two pauses around the device nudge
    GsmTimings link;       // the phone link's time-outs and pauses
};

// The returns of waiting files to the outbox follow the retryInterval
// setting, the wait for a send's answer the sendTimeout setting.
constexpr ServerTimings kDaemonTimings = {1000, 20000, 5000, GsmTimings{}};

#endif  // TALVO_SERVER_SERVER_TIMING_H_
