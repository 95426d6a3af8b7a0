/*
 * Settles the answer to a send the phone left unanswered, which awaitLateSend remembers in the
 * loop's notes. Each outbox phase calls lateSendHoldsOutbox, which reads the phone's late answer
 * under the phone lock and holds the outbox while that answer is still awaited. Any other answer
 * clears the remembered send. On an acceptance, the message file is looked up where it was filed,
 * then back in the outbox, and the accepted part's reference is set in its submit plan. The
 * message is then filed in sent with delivery tracking, or, while other parts still lack
 * references, only has that reference recorded in its file in place.
 */
#include "server/loop/late_send.h"

#include <unistd.h>

#include <cstdio>
#include <mutex>
#include <vector>

#include "phone/send_refusals.h"
#include "server/loop/delivery_tracking.h"
#include "server/loop/loop_events.h"
#include "spool/acceptance_record.h"
#include "spool/outbox_filing.h"
#include "spool/spool_moves.h"
#include "spool/spool_files.h"
#include "spool/spool_paths.h"
#include "util/acted_on_characters.h"

namespace {

using UnansweredSend = OutboxNotes::UnansweredSend;

// Where the message of `send` is now: where it was filed, else back in the
// outbox under its name; "" when it is in neither.
std::string whereNow(const PollingContext& context, const UnansweredSend& send) {
    const std::string inOutbox = context.spool.filePath(kOutboxFolder, send.name);
    // The filed path is tried before the outbox path, and an empty filedPath is skipped rather
    // than tested.
    for (const std::string& path : {send.filedPath, inOutbox}) {
        if (!path.empty() && spoolEntryExists(path.c_str())) return path;
    }
    return "";
}

// One acceptance a part of `plan` with a reference.
std::vector<Acceptance> acceptancesOf(const SubmitPlan& plan) {
    std::vector<Acceptance> acceptances;
    for (size_t index = 0; index < plan.references.size(); ++index) {
        if (plan.references[index] >= 0)
            acceptances.push_back({index + 1, plan.references.size(), plan.references[index]});
    }
    return acceptances;
}

// A part of a long message accepted late while others are still missing:
// the file at `source` gets the part's reference among those of the parts
// sent (line 4, as a send in progress records it), so that the next send
// leaves that part out. The file is taken in hand for it, rewritten there
// as a send records its progress, and put back where it was: a stop
// between the steps leaves it in hand, and the start puts it back in the
// outbox, with or without the late reference.
void recordLatePart(const PollingContext& context, const UnansweredSend& send,
                    const std::string& source, OutgoingMessage& message, const SubmitPlan& plan) {
    const std::string inHand =
        context.spool.filePath(kOutboxFolder, std::string(kInHandPrefix) + send.name);
    const std::string hidden =
        context.spool.filePath(kOutboxFolder, std::string(kInHandProgressPrefix) + send.name);
    // Whether the file sits in the outbox decides whether the outbox queue must be told of its
    // return further down.
    const bool inOutbox = splitSpoolPath(source).folder == context.spool.folderPath(kOutboxFolder);
    // When the in-hand name is already taken, the rename fails without replacing it, so nothing is
    // written and the part is not recorded.
    if (!renameNoReplace(source, inHand)) {
        context.log.event("The late part's reference cannot be recorded in " +
                          visibleInLog(source, LineFeeds::kEscaped) +
                          ": that part goes out again with the others");
        return;
    }
    // The underway stage writes the references as a send in progress does, so the next send skips
    // the part that now has its late reference.
    context.form.noteReferences(message, plan, SendStage::kUnderway);
    // The new text goes to a hidden file first and replaces the in-hand file only by rename, so a
    // failed write leaves the in-hand copy with its old text.
    if (writeMessageFile(hidden.c_str(), context.form.fileText(message), WriteMode::kReplace,
                         context.log) == WriteResult::kWritten &&
        std::rename(hidden.c_str(), inHand.c_str()) == 0) {
        syncFolderOf(inHand);
    } else {
        unlink(hidden.c_str());
        context.log.event("The late part's reference cannot be recorded in " +
                          visibleInLog(source, LineFeeds::kEscaped) +
                          ": that part goes out again with the others");
    }
    // The queue is told to expect the name before the rename makes the file reappear in the
    // outbox, and that expectation is taken back if the rename fails.
    if (inOutbox) context.notes.queue.expectPutBack(send.name);
    if (renameNoReplace(inHand, source)) return;
    if (inOutbox) context.notes.queue.takePutBack(send.name);
    const FolderAndName back = splitSpoolPath(source);
    // The old name was taken meanwhile, so the file goes to a free name in the same folder, which
    // is logged when it works. If that also fails, the file stays in hand.
    const std::string moved = renameIntoFreeName(inHand, back.folder, back.name);
    if (!moved.empty()) {
        context.log.event("Filed as " + visibleInLog(moved, LineFeeds::kEscaped) + ": " +
                          visibleInLog(source, LineFeeds::kEscaped) + " was taken");
    }
}

// Each failure here is logged and leaves the file where it is. The caller clears the awaited send
// either way.
void fileAcceptedLate(const PollingContext& context, const UnansweredSend& send, int reference) {
    const EventLog& log = context.log;
    const std::string referenceText = std::to_string(reference);
    const std::string source = whereNow(context, send);
    if (source.empty()) {
        log.event("The phone accepted the send of " +
                  visibleInLog(send.filedPath, LineFeeds::kEscaped) + " late, message reference " +
                  referenceText +
                  ", but the message file is neither there nor in the outbox any more");
        return;
    }
    std::string text;
    if (readMessageFileText(source.c_str(), text, context.form.largestFileBytes(), log) !=
        ReadResult::kRead) {
        log.event("The phone accepted the send of " + visibleInLog(source, LineFeeds::kEscaped) +
                  " late, message reference " + referenceText +
                  ", but the file cannot be read: it stays where it is");
        return;
    }
    OutgoingMessage message = context.form.readOutgoing(text);
    SubmitPlan plan = context.form.planSubmits(message, context.settings.serviceCenter.c_str(),
                                               [] { return 0; });
    // A part index outside the plan leaves every reference as planned.
    if (send.part < plan.references.size()) plan.references[send.part] = reference;
    // The first part still without a reference ends the filing. One log line is written, the late
    // reference is recorded in the file, and the message stays unsent.
    for (int part : plan.references) {
        if (part >= 0) continue;
        log.event("Outgoing message part " + std::to_string(send.part + 1) + " of " +
                  std::to_string(send.partCount) + " accepted late, message reference " +
                  referenceText + "; the parts still missing go with the next requeue (" +
                  visibleInLog(source, LineFeeds::kEscaped) + ")");
        recordLatePart(context, send, source, message, plan);
        return;
    }
    context.form.noteReferences(message, plan, SendStage::kAccepted);
    // The send that used a try went out after all.
    if (message.fields.triesLeft < context.settings.tries) ++message.fields.triesLeft;
    const std::string target = context.spool.filePath(kSentFolder, send.name);
    std::string filedAs;
    // Delivery tracking: a sent file lists every reference of its parts.
    std::string referencesNote;
    // The references line is appended only while delivery reports are awaited.
    if (context.settings.reportWindowH > 0) referencesNote = referencesLine(acceptancesOf(plan));
    const FilingResult filed =
        fileOutgoing(source.c_str(), target.c_str(), context.form.fileText(message) + referencesNote,
                     context.form.referencesText(message), true, log, &filedAs);
    if (filed == FilingResult::kKept) {
        log.event("The phone accepted the send of " + visibleInLog(source, LineFeeds::kEscaped) +
                  " late, message reference " + referenceText +
                  ", but it cannot be filed in sent: it stays where it is");
        return;
    }
    trackSentMessage(context, filedAs, message.fields.recipient, acceptancesOf(plan));
    log.event("Outgoing message sent after all: the phone answered late, message reference " +
              referenceText + " (" + visibleInLog(source, LineFeeds::kEscaped) + ")");
    // The sent notice is logged as three entries: opening, path, and closing.
    log.event("Outgoing message sent (");
    log.event(visibleInLog(source, LineFeeds::kEscaped));
    log.event(")\n");
    reportOutgoingFiled(context.events, true, false, message.fields, filedAs.c_str());
}

}  // namespace

