#include "server/loop/outgoing.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "phone/send_refusals.h"
#include "server/loop/delivery_tracking.h"
#include "server/loop/entry_notice.h"
#include "server/loop/late_send.h"
#include "server/loop/network_watch.h"
#include "spool/in_hand_names.h"
#include "spool/in_hand_squatter.h"
#include "spool/message_file.h"
#include "spool/modem_choice.h"
#include "spool/outbox_filing.h"
#include "spool/send_note.h"
#include "spool/spool_files.h"
#include "spool/spool_moves.h"
#include "util/acted_on_characters.h"
#include "util/monotonic_clock.h"

namespace {

const char kRuler[] = "\n------------------------\n";
// A lock file this much older than now is taken for one its writer left behind.
const time_t kStaleLockSeconds = 60;

// triesLeft after one more failed send (the lowest value stays where it is).
int32_t loweredTries(int32_t triesLeft) {
    return triesLeft > INT32_MIN ? triesLeft - 1 : triesLeft;
}

// A path or text of an outbox file as an entry quotes it: a line feed in it
// cannot begin a line of the log's own.
std::string shown(const std::string& text) { return visibleInLog(text, LineFeeds::kEscaped); }

void logThree(const EventLog& log, const char* first, const std::string& second, const char* third) {
    JoinedEntry joined(log);
    log.event(first);
    log.event(shown(second));
    log.event(third);
}

bool isStale(const char* path) {
    struct stat status;
    return lstat(path, &status) == 0 && std::time(nullptr) - status.st_mtime >= kStaleLockSeconds;
}

// Entries of the outbox the daemon leaves alone, logged once each.
void noteOtherEntries(const PollingContext& context, const std::vector<std::string>& names) {
    for (const std::string& name : names) {
        noteOnce(context, "Outbox entry left alone: not a regular file",
                 context.spool.filePath(kOutboxFolder, name).c_str());
    }
}

// A lock file whose message file is gone, and that has stood for a while.
void noteOrphanLock(const PollingContext& context, const char* name) {
    size_t length = std::strlen(name);
    size_t suffix = std::strlen(kLockSuffix);
    if (length <= suffix || std::strcmp(name + length - suffix, kLockSuffix) != 0) return;
    const std::string path = context.spool.filePath(kOutboxFolder, name);
    const std::string messagePath = path.substr(0, path.size() - suffix);
    if (!spoolEntryExists(messagePath.c_str()) && isStale(path.c_str())) {
        noteOnce(context, "Lock file without its message file, left alone", path);
    }
}

// A message that cannot be sent as it is: the file goes to deleted
// unchanged, without using a try. `reason` ends the log entry of the move
// (": ..."), or is empty.
void moveUnsentToDeleted(const PollingContext& context, const OutboxEntry& entry,
                         const std::string& reason) {
    std::string moved =
        renameIntoFreeName(entry.path, context.spool.folderPath(kDeletedFolder), entry.name);
    if (moved.empty()) {
        noteOnce(context, "Outgoing message that cannot be sent cannot be moved to deleted",
                 entry.path);
        context.notes.holdUnmovable(entry.name, entryVersion(entry.path),
                                    {context.spool.folderPath(kDeletedFolder)});
        return;
    }
    std::string text = "Outgoing message deleted (" + shown(moved) + ")" + reason;
    context.log.event(text.c_str());
    context.events.messageFiled(MessageEvent::kFailed, moved.c_str(),
                                entry.message.fields.recipient);
}

// A recipient that is not a phone number.
void refuseRecipient(const PollingContext& context, const OutboxEntry& entry,
                     const std::string& why) {
    std::string text = "Outgoing message not sent: the recipient is not a phone number (" + why +
                       ") (" + shown(entry.path) + ")";
    context.log.event(text.c_str());
    moveUnsentToDeleted(context, entry, "");
}

// The line of a message file that holds the tries left; a file without it
// is a new message, which gets the `tries` setting.
constexpr size_t kTriesLine = 6;

// Whether line 6 of a file's text is there and holds more than blanks: a
// client that writes wish lines after the nine leaves it empty to get the
// `tries` setting too.
bool triesLineGiven(const std::string& text) {
    size_t start = 0;
    for (size_t line = 1; line < kTriesLine; ++line) {
        start = text.find('\n', start);
        if (start == std::string::npos) return false;
        ++start;
    }
    const size_t end = text.find('\n', start);
    const std::string line = text.substr(start, end == std::string::npos ? end : end - start);
    return line.find_first_not_of(" \t\r") != std::string::npos;
}

// The lines of a file's text; a last line without its line feed counts.
size_t lineCount(const std::string& text) {
    size_t lines = 0;
    for (char c : text) lines += c == '\n';
    if (!text.empty() && text.back() != '\n') ++lines;
    return lines;
}

// Reads the outbox file of `entry` as the message form reads it; false,
// noted once, when it cannot be read as a message file.
bool readOutboxFile(const PollingContext& context, OutboxEntry& entry) {
    int error = 0;
    std::string text;
    ReadResult read =
        readMessageFileText(entry.path.c_str(), text, context.form.largestFileBytes(), context.log, &error);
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
    entry.message = context.form.readOutgoing(text);
    entry.modem = chosenModem(text);
    if (lineCount(text) < kTriesLine || !triesLineGiven(text)) {
        entry.message.fields.triesLeft = context.settings.tries;
    }
    if (!entry.message.readingNote.empty())
        noteOnce(context, entry.message.readingNote, entry.path);
    return true;
}

bool isPrefixed(const char* name, const char* prefix) {
    return std::strncmp(name, prefix, std::strlen(prefix)) == 0;
}

// Replaces the in-hand file with a copy that holds the parts accepted so
// far and the acceptance record: written under a hidden name first, so that
// the in-hand file is always whole.
void recordProgress(const PollingContext& context, const OutboxEntry& entry) {
    const std::string hidden = context.spool.filePath(
        kOutboxFolder,
        std::string(kInHandProgressPrefix) + inHandTail(context.spool.instance(), entry.name));
    const std::string text =
        context.form.fileText(entry.message) + acceptanceLines(entry.acceptances);
    if (writeMessageFile(hidden.c_str(), text, WriteMode::kReplace, context.log) ==
            WriteResult::kWritten &&
        std::rename(hidden.c_str(), entry.inHandPath.c_str()) == 0) {
        syncFolderOf(entry.inHandPath);
        return;
    }
    noteOnce(context, "Outgoing message cannot record the parts sent so far", entry.path);
}

std::string partText(size_t index, size_t count) {
    return "part " + std::to_string(index + 1) + " of " + std::to_string(count);
}

// Sends the parts of the entry's message the phone has not accepted yet, in
// order, stopping at the first it refuses; a message of several parts
// records its progress in the in-hand file as it goes. The references end
// up in entry.message; true when every part is accepted.
bool sendParts(const PollingContext& context, OutboxEntry& entry, SendOutcome& outcome) {
    const MessageForm& form = context.form;
    OutgoingMessage& message = entry.message;
    SubmitPlan plan = form.planSubmits(message, context.settings.serviceCenter.c_str(),
                                       [&context] { return context.notes.nextConcatReference(); });
    const size_t count = plan.parts.size();
    // An earlier attempt's parts count as accepted in this one's record.
    entry.acceptances.clear();
    for (size_t index = 0; index < count; ++index) {
        if (plan.references[index] >= 0)
            entry.acceptances.push_back({index + 1, count, plan.references[index]});
    }
    if (count > 1 && !plan.resumed) {
        // The reference is on disk before the first part goes, so that a
        // part sent again after a stop goes out under it too.
        form.noteReferences(message, plan, SendStage::kUnderway);
        recordProgress(context, entry);
    }

    bool accepted = true;
    for (size_t index = 0; index < count && accepted; ++index) {
        if (plan.references[index] >= 0) continue;
        const SubmitPdu& pdu = plan.parts[index];
        const int reference =
            pdu.hex.empty() ? -1 : context.phone.submitPdu(pdu.hex, pdu.tpduLength);
        plan.references[index] = reference == SmsPhone::kSendUnanswered ? -1 : reference;
        accepted = reference >= 0;
        outcome.unanswered = reference == SmsPhone::kSendUnanswered;
        outcome.part = index;
        outcome.partCount = count;
        if (!accepted) continue;
        // On disk before anything else: from here on a restart files the
        // message (once every part is in) instead of sending it again.
        entry.acceptances.push_back({index + 1, count, reference});
        const bool whole =
            std::all_of(plan.references.begin(), plan.references.end(), [](int r) { return r >= 0; });
        form.noteReferences(message, plan, whole ? SendStage::kAccepted : SendStage::kUnderway);
        recordProgress(context, entry);
        if (count == 1) continue;
        std::string text = "Outgoing message " + partText(index, count) +
                           " accepted, message reference " + std::to_string(reference) + " (" +
                           shown(entry.path) + ")";
        context.log.event(text.c_str());
    }
    form.noteReferences(message, plan, accepted ? SendStage::kAccepted : SendStage::kRefused);
    return accepted;
}

}  // namespace

