#include "server/loop/requeue.h"

#include "server/loop/entry_notice.h"

#include <string>

#include "spool/spool_moves.h"
#include "spool/spool_paths.h"

bool isRequeueDue(std::time_t lastRequeue, std::time_t lastPassEnd, int intervalSeconds) {
    return lastPassEnd - lastRequeue >= intervalSeconds;
}

void requeueWaiting(const PollingContext& context, std::time_t& lastRequeue, std::time_t now) {
    lastRequeue = now;
    context.notes.releaseHeld();
    for (const std::string& name : context.spool.messageNames(kWaitingFolder)) {
        char waitingPath[kSpoolPathSize];
        char outboxPath[kSpoolPathSize];
        char lockPath[kSpoolPathSize];
        if (!context.spool.filePath(kWaitingFolder, name.c_str(), waitingPath) ||
            !context.spool.filePath(kOutboxFolder, name.c_str(), outboxPath) ||
            !joinPath(lockPath, sizeof lockPath, outboxPath, kLockSuffix)) {
            continue;
        }
        if (spoolEntryExists(lockPath) || !renameNoReplace(waitingPath, outboxPath)) {
            noteOnce(context, "Waiting message waits: its outbox name is taken", waitingPath);
        }
    }
}
