#include "spool/received_parts.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

#include "spool/incoming_log.h"
#include "spool/spool_files.h"
#include "spool/spool_moves.h"
#include "spool/spool_paths.h"
#include "spool/locked_write.h"

namespace {

constexpr const char* kJoinedSuffix = ".joined";

std::string hexOf(const std::string& text) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string hex;
    for (unsigned char c : text) {
        hex += kDigits[c >> 4];
        hex += kDigits[c & 0x0F];
    }
    return hex;
}

bool isDigits(const std::string& text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

// When the file at `path` was last written, or -1.
std::time_t writtenAt(const std::string& path) {
    struct stat status;
    if (lstat(path.c_str(), &status) != 0) return -1;
    return status.st_mtime;
}

// The first line of the small file at `path` when it is whole (ended by a
// line feed), or "".
std::string firstLine(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return "";
    char buffer[512];
    ssize_t count = read(fd, buffer, sizeof buffer);
    close(fd);
    if (count <= 0) return "";
    std::string text(buffer, static_cast<size_t>(count));
    size_t end = text.find('\n');
    return end == std::string::npos ? "" : text.substr(0, end);
}

// The inbox name that the marker at `path` gives for the message `key`, or
// "" when there is no marker or it is not whole.
std::string markedName(const std::string& path, const std::string& key) {
    std::string name = firstLine(path);
    return name.compare(0, key.size() + 1, key + "-") == 0 ? name : "";
}

// The part count at the end of a key ("...-3" gives 3), or 0.
int partCountOf(const std::string& key) {
    size_t dash = key.rfind('-');
    if (dash == std::string::npos || !isDigits(key.substr(dash + 1)) || key.size() - dash > 4) {
        return 0;
    }
    return std::stoi(key.substr(dash + 1));
}

std::string missingMark(int number, int count) {
    return "[part " + std::to_string(number) + " of " + std::to_string(count) + " missing]";
}

}  // namespace

// The parts of one message found in the folder.
struct ReceivedParts::Message {
    std::string key;
    int count = 0;
    std::map<int, std::string> partNames;  // by part number
    std::time_t firstTaken = -1;
};

ReceivedParts::ReceivedParts(const Spool& spool, const LogSink& log, int partTimeoutS)
    : spool(spool), log(log), partTimeoutS(partTimeoutS) {}

std::string ReceivedParts::keyOf(const std::string& sender, int reference, int count) {
    bool plain = !sender.empty() && sender.find_first_not_of("+0123456789") == std::string::npos;
    return (plain ? "n" + sender : "x" + hexOf(sender)) + "-" + std::to_string(reference) + "-" +
           std::to_string(count);
}

std::string ReceivedParts::partsPath(const std::string& name) const {
    return spool.filePath(kPartsFolder, name);
}

ReceivedParts::Kept ReceivedParts::keep(const UnicodeMessage& part, const ConcatInfo& concat) {
    const std::string key = keyOf(part.fields.sender, concat.reference, concat.count);
    const std::string name = key + "." + std::to_string(concat.number);
    const std::string path = partsPath(name);
    const std::string hidden = partsPath(kNewFilePrefix + name);
    const std::string marker = partsPath(key + kJoinedSuffix);
    if (path.empty() || hidden.empty() || marker.empty()) return Kept::kFailed;

    const std::string from = std::string(" from ") + part.fields.sender;
    const std::string which =
        "part " + std::to_string(concat.number) + " of " + std::to_string(concat.count);
    if (spoolEntryExists(path.c_str()) || spoolEntryExists(marker.c_str())) {
        log.event(("Incoming " + which + from + " came again: dropped").c_str());
        return Kept::kDuplicate;
    }
    if (writeMessageFile(hidden.c_str(), unicodeFileText(part), WriteMode::kReplace, log) !=
        WriteResult::kWritten) {
        log.event(("Cannot keep incoming " + which + from + ": it stays on the SIM").c_str());
        return Kept::kFailed;
    }
    if (!renameNoReplace(hidden, path)) {
        bool taken = errno == EEXIST;
        unlinkDurably(hidden);
        if (taken) {
            log.event(("Incoming " + which + from + " came again: dropped").c_str());
            return Kept::kDuplicate;
        }
        log.event(("Cannot keep incoming " + which + from + ": it stays on the SIM").c_str());
        return Kept::kFailed;
    }
    log.event(("Incoming " + which + from + " kept until its message is complete (" + path +
                ")")
                   .c_str());
    return Kept::kKept;
}

