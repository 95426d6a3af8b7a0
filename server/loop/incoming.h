// Phase 1 of a polling-loop pass: reads every SIM slot, decodes the PDU it
// holds once (sms/received_pdu.h) and files what it holds: a received
// message as the message form says (a file in the inbox, or a part of a
// multi-part message kept in the parts store until its message is complete
// and filed at the end of the pass, see spool/received_parts.h), a status
// report in the received folder. Each file goes under a fresh random name
// and the lock-file rule, and the slot is freed once the file (or part) is
// safely on disk. A PDU that cannot be decoded, or that the form cannot
// read, stays on the SIM and is read again next pass.
#ifndef TALVO_SERVER_LOOP_INCOMING_H_
#define TALVO_SERVER_LOOP_INCOMING_H_

#include <ctime>

#include "server/loop/polling_context.h"

// Reads slots 1..slotCount; stops issuing commands once a stop was
// requested. Then, when the form keeps parts, files the messages ready.
void pollSimSlots(const PollingContext& context, int slotCount);

// When the form keeps parts, the end of each pass: files the multi-part
// messages that are complete, or whose first part came partTimeout seconds
// ago (on the parts store's own clock, see spool/received_parts.h).
void fileReadyParts(const PollingContext& context);
// Reads SIM slot `slot` and files what it holds, as above.
void readSimSlot(const PollingContext& context, int slot);

#endif  // TALVO_SERVER_LOOP_INCOMING_H_
