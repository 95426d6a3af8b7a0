/*
 * Returns messages from the waiting folder to the outbox once the re-queue interval has passed.
 * Before moving anything, it releases held outbox notes and files accepted in-hand messages.
 */
#include "server/loop/requeue.h"

#include "server/loop/entry_notice.h"

#include <cerrno>
#include <string>

#include "spool/in_hand_recovery.h"
#include "spool/spool_moves.h"
#include "spool/spool_paths.h"

// For example, lastRequeue 1000, lastPassEnd 1900 and an interval of 900 give 900 >= 900, so a
// re-queue is due. One second earlier it is not.
bool isRequeueDue(std::time_t lastRequeue, std::time_t lastPassEnd, int intervalSeconds) {
    return lastPassEnd - lastRequeue >= intervalSeconds;
}

void requeueWaiting(const PollingContext& context, std::time_t& lastRequeue, std::time_t now) {
    lastRequeue = now;
    context.notes.releaseHeld();
    // A message the phone accepted that could not be filed then.
    fileAcceptedInHandMessages(context.spool, context.log, context.settings.reportWindowH > 0);
    for (const std::string& name : context.spool.messageNames(kWaitingFolder)) {
        const std::string waitingPath = context.spool.filePath(kWaitingFolder, name);
        const std::string outboxPath = context.spool.filePath(kOutboxFolder, name);
        // Renaming is not attempted while the outbox name's lock file exists, so the waiting file
        // stays put.
        if (spoolEntryExists((outboxPath + kLockSuffix).c_str())) {
            noteOnce(context, "Waiting message waits: its outbox name is taken", waitingPath);
        } else if (!renameNoReplace(waitingPath, outboxPath) && errno != ENOENT) {
            // ENOENT: another daemon on the spool put it back first.
            noteOnce(context, "Waiting message waits: its outbox name is taken", waitingPath);
        }
    }
}
