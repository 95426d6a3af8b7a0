// Phase 1 of a polling-loop pass: reads every SIM slot, files received
// messages in the inbox and status reports in the received folder, each under
// a fresh random name and the lock-file rule, and frees the slot once the
// file is safely on disk.
//
// In UTF-8 mode ([messages] charset = utf-8) a received message is decoded
// from its PDU into the UTF-8 form (spool/unicode_message_file.h); a part of
// a multi-part message goes into the parts folder instead, and the messages
// whose parts are complete, or timed out, are filed at the end of the pass
// (see spool/received_parts.h). A PDU the UTF-8 decoder cannot read stays on the
// SIM, as every unusable PDU does.
#ifndef TALVO_SERVER_LOOP_INCOMING_H_
#define TALVO_SERVER_LOOP_INCOMING_H_

#include <ctime>

#include "server/loop/polling_context.h"
#include "sms/sms_message.h"

// Reads slots 1..slotCount into `record`; stops issuing commands once a stop
// was requested.
void pollSimSlots(const PollingContext& context, SmsMessage& record, int slotCount);

// In UTF-8 mode, the end of each pass: files the multi-part messages that are
// complete, or whose first part came partTimeout seconds before `now`.
void fileReadyParts(const PollingContext& context, std::time_t now);
// Reads SIM slot `slot` into `record` and files what it holds, as above.
void readSimSlot(const PollingContext& context, SmsMessage& record, int slot);

#endif  // TALVO_SERVER_LOOP_INCOMING_H_
