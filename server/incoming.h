// Phase 1 of a polling-loop pass: reads every SIM slot, files received
// messages in the inbox and status reports in the received folder, each under
// a fresh random name and the lock-file rule, and frees the slot once the
// file is safely on disk.
#ifndef TALVO_SERVER_INCOMING_H_
#define TALVO_SERVER_INCOMING_H_

#include "server/polling_context.h"
#include "sms/sms_message.h"

// Reads slots 1..slotCount into `record`; stops issuing commands once a stop
// was requested.
void pollSimSlots(const PollingContext& context, SmsMessage& record, int slotCount);

// Reads SIM slot `slot` into `record` and files what it holds, as above.
void readSimSlot(const PollingContext& context, SmsMessage& record, int slot);

#endif  // TALVO_SERVER_INCOMING_H_
