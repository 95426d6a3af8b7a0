#include "spool/in_hand_recovery.h"

#include <cstring>
#include <set>
#include <string>

#include "spool/acceptance_record.h"
#include "spool/in_hand_names.h"
#include "spool/in_hand_squatter.h"
#include "spool/instance_lock.h"
#include "spool/outbox_filing.h"
#include "spool/spool_files.h"
#include "spool/spool_moves.h"
#include "spool/spool_paths.h"

namespace {

bool isPrefixed(const std::string& name, const char* prefix) {
    return name.compare(0, std::strlen(prefix), prefix) == 0;
}

// The largest in-hand file read for its acceptance record: the largest
// message file and a line for every part accepted.
constexpr off_t kLargestInHandBytes = 65536 + 64 * 1024;

// The acceptance record of the in-hand file at `path`; empty when it has
// none or cannot be read.
std::vector<Acceptance> acceptancesOf(const std::string& path, std::string& text,
                                      const LogSink& log) {
    if (readMessageFileText(path.c_str(), text, kLargestInHandBytes, log) != ReadResult::kRead)
        return {};
    return readAcceptances(text);
}

std::string referencesOf(const std::vector<Acceptance>& acceptances) {
    std::string references;
    for (const Acceptance& acceptance : acceptances) {
        if (!references.empty()) references += " ";
        references += std::to_string(acceptance.reference);
    }
    return references;
}

bool isAcceptedWhole(const std::string& path, const LogSink& log) {
    std::string text;
    return acceptsEveryPart(acceptancesOf(path, text, log));
}

// The in-hand files of instance `instance` ("" for those of the older
// versions) whose acceptance record covers every part: filed in sent.
std::vector<std::string> fileAcceptedOf(const Spool& spool, const std::string& instance,
                                        const LogSink& log, bool listReferences) {
    std::vector<std::string> filed;
    const std::string outbox = spool.folderPath(kOutboxFolder);
    const std::string sent = spool.folderPath(kSentFolder);
    const size_t prefix = std::strlen(kInHandPrefix);
    for (const std::string& name : spool.messageNames(kOutboxFolder)) {
        if (!isPrefixed(name, kInHandPrefix) || name.size() == prefix) continue;
        const InHandOwner owner = ownerOfTail(spool.dir(), name.substr(prefix));
        if (owner.instance != instance) continue;
        const std::string path = outbox + "/" + name;
        if (!isOwnInHandFile(path)) continue;
        std::string text;
        const std::vector<Acceptance> acceptances = acceptancesOf(path, text, log);
        if (!acceptsEveryPart(acceptances)) continue;
        std::string filedAs;
        const FilingResult result =
            fileOutgoing(path.c_str(), (sent + "/" + owner.message).c_str(),
                         withoutAcceptances(text) +
                             (listReferences ? referencesLine(acceptances) : std::string()),
                         referencesOf(acceptances), true, log, &filedAs);
        if (result == FilingResult::kKept) {
            std::string line = "Outgoing message accepted by the phone cannot be filed: it stays "
                               "in hand as " + path + " and is not sent again";
            log.event(line.c_str());
            continue;
        }
        std::string line = "Outgoing message accepted by the phone is filed as " + filedAs +
                           ", not sent again";
        log.event(line.c_str());
        filed.push_back(filedAs);
    }
    return filed;
}

// Recovers the files instance `instance` ("" for those of the older
// versions) left in hand, as the header says.
void recoverInstance(const Spool& spool, const std::string& instance, const LogSink& log,
                     bool listReferences) {
    const std::string outbox = spool.folderPath(kOutboxFolder);
    // Copies a stopped daemon was filing (see outbox_filing.h). One whose
    // source is still in hand may be half-written: it goes, and its message
    // goes out again below. One whose source was removed is whole: it takes
    // its name.
    for (const char* folder : {kSentFolder, kWaitingFolder, kDeletedFolder}) {
        const std::string folderPath = spool.folderPath(folder);
        for (const std::string& name : spool.messageNames(folder)) {
            if (!isPrefixed(name, kNewFilePrefix)) continue;
            const std::string path = folderPath + "/" + name;
            const std::string tail = name.substr(std::strlen(kNewFilePrefix));
            const InHandOwner owner = ownerOfTail(spool.dir(), tail);
            if (owner.instance != instance) continue;
            if (owner.message.empty() || isOwnInHandFile(outbox + "/" + kInHandPrefix + tail)) {
                unlinkDurably(path);
                continue;
            }
            std::string filed = renameIntoFreeName(path, folderPath, owner.message);
            if (filed.empty()) continue;
            std::string text =
                "Outgoing message was being filed when the daemon stopped; filed as " + filed;
            log.event(text.c_str());
        }
    }
    // What the phone accepted whole is filed, never sent again.
    fileAcceptedOf(spool, instance, log, listReferences);
    const size_t prefix = std::strlen(kInHandPrefix);
    for (const std::string& name : spool.messageNames(kOutboxFolder)) {
        // A record of parts sent that a stop cut short; the in-hand file
        // still holds the one before it.
        if (isPrefixed(name, kInHandProgressPrefix)) {
            const std::string tail = name.substr(std::strlen(kInHandProgressPrefix));
            if (ownerOfTail(spool.dir(), tail).instance == instance) unlinkDurably(outbox + "/" + name);
            continue;
        }
        if (name.compare(0, prefix, kInHandPrefix) != 0 || name.size() == prefix) continue;
        const InHandOwner owner = ownerOfTail(spool.dir(), name.substr(prefix));
        if (owner.instance != instance) continue;
        // Only a file the daemon made goes out again: one a member of the
        // group planted at the name is left alone (and is removed when a
        // message of that name is taken in hand).
        if (!isOwnInHandFile(outbox + "/" + name)) {
            std::string text = "Not the daemon's in-hand file, left alone: " + outbox + "/" + name;
            log.event(text.c_str());
            continue;
        }
        // Accepted whole but not filed above: it stays in hand.
        if (isAcceptedWhole(outbox + "/" + name, log)) continue;
        std::string back = renameIntoFreeName(outbox + "/" + name, outbox, owner.message);
        if (back.empty()) continue;
        std::string text =
            "Outgoing message was in hand when the daemon stopped; it goes out again (" + back +
            ")";
        log.event(text.c_str());
    }
}

// The instances other than `own` that have in-hand files, or copies being
// filed, on the spool; "" stands for the files of the older versions.
std::set<std::string> otherInstancesWithFiles(const Spool& spool, const std::string& own) {
    std::set<std::string> instances;
    auto note = [&](const std::string& name, const char* prefix) {
        if (!isPrefixed(name, prefix) || name.size() == std::strlen(prefix)) return;
        const InHandOwner owner = ownerOfTail(spool.dir(), name.substr(std::strlen(prefix)));
        if (owner.instance != own) instances.insert(owner.instance);
    };
    for (const std::string& name : spool.messageNames(kOutboxFolder)) {
        note(name, kInHandProgressPrefix);
        if (!isPrefixed(name, kInHandProgressPrefix)) note(name, kInHandPrefix);
    }
    for (const char* folder : {kSentFolder, kWaitingFolder, kDeletedFolder}) {
        for (const std::string& name : spool.messageNames(folder)) note(name, kNewFilePrefix);
    }
    return instances;
}

}  // namespace

std::vector<std::string> fileAcceptedInHandMessages(const Spool& spool, const LogSink& log,
                                                    bool listReferences) {
    return fileAcceptedOf(spool, spool.instance(), log, listReferences);
}

void recoverInHandMessages(const Spool& spool, const LogSink& log, bool listReferences) {
    const std::string& own = spool.instance();
    recoverInstance(spool, own, log, listReferences);
    for (const std::string& instance : otherInstancesWithFiles(spool, own)) {
        // An instance whose daemon runs keeps its lock: its files are its own.
        // One whose lock is free is gone: its files are recovered under its
        // lock, so that no two daemons starting at once recover the same file.
        InstanceLock lock;
        const std::string lockName = instance.empty() ? kOlderVersionsLock : instance;
        if (lock.acquireWithoutRecord(spool.dir(), lockName) != InstanceLock::Result::kLocked)
            continue;
        if (!instance.empty()) {
            const std::string text = "Recovering the outgoing messages instance " + instance +
                                     " had in hand: its daemon is not running";
            log.event(text.c_str());
        }
        recoverInstance(spool, instance, log, listReferences);
    }
}
