#include "server/outgoing.h"

#include <dirent.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "server/outbox_filing.h"
#include "server/sms_server.h"
#include "server/spool_files.h"
#include "server/spool_paths.h"

namespace {

const char kRuler[] = "\n------------------------\n";

// triesLeft after one more failed send (the lowest value stays where it is).
int32_t loweredTries(int32_t triesLeft) {
    return triesLeft > INT32_MIN ? triesLeft - 1 : triesLeft;
}

void logThree(const EventLog& log, const char* first, const char* second, const char* third) {
    log.log(2, first);
    log.log(2, second);
    log.log(2, third);
}

// Sends one outbox entry and files it; `outbox` is the folder's path.
void sendOutboxEntry(DIR* directory, const char* outbox, const char* name, SmsMessage& record) {
    const EventLog& log = *smsServer.log;
    if (!isMessageEntry(directory, name)) return;
    if (std::strstr(name, kLockSuffix) != nullptr) return;
    char path[kSpoolPathSize];
    char lockPath[kSpoolPathSize];
    if (!joinPath(path, sizeof path, outbox, "/", name) ||
        !joinPath(lockPath, sizeof lockPath, path, kLockSuffix)) {
        return;
    }
    if (spoolEntryExists(lockPath)) return;  // still being written

    logThree(log, "Outgoing message found (", path, ")\n------------------------\n");
    if (!readMessageFile(path, record, log)) return;
    log.log(2, record.recipient);
    log.log(2, "\n");
    log.log(2, record.text);
    log.log(2, kRuler);

    // Make sure the message can be filed whatever the phone says, before it
    // goes out: a message that could not leave the outbox would be sent again
    // on every pass.
    char sentFolder[kSpoolPathSize];
    char failedFolder[kSpoolPathSize];
    const char* failedName = loweredTries(record.triesLeft) > 0 ? kWaitingFolder : kDeletedFolder;
    if (!joinPath(sentFolder, sizeof sentFolder, spoolDir, kSentFolder) ||
        !joinPath(failedFolder, sizeof failedFolder, spoolDir, failedName)) {
        return;
    }
    if (!canFileIn(sentFolder, name, log) || !canFileIn(failedFolder, name, log)) {
        logThree(log, "Outgoing message not sent: it could not be filed afterwards (", path, ")\n");
        return;
    }

    int result = smsServer.modem.sendMessage(record.recipient, record.text,
                                             smsServer.settings.serviceCenter, 1);
    const char* targetFolder;
    if (result >= 0) {
        record.reference = result;
        logThree(log, "Outgoing message sent (", path, ")\n");
        targetFolder = sentFolder;
    } else {
        record.triesLeft = loweredTries(record.triesLeft);
        if (record.triesLeft > 0) {
            logThree(log, "Outgoing message waiting to be resent (", path, ")\n");
        } else {
            logThree(log, "Outgoing message deleted (", path, ")\n");
        }
        targetFolder = failedFolder;
    }
    char target[kSpoolPathSize];
    if (!joinPath(target, sizeof target, targetFolder, "/", name)) return;
    fileOutgoing(path, target, record, result >= 0, log);
}

}  // namespace

void sendOutbox(SmsMessage& record) {
    char outbox[kSpoolPathSize];
    if (!joinPath(outbox, sizeof outbox, spoolDir, kOutboxFolder)) return;
    DIR* directory = opendir(outbox);
    if (directory == nullptr) return;
    while (struct dirent* entry = readdir(directory)) {
        if (isStopRequested()) break;
        sendOutboxEntry(directory, outbox, entry->d_name, record);
    }
    closedir(directory);
}

bool isRequeueDue(std::time_t lastRequeue, std::time_t lastPassEnd, int intervalSeconds) {
    return lastPassEnd - lastRequeue >= intervalSeconds;
}

void requeueWaiting(SmsMessage& record, std::time_t& lastRequeue) {
    const EventLog& log = *smsServer.log;
    lastRequeue = std::time(nullptr);
    char waiting[kSpoolPathSize];
    char outbox[kSpoolPathSize];
    if (!joinPath(waiting, sizeof waiting, spoolDir, kWaitingFolder) ||
        !joinPath(outbox, sizeof outbox, spoolDir, kOutboxFolder)) {
        return;
    }
    DIR* directory = opendir(waiting);
    if (directory == nullptr) return;
    while (struct dirent* entry = readdir(directory)) {
        const char* name = entry->d_name;
        if (!isMessageEntry(directory, name)) continue;
        char waitingPath[kSpoolPathSize];
        char outboxPath[kSpoolPathSize];
        if (!joinPath(waitingPath, sizeof waitingPath, waiting, "/", name) ||
            !joinPath(outboxPath, sizeof outboxPath, outbox, "/", name)) {
            continue;
        }
        if (!readMessageFile(waitingPath, record, log)) continue;
        if (!writeLocked(outboxPath, record, ReportChannel::kStandardOutput, WriteMode::kReplace,
                         log)) {
            continue;
        }
        if (unlink(waitingPath) != 0) std::perror("Cannot delete original file");
    }
    closedir(directory);
}
