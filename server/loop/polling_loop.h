// The polling loop: pass after pass, files the messages the phone handed
// over directly, reads the SIM slots, pauses, sends the outbox and, when the re-queue interval is due, returns the waiting files
// to the outbox, until a stop is requested.
//
// The pause ends early when the outbox watch sees a message become complete
// (so that it goes out at once), and, while the phone announces new
// messages, when it announces one or hands one over; then the first half of a pass reads only
// the announced slots and, every pollInterval seconds, the slots a storage
// check names (see notified_reading.h); with the outbox watched too, the
// pause then lasts until the next check is due, quietPauseMs at most, so
// that an idle daemon wakes seldom. Without an active watch and without
// announcements the pause is the clock's plain pause. A pass that sent as
// many messages as one pass may is followed by the next without a pause
// while the watch is active, and so is a pass that left a listing of the
// outbox in progress (outbox_queue.h lists a long outbox in slices), with
// or without a watch.
#ifndef TALVO_SERVER_LOOP_POLLING_LOOP_H_
#define TALVO_SERVER_LOOP_POLLING_LOOP_H_

#include <ctime>
#include <functional>

#include "server/link/heartbeat.h"
#include "server/loop/outbox_watch.h"
#include "server/loop/polling_context.h"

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
    int pollIntervalS = 30;  // between two storage checks while the phone announces
    // The longest pause after a quiet pass while the phone announces and the
    // outbox is watched: whatever comes ends it at once, and it still beats
    // the heartbeat well within the device monitor's period.
    int quietPauseMs = 5000;
};

// What can end the pause early. Both may be left empty.
struct LoopWakers {
    // The outbox's watch; null or inactive: no early end for the outbox.
    OutboxWatch* outbox = nullptr;
    // True while the phone announces new messages; empty: it never does.
    std::function<bool()> announcing;
};

// Runs passes until context.stopRequested(); advances `heartbeat` at the
// start of each pass, except while the phone leaves the storage check
// unanswered, so that the device monitor resets a phone gone silent.
void runPollingLoop(const PollingContext& context, int slotCount, const LoopTimings& timings,
                    const LoopClock& clock, Heartbeat& heartbeat, const LoopWakers& wakers = {});

// The pause between the two halves of a pass: up to `ms`, less when a
// waker fires.
void pauseBetweenHalves(const PollingContext& context, int ms, const LoopClock& clock,
                        const LoopWakers& wakers);

#endif  // TALVO_SERVER_LOOP_POLLING_LOOP_H_