bool pickOutboxEntry(const PollingContext& context, const char* name, OutboxEntry& entry) {
    const EventLog& log = context.log;
    if (std::strstr(name, kLockSuffix) != nullptr) {
        noteOrphanLock(context, name);
        return false;
    }
    if (isPrefixed(name, kInHandPrefix) || isPrefixed(name, kInHandProgressPrefix)) {
        return false;
    }
    if (context.notes.isHeld(name)) return false;
    entry.name = name;
    entry.path = context.spool.filePath(kOutboxFolder, name);
    entry.inHandPath = context.spool.filePath(
        kOutboxFolder, std::string(kInHandPrefix) + inHandTail(context.spool.instance(), name));
    const std::string lockPath = entry.path + kLockSuffix;
    if (spoolEntryExists(lockPath.c_str())) {  // still being written
        if (isStale(lockPath.c_str()))
            noteOnce(context, "Outgoing message held by its lock file", entry.path);
        return false;
    }

    if (!readOutboxFile(context, entry)) return false;
    // A message for another modem of the spool is its daemon's: left alone,
    // quietly, and not read again before the next re-queue.
    if (!entry.modem.empty() && entry.modem != context.spool.instance()) {
        context.notes.holdUntilRequeue(entry.name);
        return false;
    }
    const OutgoingMessage& message = entry.message;
    {
        JoinedEntry joined(log);
        logThree(log, "Outgoing message found (", entry.path, ")\n------------------------\n");
        log.event(message.fields.recipient);
        log.event("\n");
        log.event(shown(message.text));
        log.event(kRuler);
    }

    std::string why;
    if (!checkRecipient(message.fields.recipient, &why)) {
        refuseRecipient(context, entry, why);
        return false;
    }
    const std::string refusal = context.form.refusal(message);
    if (!refusal.empty()) {
        moveUnsentToDeleted(context, entry, refusal);
        return false;
    }
    return true;
}

