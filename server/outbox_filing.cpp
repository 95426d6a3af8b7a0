#include "server/outbox_filing.h"

#include <cstdio>

#include "server/spool_files.h"
#include "server/spool_paths.h"

FilingResult fileOutgoing(const char* sourcePath, const char* targetPath, const SmsMessage& record,
                          bool phoneAccepted, const EventLog& log) {
    if (writeMessageFile(targetPath, record, WriteMode::kReplace, log) == WriteResult::kWritten) {
        std::remove(sourcePath);
        return FilingResult::kFiled;
    }
    if (!phoneAccepted) return FilingResult::kKept;

    char text[2 * kSpoolPathSize + 160];
    if (std::rename(sourcePath, targetPath) == 0) {
        std::snprintf(text, sizeof text,
                      "Cannot write sent file %s: outbox file moved there unchanged "
                      "(message reference %d)",
                      targetPath, static_cast<int>(record.reference));
        log.log(2, text);
        return FilingResult::kMovedUnchanged;
    }
    std::snprintf(text, sizeof text,
                  "Cannot file sent message %s (message reference %d): it stays in the outbox",
                  sourcePath, static_cast<int>(record.reference));
    log.log(2, text);
    return FilingResult::kKept;
}
