
/*
 * Carries out the daemon's reads and writes of spool message files and their lock files, and turns
 * each outcome into log events or standard-output reports. Writes and reads open files relative
 * to, or at, their spool path without following links, then check the file type before touching
 * contents. writeMessageFile writes a file directly, while writeLocked wraps the write in the
 * lock-file rule and hands the outcome to reportLockedWrite. Reads check the file's size before
 * reading, and parse the text into a record only on success.
 */
#include "spool/spool_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>

#include "spool/message_file.h"
#include "spool/spool_moves.h"
#include "spool/spool_paths.h"
#include "util/acted_on_characters.h"

namespace {

void report(const char* text, ReportChannel channel, const LogSink& log) {
    // The event log gets each report as one event; standard output gets the bare text, flushed at
    // once, with no line feed added.
    if (channel == ReportChannel::kEventLog) {
        log.event(text);
    } else {
        std::fputs(text, stdout);
        std::fflush(stdout);
    }
}

// What `fd` holds, at most `limit` bytes of it (a file may grow after its
// size was checked).
std::string readUpTo(int fd, size_t limit) {
    std::string text;
    char buffer[4096];
    // Reads stop at end of file, on an error or once `limit` bytes are held; a read interrupted by
    // a signal is retried.
    while (text.size() < limit) {
        // Asking for no more than the bytes still allowed keeps the result at or below `limit`
        // even if the file grew.
        ssize_t count = read(fd, buffer, std::min(sizeof buffer, limit - text.size()));
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) break;
        text.append(buffer, static_cast<size_t>(count));
    }
    return text;
}

std::string formOf(const SmsMessage& record) {
    char text[SmsMessage::kTextFormSize];
    return record.toText(text, sizeof text);
}

}  // namespace

void logLinkLeftAlone(const char* path, const LogSink& log) {
    log.event("Symbolic link left alone: " + visibleInLog(path, LineFeeds::kEscaped));
}

void logIfNotRegular(const char* path, const LogSink& log) {
    struct stat status;
    // A missing path logs nothing, and a symbolic link is excluded here because it has its own
    // message.
    if (lstat(path, &status) == 0 && !S_ISREG(status.st_mode) && !S_ISLNK(status.st_mode)) {
        log.event("Not a regular file, left alone: " + visibleInLog(path, LineFeeds::kEscaped));
    }
}

WriteResult writeMessageFile(const char* path, const SmsMessage& record, WriteMode mode,
                             const LogSink& log) {
    return writeMessageFile(path, formOf(record), mode, log);
}