bool takeInHand(const PollingContext& context, OutboxEntry& entry) {
    if (renameNoReplace(entry.path, entry.inHandPath)) return true;
    // Gone since it was read: another daemon on the spool took it in hand
    // first, or its writer took it back. Nothing to say.
    if (errno == ENOENT) return false;
    // Something not the daemon's stands at the in-hand name (planted by a
    // member of the group in the sticky outbox, where the message's owner
    // cannot remove it): it goes, so that it cannot hold N back.
    std::string movedTo;
    const SquatterRemoval removal =
        errno == EEXIST ? removeInHandSquatter(entry.inHandPath, &movedTo) : SquatterRemoval::kNone;
    if (removal == SquatterRemoval::kRemoved) {
        const std::string text = "Removed " + shown(entry.inHandPath) +
                                 ", which was not the daemon's, to take the outgoing message "
                                 "in hand";
        context.log.event(text.c_str());
        if (renameNoReplace(entry.path, entry.inHandPath)) return true;
    } else if (removal == SquatterRemoval::kMovedAside) {
        // A folder with entries: moved aside whole, never opened.
        context.log.event("Moved the folder " + shown(entry.inHandPath) +
                          ", which was not the daemon's, aside to " + shown(movedTo) +
                          ", its contents untouched, to take the outgoing message in hand");
        if (renameNoReplace(entry.path, entry.inHandPath)) return true;
    }
    noteOnce(context,
             std::string("Outgoing message not sent: it cannot be taken out of the outbox: ") +
                 strerror(errno),
             entry.path);
    context.notes.holdUnmovable(entry.name, entryVersion(entry.path),
                                {context.spool.folderPath(kOutboxFolder)});
    return false;
}

