/*
 * Names the message events, supplies a listener that drops every event, turns an outbox result
 * into a sent or failed event, and hands each event on to a list of listeners. The loop reports
 * through a LoopEvents reference: ignoredLoopEvents when nobody listens, or a LoopEventsFanout
 * that passes each call on to the listeners given at construction.
 */
#include "server/loop/loop_events.h"

#include "sms/sms_message.h"

const char* messageEventName(MessageEvent event) {
    switch (event) {
        case MessageEvent::kReceived:
            return "received";
        case MessageEvent::kReport:
            return "report";
        case MessageEvent::kSent:
            return "sent";
        case MessageEvent::kFailed:
            return "failed";
        case MessageEvent::kDelivered:
            return "delivered";
        case MessageEvent::kUndelivered:
            return "undelivered";
    }
    // Reached only for a value outside the six named members, since each named one returns above.
    return "?";
}

LoopEvents& ignoredLoopEvents() {
    // A function-local static, built on the first call and shared by every caller; the base hooks
    // are all empty, so events handed to it are dropped.
    static LoopEvents ignored;
    return ignored;
}

void reportOutgoingFiled(LoopEvents& events, bool accepted, bool givenUp, const SmsMessage& record,
                         const char* filedAs) {
    // accepted is tested first, so a record that is both accepted and givenUp is reported as
    // kSent; one that is neither waits for another try and raises no event.
    if (accepted) {
        events.messageFiled(MessageEvent::kSent, filedAs, record.recipient);
    } else if (givenUp) {
        events.messageFiled(MessageEvent::kFailed, filedAs, record.recipient);
    }
}

void LoopEventsFanout::messageFiled(MessageEvent event, const char* path, const char* number) {
    // Listeners are called in the order given to the constructor; the pointers are not owned, so
    // each listener must outlive the fanout.
    for (LoopEvents* listener : listeners) listener->messageFiled(event, path, number);
}

void LoopEventsFanout::reportFiled(const char* path, const char* number, const char* sentPath,
                                   const char* delivery) {
    // Forwards reportFiled itself rather than messageFiled, so each listener's own override
    // decides; one that does not override it still gets messageFiled(kReport, ...) through the
    // base default.
    for (LoopEvents* listener : listeners) listener->reportFiled(path, number, sentPath, delivery);
}

void LoopEventsFanout::sendAttempted(bool accepted) {
    for (LoopEvents* listener : listeners) listener->sendAttempted(accepted);
}

void LoopEventsFanout::passBegins() {
    for (LoopEvents* listener : listeners) listener->passBegins();
}

void LoopEventsFanout::networkChecked(const NetworkStatus& status) {
    for (LoopEvents* listener : listeners) listener->networkChecked(status);
}
