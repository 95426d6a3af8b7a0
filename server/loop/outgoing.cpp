#include "server/loop/outgoing.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "server/loop/entry_notice.h"
#include "spool/outbox_filing.h"
#include "spool/spool_files.h"
#include "spool/spool_moves.h"
#include "sms/pdu_encoder.h"
#include "spool/message_file.h"

namespace {

const char kRuler[] = "\n------------------------\n";
// A lock file this much older than now is taken for one its writer left behind.
const time_t kStaleLockSeconds = 60;

// triesLeft after one more failed send (the lowest value stays where it is).
int32_t loweredTries(int32_t triesLeft) {
    return triesLeft > INT32_MIN ? triesLeft - 1 : triesLeft;
}

void logThree(const EventLog& log, const char* first, const char* second, const char* third) {
    log.event(first);
    log.event(second);
    log.event(third);
}

bool isStale(const char* path) {
    struct stat status;
    return lstat(path, &status) == 0 && std::time(nullptr) - status.st_mtime >= kStaleLockSeconds;
}

// Entries of the outbox the daemon leaves alone, logged once each.
void noteOtherEntries(const PollingContext& context) {
    for (const std::string& name : context.spool.otherEntries(kOutboxFolder)) {
        char path[kSpoolPathSize];
        if (!context.spool.filePath(kOutboxFolder, name.c_str(), path)) continue;
        noteOnce(context, "Outbox entry left alone: not a regular file", path);
    }
}

// A lock file whose message file is gone, and that has stood for a while.
void noteOrphanLock(const PollingContext& context, const char* name) {
    size_t length = std::strlen(name);
    size_t suffix = std::strlen(kLockSuffix);
    if (length <= suffix || std::strcmp(name + length - suffix, kLockSuffix) != 0) return;
    char path[kSpoolPathSize];
    char messagePath[kSpoolPathSize];
    if (!context.spool.filePath(kOutboxFolder, name, path)) return;
    std::snprintf(messagePath, sizeof messagePath, "%.*s",
                  static_cast<int>(std::strlen(path) - suffix), path);
    if (!spoolEntryExists(messagePath) && isStale(path)) {
        noteOnce(context, "Lock file without its message file, left alone", path);
    }
}

// A message that cannot be sent as it is: the file goes to deleted
// unchanged, without using a try. `reason` ends the log entry of the move
// (": ..."), or is empty.
void moveUnsentToDeleted(const PollingContext& context, const OutboxEntry& entry,
                         const std::string& reason, const SmsMessage& record) {
    char deleted[kSpoolPathSize];
    if (!context.spool.folderPath(kDeletedFolder, deleted)) return;
    std::string moved = renameIntoFreeName(entry.path, deleted, entry.name);
    if (moved.empty()) {
        noteOnce(context, "Outgoing message that cannot be sent cannot be moved to deleted",
                 entry.path);
        return;
    }
    std::string text = "Outgoing message deleted (" + moved + ")" + reason;
    context.log.event(text.c_str());
    context.events.messageFiled(MessageEvent::kFailed, moved.c_str(), record.recipient);
}

// A recipient that is not a phone number.
void refuseRecipient(const PollingContext& context, const OutboxEntry& entry,
                     const std::string& why, const SmsMessage& record) {
    std::string text = "Outgoing message not sent: the recipient is not a phone number (" + why +
                       ") (" + entry.path + ")";
    context.log.event(text.c_str());
    moveUnsentToDeleted(context, entry, "", record);
}

// In UTF-8 mode: true when the text can go out; otherwise it is moved to
// deleted with the reason.
bool checkUnicodeText(const PollingContext& context, OutboxEntry& entry,
                      const SmsMessage& record) {
    entry.plan = planParts(entry.unicode.text);
    const int maxParts = context.settings.messages.maxParts;
    const int parts = static_cast<int>(entry.plan.parts.size());
    if (!entry.plan.validUtf8) {
        moveUnsentToDeleted(context, entry, ": text is not valid UTF-8", record);
    } else if (parts > maxParts) {
        moveUnsentToDeleted(context, entry,
                            ": needs " + std::to_string(parts) + " parts, maxParts is " +
                                std::to_string(maxParts),
                            record);
    } else {
        return true;
    }
    return false;
}

// Reads the outbox file of `entry` (the UTF-8 form in UTF-8 mode); false,
// noted once, when it cannot be read as a message file.
bool readOutboxFile(const PollingContext& context, OutboxEntry& entry, SmsMessage& record) {
    const bool utf8 = context.settings.messages.isUtf8();
    int error = 0;
    std::string text;
    ReadResult read = utf8 ? readMessageFileText(entry.path, text, kMaxUnicodeMessageFileBytes,
                                                 context.log, &error)
                           : readMessageFileChecked(entry.path, record, context.log, &error);
    switch (read) {
        case ReadResult::kRead:
            break;
        case ReadResult::kTooLarge:
            noteOnce(context, "Outgoing message too large to be a message file, left alone",
                     entry.path);
            return false;
        case ReadResult::kCannotOpen:
            if (error != ENOENT) {
                noteOnce(context,
                         std::string("Outgoing message cannot be read: ") + strerror(error),
                         entry.path);
            }
            return false;
        case ReadResult::kIsLink:
        case ReadResult::kNotRegular:
            return false;
    }
    if (utf8) {
        entry.unicode = readUnicodeMessage(text);
        record = entry.unicode.fields;
    } else if (textLineLength(entry.path) > kMaxMessageTextLength) {
        noteOnce(context, "Outgoing message text longer than 160 characters: it goes out cut",
                 entry.path);
    }
    return true;
}

bool isPrefixed(const char* name, const char* prefix) {
    return std::strncmp(name, prefix, std::strlen(prefix)) == 0;
}

// Replaces the in-hand file with a copy that holds the parts accepted so
// far: written under a hidden name first, so that the in-hand file is always
// whole.
void recordProgress(const PollingContext& context, const OutboxEntry& entry,
                    const UnicodeMessage& progress) {
    char hidden[kSpoolPathSize];
    std::string hiddenName = std::string(kInHandProgressPrefix) + entry.name;
    if (context.spool.filePath(kOutboxFolder, hiddenName.c_str(), hidden) &&
        writeMessageFile(hidden, unicodeFileText(progress), WriteMode::kReplace, context.log) ==
            WriteResult::kWritten &&
        std::rename(hidden, entry.inHandPath) == 0) {
        syncFolderOf(entry.inHandPath);
        return;
    }
    noteOnce(context, "Outgoing message cannot record the parts sent so far", entry.path);
}

std::string partText(size_t index, size_t count) {
    return "part " + std::to_string(index + 1) + " of " + std::to_string(count);
}

// Sends the parts of a UTF-8 message the phone has not accepted yet, in
// order, stopping at the first it refuses. Records the references in
// entry.unicode and record.reference; true when every part is accepted.
bool sendUnicodeParts(const PollingContext& context, OutboxEntry& entry, SmsMessage& record) {
    UnicodeMessage& message = entry.unicode;
    const size_t count = entry.plan.parts.size();
    std::vector<int> references = partReferences(message, count);
    const bool resumed = !references.empty();
    if (!resumed) references.assign(count, -1);
    const int concat =
        count > 1 ? (resumed ? message.concatReference : context.notes.nextConcatReference()) : 0;
    if (count > 1 && !resumed) {
        // The reference is on disk before the first part goes, so that a
        // part sent again after a stop goes out under it too.
        setPartReferences(message, references);
        message.concatReference = concat;
        recordProgress(context, entry, message);
    }

    bool accepted = true;
    for (size_t index = 0; index < count && accepted; ++index) {
        if (references[index] >= 0) continue;
        SubmitPdu pdu;
        int reference = -1;
        if (encodeSubmitPart(context.settings.serviceCenter, record.recipient, entry.plan, index,
                             concat, 1, pdu)) {
            reference = context.phone.submitPdu(pdu.hex, pdu.tpduLength);
        }
        accepted = reference >= 0;
        if (!accepted || count == 1) {
            references[index] = reference;
            continue;
        }
        references[index] = reference;
        std::string text = "Outgoing message " + partText(index, count) +
                           " accepted, message reference " + std::to_string(reference) + " (" +
                           entry.path + ")";
        context.log.event(text.c_str());
        setPartReferences(message, references);
        message.concatReference = concat;
        if (index + 1 < count) recordProgress(context, entry, message);
    }
    if (count == 1) {
        if (accepted) message.fields.reference = references[0];
        message.references.clear();
    } else {
        setPartReferences(message, references);
        message.concatReference = accepted ? -1 : concat;
    }
    record.reference = message.fields.reference;
    return accepted;
}

// The file text of a handled entry: the UTF-8 form with the record's tries,
// or the record's own form.
std::string filedForm(const PollingContext& context, const OutboxEntry& entry,
                      const SmsMessage& record) {
    if (!context.settings.messages.isUtf8()) {
        char text[SmsMessage::kTextFormSize];
        return record.toText(text, sizeof text);
    }
    UnicodeMessage message = entry.unicode;
    message.fields.triesLeft = record.triesLeft;
    return unicodeFileText(message);
}

// The message reference(s) the log gives for a handled entry.
std::string referencesText(const PollingContext& context, const OutboxEntry& entry,
                           const SmsMessage& record) {
    if (context.settings.messages.isUtf8() && !entry.unicode.references.empty()) {
        return entry.unicode.references;
    }
    return std::to_string(record.reference);
}

}  // namespace

