/*
 * Drives the daemon's passes until a stop is requested. Each pass advances the heartbeat,
 * announces its start, reads `slotCount` SIM slots, pauses, sends the outbox and, when due,
 * returns waiting files to the outbox. One `SmsMessage` is reused by the slot reads and the outbox
 * sends of every pass.
 */
#include "server/polling_loop.h"

#include "server/incoming.h"
#include "server/outgoing.h"
#include "sms/sms_message.h"

void runPollingLoop(const PollingContext& context, int slotCount, const LoopTimings& timings,
                    const LoopClock& clock, Heartbeat& heartbeat) {
    SmsMessage record;
    std::time_t lastRequeue = clock.now();
    // Both marks start at the same clock reading, so the first due-check measures the interval
    // from the loop's start.
    std::time_t lastPassEnd = lastRequeue;
    while (!context.stopRequested()) {
        heartbeat.advance();
        context.events.passBegins();
        pollSimSlots(context, record, slotCount);
        clock.pause(timings.loopPauseMs);
        sendOutbox(context, record);
        if (isRequeueDue(lastRequeue, lastPassEnd, timings.requeueIntervalS)) {
            requeueWaiting(context, lastRequeue, clock.now());
        }
        lastPassEnd = clock.now();
    }
}
