// OutboxNotes: what the polling loop remembers between passes about outbox
// entries it could not handle: which skips it has already logged (each is
// logged once, with its reason, and again only when the entry changes), and
// which failed messages wait for the next re-queue because they could not
// be filed; and the concatenation reference of the next multi-part message.
#ifndef TALVO_SERVER_LOOP_OUTBOX_NOTES_H_
#define TALVO_SERVER_LOOP_OUTBOX_NOTES_H_

#include <set>
#include <string>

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

    // The concatenation reference for the next multi-part message, 0..255:
    // consecutive messages get different ones, starting from a random one so
    // that a restart does not repeat the last.
    int nextConcatReference() { return nextConcat++ & 0xFF; }

  private:
    static unsigned randomStart();

    std::set<std::string> noticed;
    unsigned nextConcat = randomStart();
    std::set<std::string> held;
};

#endif  // TALVO_SERVER_LOOP_OUTBOX_NOTES_H_
