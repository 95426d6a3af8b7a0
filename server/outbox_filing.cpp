#include "server/outbox_filing.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "server/spool_files.h"
#include "server/spool_moves.h"
#include "server/spool_paths.h"

namespace {

void logVariant(const std::string& filed, const char* wanted, const EventLog& log) {
    if (filed.empty() || filed == wanted) return;
    std::string text = "Filed as " + filed + ": " + wanted + " was taken";
    log.log(2, text.c_str());
}

// Writes `record` as a new file under `targetPath` or its first free
// variant; the path written, or "". The file is written and synced under a
// hidden name first and then renamed into place, so that a reader of the
// folder never sees it incomplete.
std::string writeUnderFreeName(const char* targetPath, const SmsMessage& record,
                               const EventLog& log) {
    FolderAndName target = splitSpoolPath(targetPath);
    const std::string hidden = target.folder + "/" + kNewFilePrefix + target.name;
    unlink(hidden.c_str());  // what a crash left half-written: the source still exists
    if (writeMessageFile(hidden.c_str(), record, WriteMode::kNewFile, log) !=
        WriteResult::kWritten) {
        return "";
    }
    std::string filed = renameIntoFreeName(hidden, target.folder, target.name);
    if (filed.empty()) unlinkDurably(hidden);
    return filed;
}

}  // namespace

FilingResult fileOutgoing(const char* sourcePath, const char* targetPath, const SmsMessage& record,
                          bool phoneAccepted, const EventLog& log, std::string* filedAs) {
    std::string filed = writeUnderFreeName(targetPath, record, log);
    if (!filed.empty()) {
        logVariant(filed, targetPath, log);
        unlinkDurably(sourcePath);
        if (filedAs != nullptr) *filedAs = filed;
        return FilingResult::kFiled;
    }
    if (!phoneAccepted) return FilingResult::kKept;

    char text[2 * kSpoolPathSize + 160];
    FolderAndName target = splitSpoolPath(targetPath);
    std::string moved = renameIntoFreeName(sourcePath, target.folder, target.name);
    if (!moved.empty()) {
        std::snprintf(text, sizeof text,
                      "Cannot write sent file %s: outbox file moved there unchanged "
                      "(message reference %d)",
                      moved.c_str(), static_cast<int>(record.reference));
        log.log(2, text);
        if (filedAs != nullptr) *filedAs = moved;
        return FilingResult::kMovedUnchanged;
    }
    std::snprintf(text, sizeof text,
                  "Cannot file sent message %s (message reference %d): it stays in the outbox",
                  sourcePath, static_cast<int>(record.reference));
    log.log(2, text);
    return FilingResult::kKept;
}
