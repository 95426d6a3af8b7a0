// The polling loop: pass after pass, reads the SIM slots, pauses, sends the
// outbox and, when the re-queue interval is due, returns the waiting files
// to the outbox, until a stop is requested.
#ifndef TALVO_SERVER_POLLING_LOOP_H_
#define TALVO_SERVER_POLLING_LOOP_H_

#include <ctime>
#include <functional>

#include "server/heartbeat.h"
#include "server/polling_context.h"

// The loop's sense of time: the clock its re-queue interval is measured on
// and the pause between the two halves of a pass. The daemon uses the
// system clock and a sleep that a stop request cuts short.
struct LoopClock {
    std::function<std::time_t()> now;
    std::function<void(int ms)> pause;
};

struct LoopTimings {
    int loopPauseMs;
    int requeueIntervalS;
};

// Runs passes until context.stopRequested(); advances `heartbeat` at the
// start of each pass.
void runPollingLoop(const PollingContext& context, int slotCount, const LoopTimings& timings,
                    const LoopClock& clock, Heartbeat& heartbeat);

#endif  // TALVO_SERVER_POLLING_LOOP_H_
