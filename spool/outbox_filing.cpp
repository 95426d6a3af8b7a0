#include "spool/outbox_filing.h"

#include <unistd.h>

#include <cstring>

#include "spool/spool_files.h"
#include "spool/spool_moves.h"
#include "spool/spool_paths.h"
#include "util/acted_on_characters.h"

namespace {

void logVariant(const std::string& filed, const char* wanted, const LogSink& log) {
    if (filed.empty() || filed == wanted) return;
    std::string text = "Filed as " + visibleInLog(filed, LineFeeds::kEscaped) + ": " +
                       visibleInLog(wanted, LineFeeds::kEscaped) + " was taken";
    log.event(text.c_str());
}

// The hidden copy of a file in hand is named by its in-hand name's tail
// (spool/in_hand_names.h: the instance that took it and its name), so that
// the daemons sharing a spool never write or recover one another's copies;
// any other source's by the target's name.
std::string hiddenTail(const char* sourcePath, const FolderAndName& target) {
    const FolderAndName source = splitSpoolPath(sourcePath);
    const size_t prefix = std::strlen(kInHandPrefix);
    if (source.name.compare(0, prefix, kInHandPrefix) == 0 && source.name.size() > prefix)
        return source.name.substr(prefix);
    return target.name;
}

// Writes `form` complete and synced under the hidden name .new.TAIL in the
// target's folder, when that folder has a free name to give it later; the
// hidden path, or "".
std::string writeHiddenCopy(const FolderAndName& target, const std::string& tail,
                            const std::string& form, const LogSink& log) {
    if (freeVariantPath(target.folder, target.name).empty()) return "";
    const std::string hidden = target.folder + "/" + kNewFilePrefix + tail;
    unlink(hidden.c_str());  // what a crash left half-written: the source still exists
    if (writeMessageFile(hidden.c_str(), form, WriteMode::kNewFile, log) !=
        WriteResult::kWritten) {
        return "";  // and the cut copy is gone
    }
    return hidden;
}

// Gives the filed copy at `hidden` the target's name or its first free
// variant; the path it has then.
std::string putInPlace(const std::string& hidden, const FolderAndName& target, const char* wanted,
                       const LogSink& log) {
    std::string filed = renameIntoFreeName(hidden, target.folder, target.name);
    if (filed.empty()) {
        std::string text = "Cannot give a filed message its name: it stays as " + hidden;
        log.event(text.c_str());
        return hidden;
    }
    logVariant(filed, wanted, log);
    return filed;
}

}  // namespace

FilingResult fileOutgoing(const char* sourcePath, const char* targetPath, const SmsMessage& record,
                          bool phoneAccepted, const LogSink& log, std::string* filedAs) {
    char text[SmsMessage::kTextFormSize];
    return fileOutgoing(sourcePath, targetPath, std::string(record.toText(text, sizeof text)),
                        std::to_string(record.reference), phoneAccepted, log, filedAs);
}

FilingResult fileOutgoing(const char* sourcePath, const char* targetPath, const std::string& form,
                          const std::string& references, bool phoneAccepted, const LogSink& log,
                          std::string* filedAs) {
    // The source goes before the copy takes its name: from then on the
    // message counts as filed, and a restart gives a copy whose source is
    // gone its name (see recoverInHandMessages). The other way round, a stop
    // between the two steps would leave the message both filed and in hand,
    // to be sent and filed once more.
    const FolderAndName target = splitSpoolPath(targetPath);
    const std::string hidden = writeHiddenCopy(target, hiddenTail(sourcePath, target), form, log);
    if (!hidden.empty()) {
        if (unlinkDurably(sourcePath)) {
            std::string filed = putInPlace(hidden, target, targetPath, log);
            if (filedAs != nullptr) *filedAs = filed;
            return FilingResult::kFiled;
        }
        unlinkDurably(hidden);
    }
    if (!phoneAccepted) return FilingResult::kKept;

    std::string moved = renameIntoFreeName(sourcePath, target.folder, target.name);
    if (!moved.empty()) {
        std::string text = "Cannot write sent file " + visibleInLog(moved, LineFeeds::kEscaped) +
                           ": outbox file moved there unchanged (message reference " + references +
                           ")";
        log.event(text.c_str());
        if (filedAs != nullptr) *filedAs = moved;
        return FilingResult::kMovedUnchanged;
    }
    std::string text = std::string("Cannot file sent message ") +
                       visibleInLog(sourcePath, LineFeeds::kEscaped) + " (message reference " +
                       references + "): it stays in the outbox";
    log.event(text.c_str());
    return FilingResult::kKept;
}
