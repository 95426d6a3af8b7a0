#include "spool/in_hand_recovery.h"

#include <cstring>
#include <string>

#include "spool/acceptance_record.h"
#include "spool/in_hand_squatter.h"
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

}  // namespace

std::vector<std::string> fileAcceptedInHandMessages(const Spool& spool, const LogSink& log,
                                                    bool listReferences) {
    std::vector<std::string> filed;
    const std::string outbox = spool.folderPath(kOutboxFolder);
    const std::string sent = spool.folderPath(kSentFolder);
    const size_t prefix = std::strlen(kInHandPrefix);
    for (const std::string& name : spool.messageNames(kOutboxFolder)) {
        if (!isPrefixed(name, kInHandPrefix) || name.size() == prefix) continue;
        const std::string path = outbox + "/" + name;
        if (!isOwnInHandFile(path)) continue;
        std::string text;
        const std::vector<Acceptance> acceptances = acceptancesOf(path, text, log);
        if (!acceptsEveryPart(acceptances)) continue;
        std::string filedAs;
        const FilingResult result =
            fileOutgoing(path.c_str(), (sent + "/" + name.substr(prefix)).c_str(),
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

void recoverInHandMessages(const Spool& spool, const LogSink& log, bool listReferences) {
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
            const std::string messageName = name.substr(std::strlen(kNewFilePrefix));
            if (messageName.empty() ||
                isOwnInHandFile(outbox + "/" + kInHandPrefix + messageName)) {
                unlinkDurably(path);
                continue;
            }
            std::string filed = renameIntoFreeName(path, folderPath, messageName);
            if (filed.empty()) continue;
            std::string text =
                "Outgoing message was being filed when the daemon stopped; filed as " + filed;
            log.event(text.c_str());
        }
    }
    // What the phone accepted whole is filed, never sent again.
    fileAcceptedInHandMessages(spool, log, listReferences);
    const size_t prefix = std::strlen(kInHandPrefix);
    for (const std::string& name : spool.messageNames(kOutboxFolder)) {
        // A record of parts sent that a stop cut short; the in-hand file
        // still holds the one before it.
        if (isPrefixed(name, kInHandProgressPrefix)) {
            unlinkDurably(outbox + "/" + name);
            continue;
        }
        if (name.compare(0, prefix, kInHandPrefix) != 0 || name.size() == prefix) continue;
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
        std::string back =
            renameIntoFreeName(outbox + "/" + name, outbox, name.substr(prefix));
        if (back.empty()) continue;
        std::string text =
            "Outgoing message was in hand when the daemon stopped; it goes out again (" + back +
            ")";
        log.event(text.c_str());
    }
}
