// OutboxNotes: what the polling loop remembers between passes about outbox
// entries it could not handle: which skips it has already logged (each is
// logged once, with its reason, and again only when the entry changes), and
// which failed messages wait for the next re-queue because they could not
// be filed; the send whose late answer is awaited; and the concatenation
// reference of the next multi-part message; and the outbox's entries in
// sending order (outbox_queue.h).
#ifndef TALVO_SERVER_LOOP_OUTBOX_NOTES_H_
#define TALVO_SERVER_LOOP_OUTBOX_NOTES_H_

#include <cstddef>
#include <optional>
#include <set>
#include <string>

#include "server/loop/outbox_queue.h"

class OutboxNotes {
  public:
    // True the first time it is asked about `entry` for `reason`; `version`
    // tells one state of the entry from the next (its size and time).
    bool firstNotice(const std::string& reason, const std::string& entry,
                     const std::string& version);

    void holdUntilRequeue(const std::string& name) { held.insert(name); }
    bool isHeld(const std::string& name) const { return held.count(name) != 0; }
    // A re-queue is due: held messages may be tried again.
    void releaseHeld() { held.clear(); }

    // The send the phone left unanswered, whose late answer is awaited (see
    // server/loop/late_send.h): the message's name, the path it was filed
    // under, and which of its parts went.
    struct UnansweredSend {
        std::string name;
        std::string filedPath;
        size_t part = 0;
        size_t partCount = 1;
        bool holdLogged = false;  // "Outbox held" was logged for it
    };
    std::optional<UnansweredSend> unanswered;

    // The concatenation reference for the next multi-part message, 0..255:
    // consecutive messages get different ones, starting from a random one so
    // that a restart does not repeat the last.
    int nextConcatReference() { return nextConcat++ & 0xFF; }

    // The outbox's message files, oldest first, kept from pass to pass.
    OutboxQueue queue;

  private:
    static unsigned randomStart();

    std::set<std::string> noticed;
    unsigned nextConcat = randomStart();
    std::set<std::string> held;
};

#endif  // TALVO_SERVER_LOOP_OUTBOX_NOTES_H_
