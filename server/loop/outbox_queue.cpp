#include "server/loop/outbox_queue.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "util/monotonic_clock.h"

namespace {

enum class EntryKind { kNone, kRegular, kOther };

// What stands at `name` in the folder open as `directoryFd`, and the time of
// a regular file.
EntryKind entryAt(int directoryFd, const char* name, struct timespec* modified) {
    struct stat status;
    if (fstatat(directoryFd, name, &status, AT_SYMLINK_NOFOLLOW) != 0) return EntryKind::kNone;
    if (!S_ISREG(status.st_mode)) return EntryKind::kOther;
    *modified = status.st_mtim;
    return EntryKind::kRegular;
}

// CPU time the calling thread used, in microseconds: what a listing cost,
// however long the machine kept the thread waiting meanwhile.
long long threadCpuUs() {
    struct timespec used;
    if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &used) != 0) return 0;
    return static_cast<long long>(used.tv_sec) * 1000000 + used.tv_nsec / 1000;
}

bool sameTime(const struct timespec& a, const struct timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

}  // namespace

OutboxQueue::OutboxQueue(size_t listingSlice) : listingSlice(std::max<size_t>(listingSlice, 1)) {}

bool OutboxQueue::Key::operator<(const Key& other) const {
    if (modified.tv_sec != other.modified.tv_sec) return modified.tv_sec < other.modified.tv_sec;
    if (modified.tv_nsec != other.modified.tv_nsec) return modified.tv_nsec < other.modified.tv_nsec;
    return name < other.name;
}

void OutboxQueue::setWatched(bool watchedNow) {
    // A watch that starts (or stops) feeding the queue may have missed what
    // happened before: list once.
    if (watchedNow != watched) listingDue = true;
    watched = watchedNow;
    if (!watched) putBack.clear();
}

void OutboxQueue::expectPutBack(const std::string& name) {
    if (watched && putBack.size() < kMaxPendingNames) putBack.insert(name);
}

bool OutboxQueue::takePutBack(const std::string& name) { return putBack.erase(name) != 0; }

void OutboxQueue::changed(const std::string& name) {
    // A listing that starts at the next refresh finds it anyway; one in
    // progress may have read past it.
    if (listingDue && !listing()) return;
    if (pending.size() >= kMaxPendingNames) {
        pending.clear();
        listingDue = true;
        return;
    }
    pending.insert(name);
}

bool OutboxQueue::listingDueAt(const std::string& folderPath, std::time_t now) const {
    if (listingDue) return true;
    if (watched) return now - lastListing >= kSafetyRescanSeconds || now < lastListing;
    if (lastListingInOneSlice && lastListingCostUs < kCheapListingUs) return true;
    if (monotonicUs() - lastListingEndUs >= kUnwatchedCostMultiple * lastListingCostUs) return true;
    if (!order.empty()) return false;
    struct stat status;
    return stat(folderPath.c_str(), &status) != 0 ||
           !sameTime(status.st_mtim, folderModifiedAtListing);
}

bool OutboxQueue::refresh(const std::string& folderPath, std::time_t now,
                          std::vector<std::string>* others) {
    const uint64_t completedBefore = listingsCompleted;
    if (!listing() && listingDueAt(folderPath, now)) startListing(folderPath, now);
    size_t budget = listingSlice;
    const size_t firstOther = others != nullptr ? others->size() : 0;
    while (!pending.empty() && budget > 0) {
        const std::string name = *pending.begin();
        pending.erase(pending.begin());
        if (recheck(folderPath, name) && others != nullptr) others->push_back(name);
        --budget;
    }
    // The listing goes on by a share of the slice at least, however many
    // names the watch told of.
    if (listing()) listSlice(std::max(budget, listingSlice / 4), others);
    if (others != nullptr) std::sort(others->begin() + firstOther, others->end());
    return listingsCompleted != completedBefore;
}

bool OutboxQueue::recheck(const std::string& folderPath, const std::string& name) {
    struct timespec modified;
    const std::string path = folderPath + "/" + name;
    const EntryKind kind = entryAt(AT_FDCWD, path.c_str(), &modified);
    if (kind == EntryKind::kRegular) {
        place(name, modified);
    } else {
        drop(name);
    }
    return kind == EntryKind::kOther;
}

std::optional<OutboxQueue::Key> OutboxQueue::next(const std::optional<Key>& after) const {
    auto at = after ? order.upper_bound(*after) : order.begin();
    if (at == order.end()) return std::nullopt;
    return *at;
}

void OutboxQueue::place(const std::string& name, const struct timespec& modified) {
    auto found = known.find(name);
    if (found != known.end()) {
        Known& was = found->second;
        was.listing = listingNumber;
        if (sameTime(was.modified, modified)) return;
        order.erase(Key{was.modified, name});
        was.modified = modified;
    } else {
        known.emplace(name, Known{modified, listingNumber});
    }
    order.insert(Key{modified, name});
}

void OutboxQueue::drop(const std::string& name) {
    auto found = known.find(name);
    if (found == known.end()) return;
    order.erase(Key{found->second.modified, name});
    known.erase(found);
}

void OutboxQueue::startListing(const std::string& folderPath, std::time_t now) {
    // The stream opened now shows every entry the watch told of so far.
    listingDue = false;
    pending.clear();
    ++listingNumber;
    listingCostUs = 0;
    listingSlices = 0;
    lastListing = now;
    DIR* opened = opendir(folderPath.c_str());
    if (opened == nullptr) {
        completeListing();  // nothing there: nothing queued
        return;
    }
    struct stat status;
    if (fstat(dirfd(opened), &status) == 0) folderModifiedAtListing = status.st_mtim;
    directory.reset(opened);
}

bool OutboxQueue::listSlice(size_t budget, std::vector<std::string>* others) {
    const long long startUs = threadCpuUs();
    ++listingSlices;
    bool completed = false;
    for (size_t read = 0; read < budget; ++read) {
        errno = 0;
        const struct dirent* entry = readdir(directory.get());
        if (entry == nullptr) {
            completed = errno == 0;
            if (!completed) {
                // A stream that failed lists nothing more; what it did not
                // reach stays queued until a listing that completes.
                directory.reset();
                listingDue = true;
                return false;
            }
            break;
        }
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
        struct timespec modified;
        const EntryKind kind = entryAt(dirfd(directory.get()), entry->d_name, &modified);
        if (kind == EntryKind::kRegular) place(entry->d_name, modified);
        if (kind == EntryKind::kOther && others != nullptr) others->push_back(entry->d_name);
    }
    listingCostUs += threadCpuUs() - startUs;
    if (completed) completeListing();
    return completed;
}

void OutboxQueue::completeListing() {
    const long long startUs = threadCpuUs();
    directory.reset();
    // What the listing did not find, nor anything since, is gone.
    for (auto at = known.begin(); at != known.end();) {
        if (at->second.listing != listingNumber) {
            order.erase(Key{at->second.modified, at->first});
            at = known.erase(at);
        } else {
            ++at;
        }
    }
    lastListingEndUs = monotonicUs();
    lastListingCostUs = listingCostUs + (threadCpuUs() - startUs);
    lastListingInOneSlice = listingSlices <= 1;
    ++listingsCompleted;
}