WriteResult writeMessageFile(const char* path, const std::string& form, WriteMode mode,
                             const LogSink& log) {
    FolderAndName where = splitSpoolPath(path);
    // O_NOFOLLOW on the folder makes a linked folder fail to open, giving kOpenFailed.
    int folderFd =
        open(where.folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (folderFd < 0) return WriteResult::kOpenFailed;
    WriteResult result = writeFileAt(folderFd, where.name.c_str(), form.data(), form.size(), mode);
    // Syncing the folder after a successful write makes the new directory entry durable as well as
    // the file.
    if (result == WriteResult::kWritten) fsync(folderFd);
    close(folderFd);
    if (result == WriteResult::kIsLink) logLinkLeftAlone(path, log);
    if (result == WriteResult::kOpenFailed) logIfNotRegular(path, log);
    return result;
}

void reportLockedWrite(const char* path, const LockedWriteOutcome& outcome, ReportChannel channel,
                       const LogSink& log) {
    // The lock sits beside the message file under its name plus kLockSuffix.
    std::string lockPath = std::string(path) + kLockSuffix;
    if (outcome.lock == LockResult::kIsLink) logLinkLeftAlone(lockPath.c_str(), log);
    if (outcome.lock == LockResult::kNotRegular) logIfNotRegular(lockPath.c_str(), log);
    // Any lock result other than kCreated is reported, even when the message file is then written,
    // as the planted-lock-link test shows.
    if (outcome.lock != LockResult::kCreated) report("Cannot create lock file", channel, log);
    if (outcome.file == WriteResult::kIsLink) logLinkLeftAlone(path, log);
    if (outcome.file == WriteResult::kOpenFailed) logIfNotRegular(path, log);
    // The lock report always comes before the file report, the order the missing-folder test
    // checks.
    if (outcome.file != WriteResult::kWritten) report("Cannot create sms file", channel, log);
    if (outcome.lockRemovalTried && !outcome.lockRemoved) {
        // A failed lock removal goes to stderr through perror on every channel, with errno
        // restored from the outcome.
        errno = outcome.removalError;
        std::perror("Cannot delete lock file");
    }
}

bool writeLocked(const char* path, const SmsMessage& record, ReportChannel channel, WriteMode mode,
                 const LogSink& log) {
    return writeLocked(path, formOf(record), channel, mode, log);
}

bool writeLocked(const char* path, const std::string& form, ReportChannel channel, WriteMode mode,
                 const LogSink& log) {
    LockedWriteOutcome outcome;
    FolderAndName where = splitSpoolPath(path);
    outcome = writeLockedIn(where.folder.c_str(), where.name.c_str(), form.data(), form.size(),
                            mode, LockPolicy::kCreateOrTruncateAndGoOn);
    reportLockedWrite(path, outcome, channel, log);
    return outcome.file == WriteResult::kWritten;
}

ReadResult readMessageFileChecked(const char* path, SmsMessage& record, const LogSink& log,
                                  int* error) {
    std::string text;
    ReadResult result = readMessageFileText(path, text, kMaxMessageFileBytes, log, error);
    if (result == ReadResult::kRead) {
        std::istringstream in(text);
        // The record is parsed only on kRead; on every other result it is left as the caller
        // passed it.
        record.readFrom(in);
    }
    return result;
}

ReadResult readMessageFileText(const char* path, std::string& text, off_t maxBytes,
                               const LogSink& log, int* error) {
    // O_NOFOLLOW makes a final symbolic link fail with ELOOP, and O_NONBLOCK keeps the open of a
    // FIFO from waiting.
    int fd = open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ELOOP) {
            logLinkLeftAlone(path, log);
            return ReadResult::kIsLink;
        }
        // `error` is set only for kCannotOpen; a link gives kIsLink without touching it.
        if (error != nullptr) *error = errno;
        return ReadResult::kCannotOpen;
    }
    struct stat status;
    ReadResult result = ReadResult::kRead;
    // fstat on the open descriptor checks the very file that was opened, not whatever now stands
    // at the path.
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        logIfNotRegular(path, log);
        result = ReadResult::kNotRegular;
    } else if (status.st_size < 0 || status.st_size > maxBytes) {
        result = ReadResult::kTooLarge;
    } else {
        text = readUpTo(fd, static_cast<size_t>(maxBytes));
    }
    close(fd);
    return result;
}

bool readMessageFile(const char* path, SmsMessage& record, const LogSink& log) {
    return readMessageFileChecked(path, record, log) == ReadResult::kRead;
}

bool isMessageEntry(DIR* directory, const char* name) {
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return false;
    struct stat status;
    // Looking the name up relative to the listed folder without following links ignores the
    // working directory and takes no link, even one pointing to a regular file.
    if (fstatat(dirfd(directory), name, &status, AT_SYMLINK_NOFOLLOW) != 0) return false;
    return S_ISREG(status.st_mode);
}

bool canFileIn(const char* folder) {
    struct stat status;
    // stat follows links, so a link to a writable directory also passes; access checks both
    // writing and entering it.
    if (stat(folder, &status) != 0 || !S_ISDIR(status.st_mode)) return false;
    return access(folder, W_OK | X_OK) == 0;
}