void awaitLateSend(const PollingContext& context, const std::string& name,
                   const std::string& filedPath, size_t part, size_t partCount) {
    // holdLogged starts false so the first held phase logs the hold. Any send still remembered is
    // replaced.
    context.notes.unanswered = UnansweredSend{name, filedPath, part, partCount, false};
}

bool lateSendHoldsOutbox(const PollingContext& context) {
    if (!context.notes.unanswered) return false;
    UnansweredSend& send = *context.notes.unanswered;
    LateSendAnswer answer;
    {
        // The phone is locked only for reading the answer, not while the message is filed.
        std::lock_guard<SmsPhone> hold(context.phone);
        answer = context.phone.lateSendAnswer();
    }
    switch (answer.state) {
        case LateSendAnswer::State::kAwaited:
            if (!send.holdLogged) {
                context.log.event("Outbox held: the phone has not answered the send of " +
                                  visibleInLog(send.filedPath, LineFeeds::kEscaped) +
                                  " yet; nothing is sent until it does");
                send.holdLogged = true;
            }
            return true;
        case LateSendAnswer::State::kAccepted:
            fileAcceptedLate(context, send, answer.reference);
            break;
        case LateSendAnswer::State::kRefused:
            context.log.event("The phone refused the send of " +
                              visibleInLog(send.filedPath, LineFeeds::kEscaped) + " late with " +
                              refusalText({RefusalSource::kCms, answer.code}) +
                              ": it goes out again with the next requeue");
            break;
        case LateSendAnswer::State::kLost:
        case LateSendAnswer::State::kNone:
            context.log.event("No answer came to the send of " +
                              visibleInLog(send.filedPath, LineFeeds::kEscaped) +
                              ": it goes out again with the next requeue");
            break;
    }
    // Every settled answer clears the send, even when reading or filing failed, so the outbox is
    // no longer held.
    context.notes.unanswered.reset();
    return false;
}
