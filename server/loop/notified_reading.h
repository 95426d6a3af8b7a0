// NotifiedReading: the first half of a polling-loop pass when the phone
// announces new messages (readMode notify). It reads at once the slots that
// the phone's indications named, whatever memorysize says, and checks the
// message store only every pollInterval seconds, reading just the slots
// that hold something: an idle pass sends the phone no command at all.
//
// The store is checked on the first pass (messages that came while the
// daemon was down), then every pollInterval seconds, and on every pass
// while the phone does not answer the check, so that a phone that comes
// back is noticed at once. Announced slots and listed ones carry their store
// (a slot of another store is read there). A phone that only counts its
// messages (StorageCheck::Answer::kCounted) has slots 0 to memorysize read
// when the count is above the stored outgoing messages found the last time
// (see IncomingNotes, which also keeps listed outgoing messages unread).
#ifndef TALVO_SERVER_LOOP_NOTIFIED_READING_H_
#define TALVO_SERVER_LOOP_NOTIFIED_READING_H_

#include <ctime>

#include "server/loop/incoming.h"
#include "server/loop/polling_context.h"

class NotifiedReading {
  public:
    explicit NotifiedReading(int pollIntervalSeconds) : pollIntervalS(pollIntervalSeconds) {}

    // Reads the announced slots and, when due at `now`, checks the store and
    // reads what it holds. False when the check was due and the phone did
    // not answer it.
    bool readNewMessages(const PollingContext& context, int slotCount, std::time_t now);
    // The same, with the notes the loop keeps (the other keeps its own).
    bool readNewMessages(const PollingContext& context, int slotCount, std::time_t now,
                         IncomingNotes& notes);
    // The pause after a pass at `now`: until the next check is due (to the
    // millisecond, on a clock that setting the date does not move), at least
    // `shortestMs` and at most `longestMs`.
    int quietPauseMs(std::time_t now, int shortestMs, int longestMs) const;

  private:
    bool checkIsDue(std::time_t now) const;

    int pollIntervalS;
    IncomingNotes ownNotes;
    bool checked = false;
    bool answering = true;
    std::time_t lastCheck = 0;
    long long lastCheckMs = 0;  // monotonic
};

#endif  // TALVO_SERVER_LOOP_NOTIFIED_READING_H_
