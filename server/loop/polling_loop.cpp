/*
 * Runs the polling loop that drives the phone and the spool. Each pass files direct deliveries and
 * reads new messages, either from the phone's announcements or by polling every SIM slot. It then
 * checks the network when due and pauses. After the pause it sends from the outbox and requeues
 * waiting entries when due. Announcements and outbox watch events can end the pause early.
 */
#include "server/loop/polling_loop.h"

#include <time.h>

#include "server/loop/incoming.h"
#include "server/loop/network_watch.h"
#include "server/loop/notified_reading.h"
#include "server/loop/outgoing.h"
#include "server/loop/requeue.h"
#include "util/monotonic_clock.h"

namespace {

bool isWatching(const LoopWakers& wakers) {
    return wakers.outbox != nullptr && wakers.outbox->active();
}

bool isAnnouncing(const LoopWakers& wakers) { return wakers.announcing && wakers.announcing(); }

}  // namespace

// Waits against a monotonic deadline, so an interrupt or an outbox wake that brings nothing
// resumes only the time left: with ms 500 and a wake at 200 ms, it waits the remaining 300.
void pauseBetweenHalves(const PollingContext& context, int ms, const LoopClock& clock,
                        const LoopWakers& wakers) {
    const long long deadline = monotonicMs() + ms;
    for (;;) {
        const bool watching = isWatching(wakers);
        long long left = deadline - monotonicMs();
        // With neither a watch nor announcements nothing can cut the pause short, so it is a plain
        // sleep of what is left.
        if (!watching && !isAnnouncing(wakers)) {
            if (left > 0) clock.pause(static_cast<int>(left));
            return;
        }
        if (left <= 0 || context.stopRequested()) return;
        PhoneWake wake = context.phone.awaitAnnouncement(static_cast<int>(left),
                                                         watching ? wakers.outbox->fd() : -1);
        if (wake == PhoneWake::kInterrupted) continue;  // a stop request is seen above
        // An announcement or a timeout ends the pause; an outbox wake ends it only when takeEvents
        // reports something.
        if (wake != PhoneWake::kWakeFd || wakers.outbox->takeEvents(&context.notes.queue)) return;
    }
}

void runPollingLoop(const PollingContext& context, int slotCount, const LoopTimings& timings,
                    const LoopClock& clock, Heartbeat& heartbeat, const LoopWakers& wakers) {
    NotifiedReading notified(timings.pollIntervalS);
    IncomingNotes incomingNotes;
    // Seeds incomingNotes from the durable record before the first pass.
    if (context.filedPdus != nullptr) {
        recallFiledPdus(*context.filedPdus, clock.now(), monotonicMs(), incomingNotes);
    }
    std::time_t lastRequeue = clock.now();
    std::time_t lastPassEnd = lastRequeue;
    bool phoneAnswering = true;
    bool outboxLeft = false;
    while (!context.stopRequested()) {
        // The heartbeat advances only while the last read got an answer from the phone.
        if (phoneAnswering) heartbeat.advance();
        context.events.passBegins();
        fileDirectDeliveries(context, incomingNotes);
        if (isAnnouncing(wakers)) {
            phoneAnswering = notified.readNewMessages(context, slotCount, clock.now(), incomingNotes);
            if (context.form.keepsParts()) fileReadyParts(context);
        } else {
            context.phone.takeAnnouncements();  // every slot is read anyway
            pollSimSlots(context, slotCount, incomingNotes);
            phoneAnswering = true;
        }
        if (context.network) context.network->checkIfDue(context, clock.now());
        int pauseMs = timings.loopPauseMs;
        if (isAnnouncing(wakers) && isWatching(wakers)) {
            pauseMs = notified.quietPauseMs(clock.now(), timings.loopPauseMs, timings.quietPauseMs);
        }
        // After a full send batch under an active watch, the pause is skipped so the rest of the
        // outbox goes out at once.
        if (!outboxLeft) pauseBetweenHalves(context, pauseMs, clock, wakers);
        // The outbox queue learns what changed since the last pass; without
        // an active watch it lists the folder on every pass.
        if (isWatching(wakers)) wakers.outbox->takeEvents(&context.notes.queue);
        context.notes.queue.setWatched(isWatching(wakers));
        outboxLeft = sendOutbox(context) >= kMaxSendsPerPass && isWatching(wakers);
        if (isRequeueDue(lastRequeue, lastPassEnd, timings.requeueIntervalS)) {
            requeueWaiting(context, lastRequeue, clock.now());
        }
        lastPassEnd = clock.now();
    }
}
