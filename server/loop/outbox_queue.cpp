#include "server/loop/outbox_queue.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>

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

}  // namespace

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
    if (listingDue) return;
    if (pending.size() >= kMaxPendingNames) {
        pending.clear();
        listingDue = true;
        return;
    }
    pending.insert(name);
}

bool OutboxQueue::refresh(const std::string& folderPath, std::time_t now,
                          std::vector<std::string>* others) {
    if (!watched || listingDue || now - lastListing >= kSafetyRescanSeconds ||
        now < lastListing) {
        listAll(folderPath, others);
        lastListing = now;
        return true;
    }
    std::set<std::string> names;
    names.swap(pending);
    for (const std::string& name : names) {
        if (recheck(folderPath, name) && others != nullptr) others->push_back(name);
    }
    return false;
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
    auto known = timeOf.find(name);
    if (known != timeOf.end()) {
        const struct timespec& was = known->second;
        if (was.tv_sec == modified.tv_sec && was.tv_nsec == modified.tv_nsec) return;
        order.erase(Key{was, name});
        known->second = modified;
    } else {
        timeOf.emplace(name, modified);
    }
    order.insert(Key{modified, name});
}

void OutboxQueue::drop(const std::string& name) {
    auto known = timeOf.find(name);
    if (known == timeOf.end()) return;
    order.erase(Key{known->second, name});
    timeOf.erase(known);
}

void OutboxQueue::listAll(const std::string& folderPath, std::vector<std::string>* others) {
    order.clear();
    timeOf.clear();
    pending.clear();
    listingDue = false;
    DIR* directory = opendir(folderPath.c_str());
    if (directory == nullptr) return;
    while (struct dirent* entry = readdir(directory)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
        struct timespec modified;
        const EntryKind kind = entryAt(dirfd(directory), entry->d_name, &modified);
        if (kind == EntryKind::kRegular) place(entry->d_name, modified);
        if (kind == EntryKind::kOther && others != nullptr) others->push_back(entry->d_name);
    }
    closedir(directory);
    if (others != nullptr) std::sort(others->begin(), others->end());
}
