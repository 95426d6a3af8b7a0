// Phases 2 and 3 of a polling-loop pass: sending the outbox and returning the
// waiting folder's files to the outbox when the re-queue interval is due.
#ifndef TALVO_SERVER_OUTGOING_H_
#define TALVO_SERVER_OUTGOING_H_

#include <ctime>

#include "sms/sms_message.h"

// Sends every complete outbox file (no lock file beside it) and files it in
// the sent, waiting or deleted folder. Stops taking entries once a stop was
// requested.
void sendOutbox(SmsMessage& record);

// True when the re-queue interval has passed between `lastRequeue` and
// `lastPassEnd`.
bool isRequeueDue(std::time_t lastRequeue, std::time_t lastPassEnd, int intervalSeconds);

// Writes every waiting file back into the outbox under the lock-file rule and
// removes it from the waiting folder; sets `lastRequeue` to now first.
void requeueWaiting(SmsMessage& record, std::time_t& lastRequeue);

#endif  // TALVO_SERVER_OUTGOING_H_
