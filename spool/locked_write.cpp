/*
 * Implements the spool's lock-file write. createLock opens NAME.lock under the chosen policy and
 * classifies whatever stands there. writeFileAt writes, syncs and closes NAME, or removes it again
 * on failure. writeLockedAt runs lock, write, lock removal and folder sync in that order. Every
 * open is relative to a folder descriptor; O_NOFOLLOW makes a link give ELOOP, and O_NONBLOCK
 * keeps a FIFO or device at a name from stalling the writer.
 */
#include "spool/locked_write.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "spool/spool_layout.h"
#include "util/write_all.h"

namespace {

bool isRegularFile(int fd) {
    struct stat status;
    return fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
}

// True only for something that exists and is neither a regular file nor a link, such as a FIFO,
// folder or device.
bool isOtherThanFileOrLink(int folderFd, const char* name) {
    struct stat status;
    return fstatat(folderFd, name, &status, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(status.st_mode) &&
           !S_ISLNK(status.st_mode);
}

// The descriptor is closed straight away because only the name's existence matters. error receives
// the failing errno, or EINVAL when the opened node was not a regular file.
LockResult createLock(int folderFd, const char* lockName, LockPolicy policy, int& error) {
    int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    flags |= policy == LockPolicy::kMustCreate ? O_EXCL : O_TRUNC;
    int fd = openat(folderFd, lockName, flags, kLockFileMode);
    if (fd >= 0) {
        const bool regular = isRegularFile(fd);
        if (regular) giveOwnFileMode(fd, kLockFileMode);
        close(fd);
        if (regular) return LockResult::kCreated;
        error = EINVAL;
        return LockResult::kNotRegular;
    }
    error = errno;
    // O_NOFOLLOW makes a link at the name fail with ELOOP under either policy.
    if (errno == ELOOP) return LockResult::kIsLink;
    // A FIFO without a reader (ENXIO), a folder (EISDIR), a device: not a
    // lock file, and never waited on.
    if (isOtherThanFileOrLink(folderFd, lockName)) return LockResult::kNotRegular;
    // This comes after the type check, so an EEXIST caused by a folder or FIFO has already been
    // reported as kNotRegular.
    if (errno == EEXIST) {
        // O_EXCL also refuses a link standing at the name; tell the two apart.
        struct stat status;
        if (fstatat(folderFd, lockName, &status, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISLNK(status.st_mode)) {
            return LockResult::kIsLink;
        }
        return LockResult::kTaken;
    }
    return LockResult::kFailed;
}

// Whose lock it is decides whether this writer may remove it.
bool mayRemoveLock(LockResult lock, LockPolicy policy) {
    if (lock == LockResult::kIsLink || lock == LockResult::kNotRegular) return false;
    // Under kCreateOrTruncateAndGoOn even a kTaken or kFailed lock gets an unlinkat; under
    // kMustCreate only this writer's own new lock is removed.
    if (policy == LockPolicy::kMustCreate) return lock == LockResult::kCreated;
    return true;
}

}  // namespace

bool giveOwnFileMode(int fd, mode_t mode) {
    struct stat status;
    if (fstat(fd, &status) != 0) return false;
    // A file owned by someone else, such as one truncated under kReplace, keeps its mode, and this
    // still counts as success.
    if (status.st_uid != geteuid()) return true;
    return fchmod(fd, mode) == 0;
}

WriteResult writeFileAt(int folderFd, const char* name, const char* text, size_t length,
                        WriteMode mode) {
    int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    flags |= mode == WriteMode::kNewFile ? O_EXCL : O_TRUNC;
    int fd = openat(folderFd, name, flags, kMessageFileMode);
    if (fd < 0) return errno == ELOOP ? WriteResult::kIsLink : WriteResult::kOpenFailed;
    if (!isRegularFile(fd)) {
        close(fd);
        errno = EINVAL;
        return WriteResult::kOpenFailed;
    }
    bool written =
        giveOwnFileMode(fd, kMessageFileMode) && writeAll(fd, text, length) && fsync(fd) == 0;
    int error = errno;
    // A failing close turns a good write into a failure; after an earlier failure, its errno does
    // not replace the first one.
    if (close(fd) != 0 && written) {
        written = false;
        error = errno;
    }
    if (written) return WriteResult::kWritten;
    // The partial or unsynced file is removed so readers never see it; errno is restored
    // afterwards because unlinkat may change it.
    unlinkat(folderFd, name, 0);
    errno = error;
    return WriteResult::kWriteFailed;
}

LockedWriteOutcome writeLockedAt(int folderFd, const char* name, const char* text, size_t length,
                                 WriteMode mode, LockPolicy policy) {
    LockedWriteOutcome outcome;
    const std::string lockName = std::string(name) + kLockSuffix;
    outcome.lock = createLock(folderFd, lockName.c_str(), policy, outcome.error);

    // The daemon's policy writes even when the lock is taken, is a link, or is not a regular file;
    // a client writes only under a lock it created itself.
    bool mayWrite =
        outcome.lock == LockResult::kCreated || policy == LockPolicy::kCreateOrTruncateAndGoOn;
    if (mayWrite) {
        outcome.file = writeFileAt(folderFd, name, text, length, mode);
        // A lock failure's errno, if any, stays the reported one.
        if (outcome.file != WriteResult::kWritten && outcome.error == 0) outcome.error = errno;
    }

    // Removal comes after the write, so readers find NAME complete before its lock disappears;
    // kIsLink and kNotRegular leave the lock's name untouched.
    if (mayRemoveLock(outcome.lock, policy)) {
        outcome.lockRemovalTried = true;
        outcome.lockRemoved = unlinkat(folderFd, lockName.c_str(), 0) == 0;
        if (!outcome.lockRemoved) outcome.removalError = errno;
    }
    if (outcome.file == WriteResult::kWritten)
        fsync(folderFd);  // keeps the new entry across a crash
    return outcome;
}

LockedWriteOutcome writeLockedIn(const char* folder, const char* name, const char* text,
                                 size_t length, WriteMode mode, LockPolicy policy) {
    // O_NOFOLLOW refuses a link standing in place of the folder itself.
    int folderFd = open(folder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (folderFd < 0) {
        LockedWriteOutcome outcome;
        outcome.lock = LockResult::kFailed;
        outcome.file = WriteResult::kOpenFailed;
        outcome.error = errno;
        if (policy == LockPolicy::kCreateOrTruncateAndGoOn) {
            // The removal is part of the rule whatever came before; it fails
            // for the same reason.
            outcome.lockRemovalTried = true;
            outcome.removalError = errno;
        }
        return outcome;
    }
    LockedWriteOutcome outcome = writeLockedAt(folderFd, name, text, length, mode, policy);
    close(folderFd);
    return outcome;
}
