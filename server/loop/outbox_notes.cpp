/*
 * Remembers, across passes, which outbox skips were already logged, which entries are held while a
 * folder refuses them, and where concatenation references start. firstNotice records entry, then
 * reason, then version, and appends each new entry to noticeOrder after makeRoomForNotice has
 * pruned a full memory; the pruning consults the spool through lstat and relies on noticeOrder
 * being oldest first. isUnmovable asks canFileIn about every held folder on each call, so a hold
 * ends on its own once the folders accept files.
 */
#include "server/loop/outbox_notes.h"

#include <sys/stat.h>

#include <random>

#include "spool/spool_files.h"

// True for a new entry, a new reason, or a new version: ("too large", "/o/A", "10@1") is true, the
// same call again is false, and a call with "11@2" is true again.
bool OutboxNotes::firstNotice(const std::string& reason, const std::string& entry,
                              const std::string& version) {
    auto known = noticed.find(entry);
    if (known == noticed.end()) {
        // Room is made before the insert, so the count never passes kMaxNoticedEntries.
        makeRoomForNotice();
        noticed[entry][reason] = version;
        // Only new entries join noticeOrder, so a later reason or version does not make an entry
        // any younger.
        noticeOrder.push_back(entry);
        return true;
    }
    auto& reasons = known->second;
    auto logged = reasons.find(reason);
    if (logged != reasons.end() && logged->second == version) return false;
    reasons[reason] = version;
    return true;
}

void OutboxNotes::makeRoomForNotice() {
    // The pruning runs only when the memory is full, not on every notice.
    if (noticed.size() < kMaxNoticedEntries) return;
    // Entries gone from the spool first; then the longest remembered, which
    // may be logged once more should they come up again.
    std::vector<std::string> kept;
    for (const std::string& path : noticeOrder) {
        struct stat status;
        // lstat does not follow links, so a link left in the spool still counts as present.
        if (lstat(path.c_str(), &status) == 0) {
            kept.push_back(path);
        } else {
            noticed.erase(path);
        }
    }
    size_t drop = 0;
    while (kept.size() - drop >= kMaxNoticedEntries / 2) noticed.erase(kept[drop++]);
    kept.erase(kept.begin(), kept.begin() + static_cast<long>(drop));
    noticeOrder.swap(kept);
}

void OutboxNotes::holdUnmovable(const std::string& name, const std::string& version,
                                std::vector<std::string> folders) {
    unmovable[name] = Unmovable{version, std::move(folders)};
}

bool OutboxNotes::isUnmovable(const std::string& name, const std::string& version) {
    auto held = unmovable.find(name);
    if (held == unmovable.end()) return false;
    bool refused = false;
    // Every folder is checked without stopping at the first refusal; the hold stays only while the
    // version is unchanged and at least one folder refuses.
    for (const std::string& folder : held->second.folders) refused |= !canFileIn(folder.c_str());
    if (held->second.version == version && refused) return true;
    // A hold that lapsed is erased, so the same version is no longer held on later calls.
    unmovable.erase(held);
    return false;
}

unsigned OutboxNotes::randomStart() {
    // Each OutboxNotes takes a fresh random start, which nextConcatReference masks to 0..255.
    std::random_device source;
    return source();
}
