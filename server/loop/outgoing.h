// The second phase of a polling-loop pass: sending the outbox (the third,
// the re-queue of the waiting folder, is in requeue.h).
//
// One outbox entry goes through these steps: pick (skip what is not a
// complete, acceptable message, read it and log it), take it in hand
// (rename N to .in-hand.N in the outbox: an entry that cannot be taken out
// of the outbox is never sent), send (make sure both of its possible folders
// can take it, then hand it to the phone), file (into the one target folder
// the send decided on: a hidden copy, then the in-hand file goes, then the
// copy takes its name), and only then the phone's pause after a send. A
// restart finding an in-hand file puts it back under its name: that message
// goes out again (spool/in_hand_recovery.h).
//
// Entries skipped are logged once each, with the reason, and again only
// when they change.
//
// The message form (spool/message_form.h) reads the file, may refuse its
// message (which then moves to the deleted folder unsent), plans the PDUs
// that send it and writes the text it is filed under. A message of several
// parts (the UTF-8 form) records its concatenation reference before the
// first part goes, and each part the phone accepted as soon as it did, by
// replacing the in-hand file with a new copy written under the hidden name
// .new..in-hand.N, so that a retry or a restart sends only the parts not
// accepted yet. Every part the phone accepts, the one part of a short
// message too, is recorded in the in-hand file the same way before anything
// else happens (spool/acceptance_record.h): a message the phone accepted but
// that could not be filed stays in hand and is filed later, by the next
// re-queue or a restart, never sent again. A message is not sent at all
// while no free name for it is left in the sent folder: it is held until
// the next re-queue. No spool file is ever replaced: a taken name is filed under
// a free variant (see spool/outbox_filing.h).
#ifndef TALVO_SERVER_LOOP_OUTGOING_H_
#define TALVO_SERVER_LOOP_OUTGOING_H_

#include <ctime>

#include "server/loop/polling_context.h"
#include "spool/acceptance_record.h"
#include "spool/message_form.h"
#include "spool/spool_paths.h"

// Messages one pass sends at most before the loop reads the SIM again, so
// that a long outbox never keeps received messages waiting on the SIM.
constexpr int kMaxSendsPerPass = 4;

// An outbox entry in hand.
struct OutboxEntry {
    std::string name;        // N
    std::string path;        // outbox/N, the name the log shows
    std::string inHandPath;  // outbox/.in-hand.N while it is handled
    // The message as the form read it; its reference and tries change as
    // it is sent.
    OutgoingMessage message;
    // What the phone accepted of it so far, as the in-hand file records it.
    std::vector<Acceptance> acceptances;
    // The instance the file names as the one to send it (spool/modem_choice.h);
    // empty: any.
    std::string modem;
};

// Where a sent entry goes: the sent folder on success, the waiting or
// deleted folder (by the tries left) on failure.
struct SendOutcome {
    // false when the phone was not asked, or refused it for want of a
    // network (see network_watch.h): the entry stays, its tries untouched.
    bool attempted = false;
    bool accepted = false;
    std::string target;  // the file's path in its folder
    bool givenUp = false;  // not accepted, and `target` is in the deleted folder
    // The phone took the PDU but gave no answer within sendTimeout: its late
    // answer is awaited (see late_send.h). `part` of `partCount` went.
    bool unanswered = false;
    size_t part = 0;
    size_t partCount = 1;
    // The line written after the file's own lines in waiting or deleted:
    // the refusal's code and meaning, or that the send went unanswered.
    std::string noteLine;
};

// Sends the complete outbox files (no lock file beside them), oldest first,
// at most `maxSends` of them, and files each in the sent, waiting or deleted
// folder. The phone is held from each send until its message is filed.
// Stops taking entries once a stop was requested, and takes none while the
// context's network watch holds the outbox, nor while the late answer of an
// unanswered send is awaited (settled first: see late_send.h).
//
// A refused send is judged by its error code (phone/send_refusals.h): a
// permanent cause files the message in deleted at once, a temporary one in
// waiting without using a try; any other code, or none, uses a try. The
// code and its meaning are logged and written as a line after the file's
// own lines ("refused: +CMS ERROR: 42 (congestion)"). Returns the number of
// sends attempted: at maxSends, more may be waiting.
int sendOutbox(const PollingContext& context, int maxSends = kMaxSendsPerPass);

// The steps of one entry.
bool pickOutboxEntry(const PollingContext& context, const char* name, OutboxEntry& entry);
bool takeInHand(const PollingContext& context, OutboxEntry& entry);
SendOutcome sendOutboxEntry(const PollingContext& context, OutboxEntry& entry);
void fileOutboxEntry(const PollingContext& context, const OutboxEntry& entry,
                     const SendOutcome& outcome);

#endif  // TALVO_SERVER_LOOP_OUTGOING_H_
