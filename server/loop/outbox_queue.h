// OutboxQueue: the outbox's message files in sending order, oldest first
// (by modification time, then name), kept between passes so that a pass
// does not list, check and sort the whole folder to send a few of them.
//
// The folder is listed in full when the queue is first used, when the
// outbox watch lost events (its queue overflowed) or turned inactive, while
// no watch feeds the queue at all (then on every refresh, as a plain scan
// would), and at a slow safety interval. Between those, the watch names the
// entries that changed and only those are looked at again: each is added,
// moved to its new place (a rewrite gives it a new time) or dropped (gone,
// or no longer a regular file). Each change costs O(log n).
//
// The queue only orders names; whoever takes an entry reads the file itself
// and tells the queue to look at the name again afterwards, so that a name
// gone meanwhile drops out.
#ifndef TALVO_SERVER_LOOP_OUTBOX_QUEUE_H_
#define TALVO_SERVER_LOOP_OUTBOX_QUEUE_H_

#include <time.h>

#include <cstddef>
#include <ctime>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

class OutboxQueue {
  public:
    // Seconds between two full listings while the watch feeds the queue.
    static constexpr std::time_t kSafetyRescanSeconds = 600;
    // Names of changed entries kept until the next refresh; past it the
    // next refresh lists the folder instead.
    static constexpr size_t kMaxPendingNames = 65536;

    // A key in sending order.
    struct Key {
        struct timespec modified;
        std::string name;
        bool operator<(const Key& other) const;
    };

    // Whether an active watch feeds the queue. Without one every refresh
    // lists the folder.
    void setWatched(bool watched);
    // The watch saw `name` change (written, moved in or out, deleted, its
    // lock file gone).
    void changed(const std::string& name);
    // The watch lost events: the next refresh lists the folder.
    void lost() {
        listingDue = true;
        putBack.clear();
    }

    // The daemon itself is about to move `name` back into the outbox (an
    // entry it could not send or file): the watch's event for it is the
    // daemon's own and ends no pause. Kept only while a watch feeds the
    // queue.
    void expectPutBack(const std::string& name);
    // True, once, for a name expectPutBack announced.
    bool takePutBack(const std::string& name);

    // Brings the queue up to date with the folder at `folderPath`: a full
    // listing when one is due (see above), else the changed names. `now`
    // times the safety interval (seconds on any steady clock). The entries
    // seen that are not regular files (folders, links, FIFOs...), which the
    // daemon leaves alone, are added to `others`, by name. True when the
    // folder was listed in full.
    bool refresh(const std::string& folderPath, std::time_t now, std::vector<std::string>* others);

    // Looks at `name` in `folderPath` again now: in the queue at its time
    // while it is a regular file, out of it otherwise. True when an entry
    // that is not a regular file stands at the name.
    bool recheck(const std::string& folderPath, const std::string& name);

    // The first entry after `after` (the first of all without one).
    std::optional<Key> next(const std::optional<Key>& after) const;

    size_t size() const { return order.size(); }
    bool empty() const { return order.empty(); }

  private:
    void place(const std::string& name, const struct timespec& modified);
    void drop(const std::string& name);
    void listAll(const std::string& folderPath, std::vector<std::string>* others);

    std::set<Key> order;
    std::unordered_map<std::string, struct timespec> timeOf;
    std::set<std::string> pending;
    std::set<std::string> putBack;
    bool watched = false;
    bool listingDue = true;
    std::time_t lastListing = 0;
};

#endif  // TALVO_SERVER_LOOP_OUTBOX_QUEUE_H_
