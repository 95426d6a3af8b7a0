/*
 * Ties the delivery index to the spool. Messages filed in sent enter the index with their
 * references grouped per part, and at start the index is rebuilt from the sent files' References
 * and Delivery parts lines. A status report is handled in steps: matchStatusReport works out the
 * new part states on a copy without touching the index, recordDeliveryState writes them into the
 * sent file, and applyStatusReport copies them into the index. The ReportMatch keeps a pointer
 * into the index's deque, so applyStatusReport must come before anything adds to or prunes the
 * index.
 */
#include "server/loop/delivery_tracking.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "spool/delivery_record.h"
#include "spool/spool_files.h"
#include "spool/spool_layout.h"
#include "spool/spool_paths.h"

namespace {

// The largest sent file read at start: the largest message file and its
// References line.
constexpr off_t kLargestSentBytes = 65536 + 8192;

// Line 2 of a message file: the recipient.
std::string recipientOf(const std::string& text) {
    // The text between the first and second newline, with a trailing CR dropped; text without a
    // newline gives an empty recipient, which sameRecipient never matches.
    const size_t first = text.find('\n');
    if (first == std::string::npos) return "";
    size_t end = text.find('\n', first + 1);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(first + 1, end - first - 1);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

// Sized by the largest part count any acceptance gives, with 1-based part numbers. Example: (part
// 1, ref 17), (part 2, ref 18) and (part 2, ref 201), each of count 3, give {{17}, {18, 201}, {}}.
std::vector<std::vector<int>> referencesByPart(const std::vector<Acceptance>& acceptances) {
    size_t count = 0;
    for (const Acceptance& acceptance : acceptances) count = std::max(count, acceptance.count);
    std::vector<std::vector<int>> parts(count);
    for (const Acceptance& acceptance : acceptances)
        parts[acceptance.part - 1].push_back(acceptance.reference);
    return parts;
}

// The inverse of deliveryStateName; an empty or unknown name gives kNone.
DeliveryState stateNamed(const std::string& name) {
    for (DeliveryState state :
         {DeliveryState::kPending, DeliveryState::kDelivered, DeliveryState::kFailed}) {
        if (name == deliveryStateName(state)) return state;
    }
    return DeliveryState::kNone;
}

std::string baseName(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

void trackSentMessage(const PollingContext& context, const std::string& filedAs,
                      const std::string& recipient, const std::vector<Acceptance>& acceptances) {
    // No index (tracking off), a message not filed, or no part accepted adds nothing.
    if (context.deliveries == nullptr || filedAs.empty() || acceptances.empty()) return;
    TrackedMessage message;
    message.name = baseName(filedAs);
    message.recipient = recipient;
    message.references = referencesByPart(acceptances);
    message.sentAt = std::time(nullptr);
    context.deliveries->add(std::move(message), message.sentAt);
}

size_t loadDeliveryIndex(DeliveryIndex& index, const Spool& spool, const LogSink& log,
                         std::time_t now) {
    size_t added = 0;
    const std::vector<std::string> names = spool.messageNames(kSentFolder);
    // The names were listed before the removal, so the copies still appear in the list and are
    // skipped by their prefix below, as are files still being written.
    removeStrayDeliveryCopies(spool.folderPath(kSentFolder), names);
    for (const std::string& name : names) {
        if (name.compare(0, std::strlen(kNewFilePrefix), kNewFilePrefix) == 0 ||
            name.compare(0, std::strlen(kDeliveryCopyPrefix), kDeliveryCopyPrefix) == 0)
            continue;
        const std::string path = spool.filePath(kSentFolder, name);
        struct stat status;
        // The file's modification time stands for its send time, which the prune in add compares
        // against now; lstat does not follow a symbolic link.
        if (lstat(path.c_str(), &status) != 0) continue;
        std::string text;
        if (readMessageFileText(path.c_str(), text, kLargestSentBytes, log) != ReadResult::kRead)
            continue;
        TrackedMessage message;
        message.references = readReferencesLine(text);
        if (message.references.empty()) continue;
        message.name = name;
        message.recipient = recipientOf(text);
        message.sentAt = status.st_mtime;
        const std::vector<std::string> states = readDeliveryParts(text);
        // The Delivery parts line is used only when it gives one state per part; otherwise parts
        // stay empty and add sets each part to kNone.
        if (states.size() == message.references.size()) {
            for (const std::string& state : states) message.parts.push_back(stateNamed(state));
        }
        const size_t before = index.size();
        index.add(std::move(message), now);
        // Counted by the change in size, so a message pruned at once as older than the window is
        // not counted.
        if (index.size() > before) ++added;
    }
    return added;
}

ReportMatch matchStatusReport(const PollingContext& context, const ReceivedPdu& report) {
    ReportMatch match;
    if (context.deliveries == nullptr) return match;
    TrackedMessage* message = context.deliveries->match(report.number, report.reference,
                                                        std::time(nullptr), &match.part);
    if (message == nullptr) return match;
    match.matched = true;
    match.sentPath = context.spool.filePath(kSentFolder, message->name);
    match.partCount = message->parts.size();
    match.partState = partStateOf(report.status);
    const DeliveryState before = message->state();
    // The states are copied so that the index keeps its own until applyStatusReport.
    match.parts = message->parts;
    DeliveryState& part = match.parts[match.part];
    // A final state stays: a late "still trying" report does not undo it.
    if (part != DeliveryState::kDelivered && part != DeliveryState::kFailed) part = match.partState;
    match.messageState = messageState(match.parts);
    // True only when this report moved the message into a final state. Example: parts {delivered,
    // none} are kPending; a 0x00 report on part 2 makes them {delivered, delivered}, which is
    // kDelivered, so true.
    match.finishedNow = match.messageState != before &&
                        (match.messageState == DeliveryState::kDelivered ||
                         match.messageState == DeliveryState::kFailed);
    match.message = message;
    match.recipient = message->recipient;
    return match;
}

std::string matchedSentLine(const ReportMatch& match) {
    return match.matched ? "Sent: " + match.sentPath + "\n" : "";
}

bool recordDeliveryState(const PollingContext& context, const ReportMatch& match) {
    if (!match.matched) return false;
    // The index keeps no text, so the sent file is read again, then rewritten whole with the
    // message state, the time and each part's state name.
    std::string text;
    if (readMessageFileText(match.sentPath.c_str(), text, kLargestSentBytes, context.log) !=
        ReadResult::kRead) {
        context.log.event("Cannot read " + match.sentPath + " to write its delivery state");
        return false;
    }
    std::vector<std::string> parts;
    for (DeliveryState part : match.parts) parts.push_back(deliveryStateName(part));
    return replaceSentFile(match.sentPath,
                           withDeliveryRecord(text, deliveryStateName(match.messageState),
                                              std::time(nullptr), parts),
                           context.log);
}

void applyStatusReport(const ReportMatch& match) {
    // Nothing happens for an unmatched report.
    if (match.message != nullptr) match.message->parts = match.parts;
}
