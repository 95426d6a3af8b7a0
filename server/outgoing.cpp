/*
 * Sends the outbox through the phone and returns waiting files to the outbox. sendOutbox walks the
 * spool's outbox names and, for each entry, picks it, sends it and files it, holding the phone
 * from the send until the filing is done. sendOutboxEntry fills in the SendOutcome that
 * fileOutboxEntry then reads. requeueWaiting rewrites each waiting file into the outbox and
 * deletes the waiting copy only after that write succeeds.
 */
#include "server/outgoing.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "server/outbox_filing.h"
#include "server/spool_files.h"

namespace {

const char kRuler[] = "\n------------------------\n";

// triesLeft after one more failed send (the lowest value stays where it is).
int32_t loweredTries(int32_t triesLeft) {
    // Keeps the decrement from overflowing: 6 becomes 5 and 1 becomes 0, while INT32_MIN stays
    // INT32_MIN.
    return triesLeft > INT32_MIN ? triesLeft - 1 : triesLeft;
}

void logThree(const EventLog& log, const char* first, const char* second, const char* third) {
    log.log(2, first);
    log.log(2, second);
    log.log(2, third);
}

}  // namespace

bool pickOutboxEntry(const PollingContext& context, const char* name, OutboxEntry& entry,
                     SmsMessage& record) {
    const EventLog& log = context.log;
    // A name holding the lock suffix anywhere, such as NAME.lock.x, is never taken as a message.
    if (std::strstr(name, kLockSuffix) != nullptr) return false;
    char lockPath[kSpoolPathSize];
    entry.name = name;
    if (!context.spool.filePath(kOutboxFolder, name, entry.path) ||
        !joinPath(lockPath, sizeof lockPath, entry.path, kLockSuffix)) {
        return false;
    }
    // A lock file beside the entry means its writer is not done; the entry is picked up on a later
    // pass once the lock is gone.
    if (spoolEntryExists(lockPath)) return false;  // still being written

    logThree(log, "Outgoing message found (", entry.path, ")\n------------------------\n");
    // An entry that cannot be read is skipped for this pass and stays in the outbox.
    if (!readMessageFile(entry.path, record, log)) return false;
    log.log(2, record.recipient);
    log.log(2, "\n");
    log.log(2, record.text);
    log.log(2, kRuler);
    return true;
}

SendOutcome sendOutboxEntry(const PollingContext& context, const OutboxEntry& entry,
                            SmsMessage& record) {
    const EventLog& log = context.log;
    SendOutcome outcome = {false, false, ""};
    // Make sure the message can be filed whatever the phone says, before it
    // goes out: a message that could not leave the outbox would be sent again
    // on every pass.
    char sentFolder[kSpoolPathSize];
    char failedFolder[kSpoolPathSize];
    // The folder is chosen from the tries left after one more failure, before sending, so it is
    // the folder a failure would file into. For example, triesLeft 6 gives 5 and waiting, while 1
    // gives 0 and deleted.
    const char* failedName = loweredTries(record.triesLeft) > 0 ? kWaitingFolder : kDeletedFolder;
    if (!context.spool.folderPath(kSentFolder, sentFolder) ||
        !context.spool.folderPath(failedName, failedFolder)) {
        return outcome;
    }
    // If either possible folder cannot take this name, the phone is not asked; the entry stays and
    // is checked again on the next pass.
    if (!canFileIn(sentFolder, entry.name, log) || !canFileIn(failedFolder, entry.name, log)) {
        logThree(log, "Outgoing message not sent: it could not be filed afterwards (", entry.path,
                 ")\n");
        return outcome;
    }

    int result =
        context.phone.sendMessage(record.recipient, record.text, context.settings.serviceCenter, 1);
    outcome.attempted = true;
    // A non-negative answer is the message reference; a negative one is a failed send.
    outcome.accepted = result >= 0;
    if (outcome.accepted) {
        record.reference = result;
        logThree(log, "Outgoing message sent (", entry.path, ")\n");
    } else {
        // The lowered count is stored in the record, so the filed record carries it.
        record.triesLeft = loweredTries(record.triesLeft);
        if (record.triesLeft > 0) {
            logThree(log, "Outgoing message waiting to be resent (", entry.path, ")\n");
        } else {
            logThree(log, "Outgoing message deleted (", entry.path, ")\n");
        }
    }
    const char* targetFolder = outcome.accepted ? sentFolder : failedFolder;
    // If the target path does not fit, it is emptied, so fileOutboxEntry files nothing.
    if (!joinPath(outcome.target, sizeof outcome.target, targetFolder, "/", entry.name)) {
        outcome.target[0] = '\0';
    }
    return outcome;
}

void fileOutboxEntry(const PollingContext& context, const OutboxEntry& entry,
                     const SendOutcome& outcome, const SmsMessage& record) {
    if (!outcome.attempted || outcome.target[0] == '\0') return;
    fileOutgoing(entry.path, outcome.target, record, outcome.accepted, context.log);
}

void sendOutbox(const PollingContext& context, SmsMessage& record, int maxSends) {
    int sends = 0;
    for (const std::string& name : context.spool.messageNames(kOutboxFolder)) {
        // The stop request and the cap are checked before each entry; only sends that were
        // attempted count toward maxSends, so skipped entries use none of it.
        if (context.stopRequested() || sends >= maxSends) break;
        OutboxEntry entry;
        if (!pickOutboxEntry(context, name.c_str(), entry, record)) continue;
        // The guard lives until the end of the iteration, so the phone stays held through filing.
        std::lock_guard<SmsPhone> hold(context.phone);
        SendOutcome outcome = sendOutboxEntry(context, entry, record);
        fileOutboxEntry(context, entry, outcome, record);
        if (outcome.attempted) ++sends;
    }
}

bool isRequeueDue(std::time_t lastRequeue, std::time_t lastPassEnd, int intervalSeconds) {
    // For example, with an interval of 900, lastRequeue 1000 and lastPassEnd 1900 give 900, which
    // is due; a lastPassEnd earlier than lastRequeue gives a negative gap, which is never due.
    return lastPassEnd - lastRequeue >= intervalSeconds;
}

void requeueWaiting(const PollingContext& context, SmsMessage& record, std::time_t& lastRequeue,
                    std::time_t now) {
    const EventLog& log = context.log;
    // Set before the loop, so a pass with no waiting files still counts as a requeue.
    lastRequeue = now;
    for (const std::string& name : context.spool.messageNames(kWaitingFolder)) {
        char waitingPath[kSpoolPathSize];
        char outboxPath[kSpoolPathSize];
        if (!context.spool.filePath(kWaitingFolder, name.c_str(), waitingPath) ||
            !context.spool.filePath(kOutboxFolder, name.c_str(), outboxPath)) {
            continue;
        }
        if (!readMessageFile(waitingPath, record, log)) continue;
        // kReplace overwrites an outbox file of the same name; if the write fails, the waiting
        // file is kept.
        if (!writeLocked(outboxPath, record, ReportChannel::kStandardOutput, WriteMode::kReplace,
                         log)) {
            continue;
        }
        // If the delete fails, the waiting copy stays beside its outbox copy and is requeued again
        // on the next requeue.
        if (unlink(waitingPath) != 0) std::perror("Cannot delete original file");
    }
}