void ReceivedParts::fileReady(std::time_t now, const FiledHook& filed) {
    std::map<std::string, Message> messages;
    std::vector<std::string> markers;
    for (const std::string& name : spool.messageNames(kPartsFolder)) {
        if (name.compare(0, std::strlen(kNewFilePrefix), kNewFilePrefix) == 0) {
            // A part a crash left half-written; its slot was kept, so it is
            // read again.
            std::time_t written = writtenAt(partsPath(name));
            if (written >= 0 && now - written >= partTimeoutS) unlinkDurably(partsPath(name));
            continue;
        }
        size_t dot = name.rfind('.');
        if (dot == std::string::npos || dot == 0) continue;
        const std::string key = name.substr(0, dot);
        const std::string suffix = name.substr(dot);
        if (suffix == kJoinedSuffix) {
            markers.push_back(key);
            continue;
        }
        const int count = partCountOf(key);
        if (!isDigits(suffix.substr(1)) || suffix.size() > 4 || count == 0) continue;
        const int number = std::stoi(suffix.substr(1));
        if (number < 1 || number > count) continue;
        Message& message = messages[key];
        message.key = key;
        message.count = count;
        message.partNames[number] = name;
        std::time_t taken = writtenAt(partsPath(name));
        if (message.firstTaken < 0 || (taken >= 0 && taken < message.firstTaken)) {
            message.firstTaken = taken;
        }
    }
    for (const auto& entry : messages) {
        const Message& message = entry.second;
        if (removeFiledParts(message)) continue;
        bool complete = static_cast<int>(message.partNames.size()) == message.count;
        bool timedOut = message.firstTaken >= 0 && now - message.firstTaken >= partTimeoutS;
        if (complete || timedOut) fileJoined(message, filed);
    }
    for (const std::string& key : markers) {
        const std::string marker = partsPath(key + kJoinedSuffix);
        std::time_t filed = writtenAt(marker);
        if (messages.count(key) == 0 && filed >= 0 && now - filed >= partTimeoutS) {
            unlinkDurably(marker);
        }
    }
}

bool ReceivedParts::removeFiledParts(const Message& message) {
    const std::string filedAs = markedName(partsPath(message.key + kJoinedSuffix), message.key);
    if (filedAs.empty()) return false;
    const std::string inboxPath = spool.filePath(kInboxFolder, filedAs);
    if (spoolEntryExists((inboxPath + kLockSuffix).c_str())) return false;
    for (const auto& part : message.partNames) unlinkDurably(partsPath(part.second));
    return true;
}

bool ReceivedParts::fileJoined(const Message& message, const FiledHook& filed) {
    UnicodeMessage joined;
    std::string missing;
    bool first = true;
    for (int number = 1; number <= message.count; ++number) {
        auto found = message.partNames.find(number);
        std::string text;
        if (found == message.partNames.end() ||
            readMessageFileText(partsPath(found->second).c_str(), text,
                                kMaxUnicodeMessageFileBytes, log) != ReadResult::kRead) {
            missing += (missing.empty() ? "" : ", ") + std::to_string(number);
            joined.text += missingMark(number, message.count);
            continue;
        }
        UnicodeMessage part = readUnicodeMessage(text);
        if (first) {
            joined.fields = part.fields;
            joined.fields.userDataHeader = 1;
            first = false;
        }
        joined.text += part.text;
    }
    if (first) return false;  // no part could be read

    const std::string inboxName = message.key + "-" + std::to_string(message.firstTaken);
    const std::string inboxPath = spool.filePath(kInboxFolder, inboxName);
    const std::string marker = partsPath(message.key + kJoinedSuffix);
    if (!missing.empty()) {
        log.event((std::string("Incomplete message from ") + joined.fields.sender +
                    ": missing parts " + missing)
                       .c_str());
    }
    bool written = false;
    if (!writeJoined(inboxPath, marker, inboxName, unicodeFileText(joined), written)) return false;
    if (written && filed) filed(inboxPath, joined.fields.sender);
    for (const auto& part : message.partNames) unlinkDurably(partsPath(part.second));
    return true;
}

bool ReceivedParts::writeJoined(const std::string& inboxPath, const std::string& markerPath,
                                const std::string& inboxName, const std::string& form,
                                bool& written) {
    const std::string lockPath = inboxPath + kLockSuffix;
    if (!spoolEntryExists(lockPath.c_str()) &&
        (spoolEntryExists(inboxPath.c_str()) || firstLine(markerPath) == inboxName)) {
        return true;  // filed before a restart; only the parts are left
    }
    int lock = open(lockPath.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, kLockFileMode);
    if (lock < 0) {
        log.event("Cannot create lock file");
        return false;
    }
    close(lock);
    syncFolderOf(lockPath);
    if (writeMessageFile(markerPath.c_str(), inboxName + "\n", WriteMode::kReplace, log) !=
        WriteResult::kWritten) {
        unlinkDurably(lockPath);
        log.event("Cannot create sms file");
        return false;
    }
    if (writeMessageFile(inboxPath.c_str(), form, WriteMode::kReplace, log) !=
        WriteResult::kWritten) {
        // Not filed: the marker goes before the lock, so that it never
        // stands for a file that is not there.
        unlinkDurably(markerPath);
        unlinkDurably(lockPath);
        log.event("Cannot create sms file");
        return false;
    }
    logIncomingFile(log, "Incoming message (", inboxPath.c_str(), form);
    if (!unlinkDurably(lockPath)) std::perror("Cannot delete lock file");
    written = true;
    return true;
}
