#include "server/outbox_filing.h"

#include <unistd.h>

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
std::string writeUnderFreeName(const char* targetPath, const std::string& form,
                               const EventLog& log) {
    FolderAndName target = splitSpoolPath(targetPath);
    const std::string hidden = target.folder + "/" + kNewFilePrefix + target.name;
    unlink(hidden.c_str());  // what a crash left half-written: the source still exists
    if (writeMessageFile(hidden.c_str(), form, WriteMode::kNewFile, log) !=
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
    char text[SmsMessage::kTextFormSize];
    return fileOutgoing(sourcePath, targetPath, std::string(record.toText(text, sizeof text)),
                        std::to_string(record.reference), phoneAccepted, log, filedAs);
}

FilingResult fileOutgoing(const char* sourcePath, const char* targetPath, const std::string& form,
                          const std::string& references, bool phoneAccepted, const EventLog& log,
                          std::string* filedAs) {
    std::string filed = writeUnderFreeName(targetPath, form, log);
    if (!filed.empty()) {
        logVariant(filed, targetPath, log);
        unlinkDurably(sourcePath);
        if (filedAs != nullptr) *filedAs = filed;
        return FilingResult::kFiled;
    }
    if (!phoneAccepted) return FilingResult::kKept;

    FolderAndName target = splitSpoolPath(targetPath);
    std::string moved = renameIntoFreeName(sourcePath, target.folder, target.name);
    if (!moved.empty()) {
        std::string text = "Cannot write sent file " + moved +
                           ": outbox file moved there unchanged (message reference " +
                           references + ")";
        log.log(2, text.c_str());
        if (filedAs != nullptr) *filedAs = moved;
        return FilingResult::kMovedUnchanged;
    }
    std::string text = std::string("Cannot file sent message ") + sourcePath +
                       " (message reference " + references + "): it stays in the outbox";
    log.log(2, text.c_str());
    return FilingResult::kKept;
}
