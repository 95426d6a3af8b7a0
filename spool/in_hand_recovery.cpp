#include "spool/in_hand_recovery.h"

#include <cstring>
#include <string>

#include "spool/in_hand_squatter.h"
#include "spool/spool_moves.h"
#include "spool/spool_paths.h"

namespace {

bool isPrefixed(const std::string& name, const char* prefix) {
    return name.compare(0, std::strlen(prefix), prefix) == 0;
}

}  // namespace

void recoverInHandMessages(const Spool& spool, const LogSink& log) {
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
        std::string back =
            renameIntoFreeName(outbox + "/" + name, outbox, name.substr(prefix));
        if (back.empty()) continue;
        std::string text =
            "Outgoing message was in hand when the daemon stopped; it goes out again (" + back +
            ")";
        log.event(text.c_str());
    }
}
