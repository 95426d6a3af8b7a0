// The late answer of a send the phone left unanswered (SmsPhone::
// kSendUnanswered): the message was filed in waiting (or deleted, at its
// last try) with the note "unanswered: ..." and the loop remembers its name
// and where it went (OutboxNotes::unanswered). Until the phone's answer is
// settled no other send starts: the phone answers in order, and a second
// send's answer could not be told from the first one's.
//
// Settling it, at the start of every outbox phase:
//   - "+CMGS: <mr>" came: the message is found by its name, where it was
//     filed or, moved there by the re-queue or by hand, in the outbox, and
//     filed in sent with that reference (the try the send used is given
//     back); it is never sent again. A multi-part message whose other parts
//     are not all accepted yet only has the reference logged: its missing
//     parts go with the next re-queue, that part among them.
//   - "+CMS ERROR: <err>" came, or no answer ever will (the line was set up
//     again, or the phone answered nothing to it for
//     GsmTimings::lateSendAnswerMs): logged; the message goes out again with
//     the next re-queue, or at once when it is in the outbox already.
#ifndef TALVO_SERVER_LOOP_LATE_SEND_H_
#define TALVO_SERVER_LOOP_LATE_SEND_H_

#include <cstddef>
#include <string>

#include "server/loop/polling_context.h"

// Remembers that the send of part `part` of `partCount` of outbox message
// `name`, filed at `filedPath`, was left unanswered.
void awaitLateSend(const PollingContext& context, const std::string& name,
                   const std::string& filedPath, size_t part, size_t partCount);

// Settles the late answer if it came; true while it is still awaited (the
// outbox is then held; logged once).
bool lateSendHoldsOutbox(const PollingContext& context);

#endif  // TALVO_SERVER_LOOP_LATE_SEND_H_