bool pickOutboxEntry(const PollingContext& context, const char* name, OutboxEntry& entry,
                     SmsMessage& record) {
    const EventLog& log = context.log;
    if (std::strstr(name, kLockSuffix) != nullptr) {
        noteOrphanLock(context, name);
        return false;
    }
    if (isPrefixed(name, kInHandPrefix) || isPrefixed(name, kInHandProgressPrefix)) {
        return false;
    }
    if (context.notes.isHeld(name)) return false;
    char lockPath[kSpoolPathSize];
    entry.name = name;
    if (!context.spool.filePath(kOutboxFolder, name, entry.path) ||
        !joinPath(lockPath, sizeof lockPath, entry.path, kLockSuffix)) {
        return false;
    }
    char inHandName[kSpoolPathSize];
    std::snprintf(inHandName, sizeof inHandName, "%s%s", kInHandPrefix, name);
    if (!context.spool.filePath(kOutboxFolder, inHandName, entry.inHandPath)) return false;
    if (spoolEntryExists(lockPath)) {  // still being written
        if (isStale(lockPath))
            noteOnce(context, "Outgoing message held by its lock file", entry.path);
        return false;
    }

    if (!readOutboxFile(context, entry, record)) return false;
    logThree(log, "Outgoing message found (", entry.path, ")\n------------------------\n");
    log.event(record.recipient);
    log.event("\n");
    log.event(context.settings.messages.isUtf8() ? entry.unicode.text.c_str() : record.text);
    log.event(kRuler);

    std::string why;
    if (!checkRecipient(record.recipient, &why)) {
        refuseRecipient(context, entry, why, record);
        return false;
    }
    return !context.settings.messages.isUtf8() || checkUnicodeText(context, entry, record);
}

