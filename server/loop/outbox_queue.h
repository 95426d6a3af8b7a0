// OutboxQueue: the outbox's message files in sending order, oldest first
// (by modification time, then name), kept between passes so that a pass
// does not list, check and sort the whole folder to send a few of them.
//
// The folder is listed in full when the queue is first used, when the
// outbox watch lost events (its queue overflowed) or turned inactive, at a
// slow safety interval while the watch feeds the queue, and, while no watch
// feeds it, as often as its cost allows (see below). Between those, the
// watch names the entries that changed and only those are looked at again:
// each is added, moved to its new place (a rewrite gives it a new time) or
// dropped (gone, or no longer a regular file). Each change costs O(log n).
//
// A listing goes in slices: one refresh reads at most `listingSlice`
// entries (the names the watch told of count too), and the next refresh
// goes on from there with the same open directory stream, so that the
// caller can serve the phone between slices however long the outbox is.
// While a listing is in progress the queue stays usable: the entries known
// are taken, and those found are added as the slices come; every entry
// known before the listing that it did not find again drops out when it
// completes. The order is oldest first over the whole folder once it has
// completed. An entry written while a listing is in progress is found by
// it, by the watch's name for it, or by the next listing; one lost by the
// watch meanwhile has another listing follow this one.
//
// Without a watch, a listing done in one slice that cost less than
// kCheapListingUs of CPU time is repeated on every refresh (an ordinary
// outbox: a new file is found at once). A longer one starts again once the last one completed
// at least kUnwatchedCostMultiple times its cost ago, or at once when the
// queue ran dry and the folder's modification time changed since the last
// listing began: the share of the time a long outbox's listings take is so
// bounded.
//
// The queue only orders names; whoever takes an entry reads the file itself
// and tells the queue to look at the name again afterwards, so that a name
// gone meanwhile drops out.
#ifndef TALVO_SERVER_LOOP_OUTBOX_QUEUE_H_
#define TALVO_SERVER_LOOP_OUTBOX_QUEUE_H_

#include <dirent.h>
#include <time.h>

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <memory>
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
    // Entries one refresh looks at, at most (a few milliseconds' work).
    static constexpr size_t kListingSlice = 2048;
    // Without a watch: a listing in one slice that cost less CPU time than
    // this (in microseconds) is repeated on every refresh; the time between the end
    // of a costlier one and the start of the next, in multiples of its cost.
    static constexpr long long kCheapListingUs = 2000;
    static constexpr long long kUnwatchedCostMultiple = 10;

    explicit OutboxQueue(size_t listingSlice = kListingSlice);

    // A key in sending order.
    struct Key {
        struct timespec modified;
        std::string name;
        bool operator<(const Key& other) const;
    };

    // Whether an active watch feeds the queue. Without one the folder is
    // listed as described above.
    void setWatched(bool watched);
    // The watch saw `name` change (written, moved in or out, deleted, its
    // lock file gone).
    void changed(const std::string& name);
    // The watch lost events: a listing starts at the next refresh, or
    // follows the one in progress.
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

    // Brings the queue up to date with the folder at `folderPath` by one
    // slice: the changed names, then the next entries of the listing in
    // progress, or of one that starts now when one is due (see above).
    // `now` times the safety interval (seconds on any steady clock). The
    // entries seen that are not regular files (folders, links, FIFOs...),
    // which the daemon leaves alone, are added to `others`, by name. True
    // when a listing of the folder completed with this refresh.
    bool refresh(const std::string& folderPath, std::time_t now, std::vector<std::string>* others);

    // True while a listing is in progress or changed names wait: the next
    // refresh has work to do without anything new happening.
    bool busy() const { return directory != nullptr || !pending.empty(); }
    // True while a listing is in progress.
    bool listing() const { return directory != nullptr; }

    // Looks at `name` in `folderPath` again now: in the queue at its time
    // while it is a regular file, out of it otherwise. True when an entry
    // that is not a regular file stands at the name.
    bool recheck(const std::string& folderPath, const std::string& name);

    // The first entry after `after` (the first of all without one).
    std::optional<Key> next(const std::optional<Key>& after) const;

    size_t size() const { return order.size(); }
    bool empty() const { return order.empty(); }

  private:
    struct Known {
        struct timespec modified;
        uint64_t listing;  // the listing in progress when it was last looked at
    };
    struct DirectoryCloser {
        void operator()(DIR* directory) const { closedir(directory); }
    };

    void place(const std::string& name, const struct timespec& modified);
    void drop(const std::string& name);
    bool listingDueAt(const std::string& folderPath, std::time_t now) const;
    void startListing(const std::string& folderPath, std::time_t now);
    // Reads up to `budget` entries of the listing in progress; true when it
    // completed.
    bool listSlice(size_t budget, std::vector<std::string>* others);
    void completeListing();

    size_t listingSlice;
    std::set<Key> order;
    std::unordered_map<std::string, Known> known;
    std::set<std::string> pending;
    std::set<std::string> putBack;
    bool watched = false;
    bool listingDue = true;
    // The listing in progress: its open stream, number and CPU time so far.
    std::unique_ptr<DIR, DirectoryCloser> directory;
    uint64_t listingNumber = 0;
    uint64_t listingsCompleted = 0;
    long long listingCostUs = 0;
    int listingSlices = 0;
    // The last listing begun: when (on the caller's clock), and the
    // folder's modification time then.
    std::time_t lastListing = 0;
    struct timespec folderModifiedAtListing = {0, 0};
    // The last listing completed: when (monotonic µs) and its CPU time.
    long long lastListingEndUs = 0;
    long long lastListingCostUs = 0;
    bool lastListingInOneSlice = true;
};

#endif  // TALVO_SERVER_LOOP_OUTBOX_QUEUE_H_