namespace {

// The refusal the phone gave the last send: its +CMS ERROR, else its
// +CME ERROR code; none when it gave neither.
SendRefusal refusalOfLastSend(SmsPhone& phone) {
    const int cms = phone.lastSendRefusal();
    if (cms >= 0) return {RefusalSource::kCms, cms};
    const int cme = phone.lastSendCmeError();
    if (cme >= 0) return {RefusalSource::kCme, cme};
    return {};
}

// A refused send, judged by its code: the line logged beside the filing's
// and written in the file; the folder and the tries follow its kind.
void judgeRefusal(const PollingContext& context, const OutboxEntry& entry, SendRefusal refusal,
                  int32_t& triesLeft, const char*& failedName, SendOutcome& outcome) {
    const std::string code = refusalText(refusal);
    std::string text;
    switch (refusalKind(refusal)) {
        case RefusalKind::kPermanent:
            triesLeft = loweredTries(triesLeft);
            failedName = kDeletedFolder;
            text = "Outgoing message refused for good with " + code + ": it is not tried again";
            break;
        case RefusalKind::kTemporary:
            failedName = kWaitingFolder;
            text = "Outgoing message refused for now with " + code +
                   ": no try used, it is sent again after " +
                   std::to_string(context.settings.retryIntervalS) + " s";
            break;
        case RefusalKind::kUnknown:
            triesLeft = loweredTries(triesLeft);
            failedName = triesLeft > 0 ? kWaitingFolder : kDeletedFolder;
            if (code.empty()) return;
            text = "Outgoing message refused with " + code;
            break;
    }
    context.log.event((text + " (" + shown(entry.path) + ")").c_str());
    outcome.noteLine = kRefusedNotePrefix + code + "\n";
}

}  // namespace

SendOutcome sendOutboxEntry(const PollingContext& context, OutboxEntry& entry) {
    const EventLog& log = context.log;
    int32_t& triesLeft = entry.message.fields.triesLeft;
    SendOutcome outcome;
    // Make sure the message can be filed whatever the phone says, before it
    // goes out: a message that could not leave the outbox would be sent again
    // on every pass.
    const char* usualFailedName = loweredTries(triesLeft) > 0 ? kWaitingFolder : kDeletedFolder;
    const std::string sentFolder = context.spool.folderPath(kSentFolder);
    if (!canFileIn(sentFolder.c_str()) ||
        !canFileIn(context.spool.folderPath(usualFailedName).c_str())) {
        noteOnce(context, "Outgoing message not sent: it could not be filed afterwards",
                 entry.path);
        // Back under its name (the rename keeps its size and time), it
        // waits quietly until those folders can take it or it changes.
        context.notes.holdUnmovable(entry.name, entryVersion(entry.inHandPath),
                                    {sentFolder, context.spool.folderPath(usualFailedName)});
        return outcome;
    }
    // A name to file it under in sent, whatever happens to the folder
    // meanwhile: a message the phone accepted is filed, or stays in hand,
    // and is never sent again.
    if (freeVariantPath(sentFolder, entry.name).empty()) {
        context.notes.holdUntilRequeue(entry.name);
        noteOnce(context,
                 "Outgoing message not sent: no free name for it in the sent folder (" +
                     entry.name + " to " + entry.name + "-" + std::to_string(kMaxNameVariants) +
                     " are taken); held until the next requeue",
                 entry.path);
        return outcome;
    }

    outcome.attempted = true;
    outcome.accepted = sendParts(context, entry, outcome);
    context.events.sendAttempted(outcome.accepted);
    const SendRefusal refusal =
        outcome.accepted || outcome.unanswered ? SendRefusal{} : refusalOfLastSend(context.phone);
    const int cmsRefusal = refusal.source == RefusalSource::kCms ? refusal.code : -1;
    if (!outcome.accepted && !outcome.unanswered && context.network &&
        context.network->keepsRefusedMessage(context, cmsRefusal)) {
        // Refused for want of a network: back under its name, no try used.
        std::string text =
            "Outgoing message kept in the outbox, no try used: refused with +CMS "
            "ERROR: " +
            std::to_string(cmsRefusal) + " and the modem is not registered (" + shown(entry.path) +
            ")";
        log.event(text.c_str());
        outcome.attempted = false;
        return outcome;
    }
    const char* failedName = kWaitingFolder;
    if (outcome.accepted) {
        logThree(log, "Outgoing message sent (", entry.path, ")\n");
    } else {
        if (outcome.unanswered) {
            // Not known to have failed; it uses a try all the same, so that a
            // phone that never answers cannot have it sent without end.
            triesLeft = loweredTries(triesLeft);
            failedName = triesLeft > 0 ? kWaitingFolder : kDeletedFolder;
            const std::string wait = std::to_string(context.settings.sendTimeoutS) + " s";
            std::string text = "Outgoing message unanswered: the phone gave no answer within " +
                               wait + "; a late answer still files it as sent (" +
                               shown(entry.path) + ")";
            log.event(text.c_str());
            outcome.noteLine = std::string(kUnansweredNotePrefix) + "no answer within " + wait + "\n";
        } else {
            judgeRefusal(context, entry, refusal, triesLeft, failedName, outcome);
        }
        if (std::strcmp(failedName, kWaitingFolder) == 0) {
            logThree(log, "Outgoing message waiting to be resent (", entry.path, ")\n");
        } else {
            logThree(log, "Outgoing message deleted (", entry.path, ")\n");
        }
    }
    // A refusal's cause may choose the other failed folder; where that one
    // cannot take the file, the usual one does.
    std::string failedFolder = context.spool.folderPath(failedName);
    if (!outcome.accepted && !canFileIn(failedFolder.c_str())) {
        failedFolder = context.spool.folderPath(usualFailedName);
    }
    outcome.target = (outcome.accepted ? sentFolder : failedFolder) + "/" + entry.name;
    outcome.givenUp = !outcome.accepted && failedFolder == context.spool.folderPath(kDeletedFolder);
    return outcome;
}