bool takeInHand(const PollingContext& context, OutboxEntry& entry) {
    if (renameNoReplace(entry.path, entry.inHandPath)) return true;
    noteOnce(context,
             std::string("Outgoing message not sent: it cannot be taken out of the outbox: ") +
                 strerror(errno),
             entry.path);
    return false;
}

SendOutcome sendOutboxEntry(const PollingContext& context, OutboxEntry& entry,
                            SmsMessage& record) {
    const EventLog& log = context.log;
    SendOutcome outcome = {false, false, ""};
    // Make sure the message can be filed whatever the phone says, before it
    // goes out: a message that could not leave the outbox would be sent again
    // on every pass.
    char sentFolder[kSpoolPathSize];
    char failedFolder[kSpoolPathSize];
    const char* failedName = loweredTries(record.triesLeft) > 0 ? kWaitingFolder : kDeletedFolder;
    if (!context.spool.folderPath(kSentFolder, sentFolder) ||
        !context.spool.folderPath(failedName, failedFolder)) {
        return outcome;
    }
    if (!canFileIn(sentFolder) || !canFileIn(failedFolder)) {
        noteOnce(context, "Outgoing message not sent: it could not be filed afterwards",
                 entry.path);
        return outcome;
    }

    outcome.attempted = true;
    if (context.settings.messages.isUtf8()) {
        outcome.accepted = sendUnicodeParts(context, entry, record);
    } else {
        GsmCharset charset;
        char pdu[GsmCharset::kPduSize];
        int tpduLength = 0;
        int result = encodeSubmit(charset, context.settings.serviceCenter, record.recipient,
                                  record.text, 1, tpduLength, pdu, sizeof pdu) != nullptr
                         ? context.phone.submitPdu(pdu, tpduLength)
                         : -1;
        outcome.accepted = result >= 0;
        if (outcome.accepted) record.reference = result;
    }
    context.events.sendAttempted(outcome.accepted);
    if (outcome.accepted) {
        logThree(log, "Outgoing message sent (", entry.path, ")\n");
    } else {
        record.triesLeft = loweredTries(record.triesLeft);
        if (record.triesLeft > 0) {
            logThree(log, "Outgoing message waiting to be resent (", entry.path, ")\n");
        } else {
            logThree(log, "Outgoing message deleted (", entry.path, ")\n");
        }
    }
    const char* targetFolder = outcome.accepted ? sentFolder : failedFolder;
    if (!joinPath(outcome.target, sizeof outcome.target, targetFolder, "/", entry.name)) {
        outcome.target[0] = '\0';
    }
    return outcome;
}

