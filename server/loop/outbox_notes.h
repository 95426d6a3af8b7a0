// OutboxNotes: what the polling loop remembers between passes about outbox
// entries it could not handle: which skips it has already logged (each is
// logged once, with its reason, and again only when the entry changes; at
// most kMaxNoticedEntries entries are remembered, and entries gone from the
// spool are forgotten first), which failed messages wait for the next
// re-queue because they could not be filed, and which entries can be
// neither sent nor moved while a folder cannot take them; the send whose late answer is awaited; and the concatenation
// reference of the next multi-part message; and the outbox's entries in
// sending order (outbox_queue.h).
#ifndef TALVO_SERVER_LOOP_OUTBOX_NOTES_H_
#define TALVO_SERVER_LOOP_OUTBOX_NOTES_H_

#include <cstddef>
#include <optional>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "server/loop/outbox_queue.h"

class OutboxNotes {
  public:
    // Entries whose notices are remembered at most; past it, those gone
    // from the spool are forgotten, then the longest remembered.
    static constexpr size_t kMaxNoticedEntries = 4096;

    // True the first time it is asked about `entry` for `reason`; `version`
    // tells one state of the entry from the next (its size and time).
    bool firstNotice(const std::string& reason, const std::string& entry,
                     const std::string& version);
    size_t noticedEntries() const { return noticed.size(); }

    // An outbox entry that can be neither sent nor moved while one of
    // `folders` cannot take files: passed over, unread and unlogged, while
    // it stays as it is (`version`, its size and time) and a folder still
    // refuses.
    void holdUnmovable(const std::string& name, const std::string& version,
                       std::vector<std::string> folders);
    // True while `name`, now at `version`, is so held; forgets the hold
    // once the entry changed or every folder can take files again.
    bool isUnmovable(const std::string& name, const std::string& version);
    // The entry `name` left the outbox: its hold goes.
    void forgetUnmovable(const std::string& name) { unmovable.erase(name); }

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

    // Entry path -> reason -> the version it was logged for; the order in
    // which entries were first noticed, oldest first, for the bound.
    std::unordered_map<std::string, std::map<std::string, std::string>> noticed;
    std::vector<std::string> noticeOrder;
    void makeRoomForNotice();

    struct Unmovable {
        std::string version;
        std::vector<std::string> folders;
    };
    std::unordered_map<std::string, Unmovable> unmovable;
    unsigned nextConcat = randomStart();
    std::set<std::string> held;
};

#endif  // TALVO_SERVER_LOOP_OUTBOX_NOTES_H_
