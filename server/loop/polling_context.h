// PollingContext: what the polling-loop phases work on, passed in by whoever
// runs them: the phone, the spool tree, the event log, the settings, the
// message form of the spool's files, the stop request, the loop's notes on
// the outbox and its watch of the network. The daemon wires the real ones at
// start-up; tests pass a scripted phone and a spool on a temporary
// directory. The events listener may be left out: nobody then hears of the
// loop's events.
#ifndef TALVO_SERVER_LOOP_POLLING_CONTEXT_H_
#define TALVO_SERVER_LOOP_POLLING_CONTEXT_H_

#include <functional>

#include "phone/sms_phone.h"
#include "server/event_log.h"
#include "server/loop/loop_events.h"
#include "server/loop/outbox_notes.h"
#include "settings/settings.h"
#include "spool/message_form.h"
#include "spool/spool.h"

class DeliveryIndex;
class FiledPduRecord;
class NetworkWatch;
class ReceivedParts;

struct PollingContext {
    SmsPhone& phone;
    const Spool& spool;
    const EventLog& log;
    const Settings& settings;
    // How received and outbox messages are held in files: the form the
    // settings chose at start-up.
    const MessageForm& form;
    // True once a stop was requested; the phases then issue no further
    // phone command.
    std::function<bool()> stopRequested;
    // What the loop remembers about outbox entries between passes.
    OutboxNotes& notes;
    // Told of every message filed, send attempted and pass begun.
    LoopEvents& events = ignoredLoopEvents();
    // Checks the network and holds the outbox while the modem cannot send;
    // null: the network is never asked about.
    NetworkWatch* network = nullptr;
    // The parts store of the run, which remembers when each part came;
    // null: one is made for each use, dating every part by its file time.
    ReceivedParts* parts = nullptr;
    // Delivery tracking (reportWindow): the sent messages awaiting their
    // reports; null: tracking is off.
    DeliveryIndex* deliveries = nullptr;
    // The durable record of the received PDUs filed last, written before a
    // slot is freed or a delivery acknowledged; null: remembered in memory
    // only, for the run.
    FiledPduRecord* filedPdus = nullptr;
};

#endif  // TALVO_SERVER_LOOP_POLLING_CONTEXT_H_