void fileOutboxEntry(const PollingContext& context, const OutboxEntry& entry,
                     const SendOutcome& outcome, const SmsMessage& record) {
    FilingResult filed = FilingResult::kKept;
    std::string filedAs;
    if (outcome.attempted && outcome.target[0] != '\0') {
        filed = fileOutgoing(entry.inHandPath, outcome.target, filedForm(context, entry, record),
                             referencesText(context, entry, record), outcome.accepted,
                             context.log, &filedAs);
    }
    if (filed != FilingResult::kKept) {
        reportOutgoingFiled(context.events, outcome.accepted, record, filedAs.c_str());
    }
    if (filed != FilingResult::kKept || (outcome.attempted && outcome.accepted)) return;
    // Not sent, or sent and refused but not filed: back under its name. A
    // refused one waits for the next re-queue instead of going out on every
    // pass.
    renameNoReplace(entry.inHandPath, entry.path);
    if (outcome.attempted) {
        context.notes.holdUntilRequeue(entry.name);
        noteOnce(context, "Outgoing message held until the next requeue: it could not be filed",
                 entry.path);
    }
}

int sendOutbox(const PollingContext& context, SmsMessage& record, int maxSends) {
    noteOtherEntries(context);
    int sends = 0;
    for (const std::string& name : context.spool.messageNames(kOutboxFolder)) {
        if (context.stopRequested() || sends >= maxSends) break;
        OutboxEntry entry;
        if (!pickOutboxEntry(context, name.c_str(), entry, record)) continue;
        if (!takeInHand(context, entry)) continue;
        SendOutcome outcome;
        {
            std::lock_guard<SmsPhone> hold(context.phone);
            outcome = sendOutboxEntry(context, entry, record);
            fileOutboxEntry(context, entry, outcome, record);
        }
        if (outcome.attempted) {
            ++sends;
            context.phone.pauseAfterSend();
        }
    }
    return sends;
}
