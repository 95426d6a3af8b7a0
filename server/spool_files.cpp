/*
 * Reads and writes spooled message files, refusing symbolic links and anything other than regular
 * files. writeLocked creates a .lock file beside the target, calls writeMessageFile, then removes
 * the lock unless it was a link, so readers can skip a file that is still being written.
 * writeMessageFile leaves either a complete, synced file or none. readMessageFile parses a file
 * into an SmsMessage through FdInputBuffer. isMessageEntry and canFileIn screen directory entries
 * and destinations, and each refused link is logged through logLinkLeftAlone.
 */
#include "server/spool_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <istream>

#include "server/fd_input_buffer.h"
#include "server/spool_paths.h"

namespace {

// kEventLog sends the text to the event log at level 2; otherwise it goes to stdout and is flushed
// at once.
void report(const char* text, ReportChannel channel, const EventLog& log) {
    if (channel == ReportChannel::kEventLog) {
        log.log(2, text);
    } else {
        std::fputs(text, stdout);
        std::fflush(stdout);
    }
}

// Writes all of `text`, going on after short writes and interrupted calls.
bool writeAll(int fd, const char* text, size_t length) {
    while (length > 0) {
        // write may take fewer bytes than asked, so the pointer and the remaining length move on
        // by what was written.
        ssize_t written = write(fd, text, length);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        text += written;
        length -= static_cast<size_t>(written);
    }
    return true;
}

bool isRegularFile(int fd) {
    struct stat status;
    return fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
}

}  // namespace

void logLinkLeftAlone(const char* path, const EventLog& log) {
    char text[kSpoolPathSize + 64];
    std::snprintf(text, sizeof text, "Symbolic link left alone: %s", path);
    log.log(2, text);
}

WriteResult writeMessageFile(const char* path, const SmsMessage& record, WriteMode mode,
                             const EventLog& log) {
    // O_NOFOLLOW makes a link at `path` fail with ELOOP, and O_NONBLOCK keeps the open from
    // waiting on a FIFO.
    int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    // kNewFile adds O_EXCL, so an existing file with the drawn name makes the open fail instead of
    // being overwritten; the other mode truncates.
    flags |= mode == WriteMode::kNewFile ? O_EXCL : O_TRUNC;
    int fd = open(path, flags, 0666);
    if (fd < 0) {
        if (errno != ELOOP) return WriteResult::kOpenFailed;
        logLinkLeftAlone(path, log);
        return WriteResult::kIsLink;
    }
    if (!isRegularFile(fd)) {
        close(fd);
        return WriteResult::kOpenFailed;
    }
    char text[SmsMessage::kTextFormSize];
    record.toText(text, sizeof text);
    bool written = writeAll(fd, text, std::strlen(text)) && fsync(fd) == 0;
    if (close(fd) != 0) written = false;
    if (written) return WriteResult::kWritten;
    // A file whose write, fsync or close failed is unlinked, so no partial file stays behind.
    unlink(path);
    return WriteResult::kWriteFailed;
}

bool writeLocked(const char* path, const SmsMessage& record, ReportChannel channel, WriteMode mode,
                 const EventLog& log) {
    char lockPath[kSpoolPathSize];
    // A lock path that does not fit is reported exactly as if both steps had failed.
    if (!joinPath(lockPath, sizeof lockPath, path, kLockSuffix)) {
        report("Cannot create lock file", channel, log);
        report("Cannot create sms file", channel, log);
        return false;
    }

    bool lockIsLink = false;
    // A failed lock is only reported; the message file is still written.
    int lock =
        open(lockPath, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0660);
    if (lock >= 0) {
        close(lock);
    } else {
        if (errno == ELOOP) {
            lockIsLink = true;
            logLinkLeftAlone(lockPath, log);
        }
        report("Cannot create lock file", channel, log);
    }

    bool written = writeMessageFile(path, record, mode, log) == WriteResult::kWritten;
    if (!written) report("Cannot create sms file", channel, log);

    // Unlinking a lock that was never created fails, and perror reports it on stderr.
    if (!lockIsLink && unlink(lockPath) != 0) std::perror("Cannot delete lock file");
    return written;
}

bool readMessageFile(const char* path, SmsMessage& record, const EventLog& log) {
    int fd = open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ELOOP) logLinkLeftAlone(path, log);
        return false;
    }
    if (!isRegularFile(fd)) {
        close(fd);
        return false;
    }
    {
        // The block destroys the buffer while the descriptor is still open, before close runs.
        FdInputBuffer buffer(fd);
        std::istream in(&buffer);
        record.readFrom(in);
    }
    close(fd);
    return true;
}

bool isMessageEntry(DIR* directory, const char* name) {
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return false;
    struct stat status;
    // AT_SYMLINK_NOFOLLOW makes a link count as itself, so links, FIFOs and directories are all
    // rejected.
    if (fstatat(dirfd(directory), name, &status, AT_SYMLINK_NOFOLLOW) != 0) return false;
    return S_ISREG(status.st_mode);
}

bool canFileIn(const char* folder, const char* name, const EventLog& log) {
    struct stat status;
    // The folder must be an existing directory that the process can write in and search.
    if (stat(folder, &status) != 0 || !S_ISDIR(status.st_mode)) return false;
    if (access(folder, W_OK | X_OK) != 0) return false;
    char target[kSpoolPathSize];
    if (!joinPath(target, sizeof target, folder, "/", name)) return false;
    // A missing target is accepted; any other lstat error refuses. An existing regular file is
    // accepted, and anything else is refused.
    if (lstat(target, &status) != 0) return errno == ENOENT;
    if (S_ISLNK(status.st_mode)) {
        logLinkLeftAlone(target, log);
        return false;
    }
    return S_ISREG(status.st_mode);
}