void fileOutboxEntry(const PollingContext& context, const OutboxEntry& entry,
                     const SendOutcome& outcome) {
    FilingResult filed = FilingResult::kKept;
    std::string filedAs;
    if (outcome.attempted && !outcome.target.empty()) {
        // Delivery tracking: a sent file lists every reference of its parts.
        std::string referencesNote;
        if (outcome.accepted && context.settings.reportWindowH > 0)
            referencesNote = referencesLine(entry.acceptances);
        filed = fileOutgoing(entry.inHandPath.c_str(), outcome.target.c_str(),
                             context.form.fileText(entry.message) + outcome.noteLine +
                                 referencesNote,
                             context.form.referencesText(entry.message), outcome.accepted,
                             context.log, &filedAs);
    }
    if (outcome.attempted && outcome.unanswered) {
        awaitLateSend(context, entry.name, filed != FilingResult::kKept ? filedAs : entry.path,
                      outcome.part, outcome.partCount);
    }
    if (filed != FilingResult::kKept && outcome.accepted)
        trackSentMessage(context, filedAs, entry.message.fields.recipient, entry.acceptances);
    if (filed != FilingResult::kKept) {
        reportOutgoingFiled(context.events, outcome.accepted, outcome.givenUp,
                            entry.message.fields, filedAs.c_str());
    }
    if (filed != FilingResult::kKept || (outcome.attempted && outcome.accepted)) return;
    // Not sent, or sent and refused but not filed: back under its name. A
    // refused one waits for the next re-queue instead of going out on every
    // pass.
    context.notes.queue.expectPutBack(entry.name);
    if (!renameNoReplace(entry.inHandPath, entry.path)) context.notes.queue.takePutBack(entry.name);
    if (outcome.attempted) {
        context.notes.holdUntilRequeue(entry.name);
        noteOnce(context, "Outgoing message held until the next requeue: it could not be filed",
                 entry.path);
    }
}

int sendOutbox(const PollingContext& context, int maxSends) {
    OutboxQueue& queue = context.notes.queue;
    const std::string outbox = context.spool.folderPath(kOutboxFolder);
    std::vector<std::string> others;
    queue.refresh(outbox, monotonicMs() / 1000, &others);
    noteOtherEntries(context, others);
    if (lateSendHoldsOutbox(context)) return 0;
    int sends = 0;
    std::optional<OutboxQueue::Key> at;
    while ((at = queue.next(at))) {
        if (context.stopRequested() || sends >= maxSends) break;
        if (context.network && context.network->holdsOutbox(context)) break;
        if (context.notes.unanswered) break;
        const std::string& name = at->name;
        if (context.notes.isUnmovable(name, entryVersion(outbox + "/" + name))) continue;
        OutboxEntry entry;
        SendOutcome outcome;
        if (pickOutboxEntry(context, name.c_str(), entry) && takeInHand(context, entry)) {
            std::lock_guard<SmsPhone> hold(context.phone);
            outcome = sendOutboxEntry(context, entry);
            fileOutboxEntry(context, entry, outcome);
        }
        // Gone (sent, filed, moved away) or back under its name.
        queue.recheck(outbox, name);
        if (!spoolEntryExists((outbox + "/" + name).c_str())) context.notes.forgetUnmovable(name);
        if (outcome.attempted) {
            ++sends;
            context.phone.pauseAfterSend();
        }
    }
    return sends;
}
