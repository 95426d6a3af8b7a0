// testTimings: link timings for tests, with short time-outs and no pauses.
#ifndef TALVO_PHONE_TESTING_TEST_TIMINGS_H_
#define TALVO_PHONE_TESTING_TEST_TIMINGS_H_

#include "phone/gsm_timings.h"

// Both time-outs `timeoutMs`, no pauses, a short quiet period, the usual tick.
inline GsmTimings testTimings(int timeoutMs) {
    GsmTimings timings;
    timings.commandTimeoutMs = timeoutMs;
    timings.pduTimeoutMs = timeoutMs;
    timings.pauseMs = 0;
    timings.sendPauseMs = 0;
    timings.quietMs = 50;
    timings.setUpRetryMs = 5;
    timings.setUpWaitMs = 200;
    return timings;
}

#endif  // TALVO_PHONE_TESTING_TEST_TIMINGS_H_
