// Phases 2 and 3 of a polling-loop pass: sending the outbox and returning the
// waiting folder's files to the outbox when the re-queue interval is due.
//
// One outbox entry goes through three steps: pick (skip what is not a
// complete message, read and log it), send (make sure both of its possible
// folders can take it, then hand it to the phone) and file (into the one
// target folder the send decided on).
#ifndef TALVO_SERVER_OUTGOING_H_
#define TALVO_SERVER_OUTGOING_H_

#include <ctime>

#include "server/polling_context.h"
#include "server/spool_paths.h"
#include "sms/sms_message.h"

// An outbox entry in hand.
struct OutboxEntry {
    const char* name;
    char path[kSpoolPathSize];
};

// Where a sent entry goes: the sent folder on success, the waiting or
// deleted folder (by the tries left) on failure.
struct SendOutcome {
    bool attempted;  // false when the phone was not asked (the entry stays)
    bool accepted;
    char target[kSpoolPathSize];
};

// Messages one pass sends at most before the loop reads the SIM again, so
// that a long outbox never keeps received messages waiting on the SIM.
constexpr int kMaxSendsPerPass = 4;

// Sends the complete outbox files (no lock file beside them), oldest first,
// at most `maxSends` of them, and files each in the sent, waiting or deleted
// folder. The phone is held from each send until its message is filed.
// Stops taking entries once a stop was requested.
void sendOutbox(const PollingContext& context, SmsMessage& record, int maxSends = kMaxSendsPerPass);

// The three steps of one entry.
bool pickOutboxEntry(const PollingContext& context, const char* name, OutboxEntry& entry,
                     SmsMessage& record);
SendOutcome sendOutboxEntry(const PollingContext& context, const OutboxEntry& entry,
                            SmsMessage& record);
void fileOutboxEntry(const PollingContext& context, const OutboxEntry& entry,
                     const SendOutcome& outcome, const SmsMessage& record);

// True when the re-queue interval has passed between `lastRequeue` and
// `lastPassEnd`.
bool isRequeueDue(std::time_t lastRequeue, std::time_t lastPassEnd, int intervalSeconds);

// Writes every waiting file back into the outbox under the lock-file rule and
// removes it from the waiting folder; sets `lastRequeue` to `now` first.
void requeueWaiting(const PollingContext& context, SmsMessage& record, std::time_t& lastRequeue,
                    std::time_t now);

#endif  // TALVO_SERVER_OUTGOING_H_
