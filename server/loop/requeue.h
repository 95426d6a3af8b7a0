// The third phase of a polling-loop pass: every re-queue interval the
// messages that wait to be sent again go back from the waiting folder to
// the outbox.
#ifndef TALVO_SERVER_LOOP_REQUEUE_H_
#define TALVO_SERVER_LOOP_REQUEUE_H_

#include <ctime>

#include "server/loop/polling_context.h"

// True when the re-queue interval has passed between `lastRequeue` and
// `lastPassEnd`.
bool isRequeueDue(std::time_t lastRequeue, std::time_t lastPassEnd, int intervalSeconds);

// Moves every waiting file back into the outbox under its name (a rename
// that never replaces: a waiting file whose outbox name is taken, or
// locked, waits for the next re-queue); sets `lastRequeue` to `now` first.
// Messages held until a re-queue may be tried again afterwards. An in-hand
// message the phone accepted whole but that could not be filed then is
// filed in sent first (see spool/in_hand_recovery.h).
void requeueWaiting(const PollingContext& context, std::time_t& lastRequeue, std::time_t now);

#endif  // TALVO_SERVER_LOOP_REQUEUE_H_
