// The lock-file rule, written once for every program that puts message files
// into the spool: NAME.lock is created before NAME is opened, NAME is
// written, synced and closed, then NAME.lock is removed and the folder is
// synced. Readers treat NAME as incomplete while NAME.lock exists.
//
// Files are opened relative to a folder handle and never through a symbolic
// link; a message file counts as written only when every write, the fsync
// and the close succeeded, and a partly written file is removed again.
//
// Two programs follow the rule with one difference, chosen by LockPolicy:
// the daemon creates the lock the way creat(2) does and goes on writing when
// it cannot (it reports that and always removes the lock afterwards), while
// a client creates the lock exclusively and writes nothing without it.
#ifndef TALVO_SPOOL_LOCKED_WRITE_H_
#define TALVO_SPOOL_LOCKED_WRITE_H_

#include <sys/types.h>

#include <cstddef>

// Modes of new spool files, given exactly whatever the process umask:
// readable by the group, writable by their owner alone.
constexpr mode_t kLockFileMode = 0640;
constexpr mode_t kMessageFileMode = 0640;

// Gives the file open as `fd` the mode `mode` when this process owns it
// (a file it just created); a file of another owner is left as it is.
// False when the mode could not be set.
bool giveOwnFileMode(int fd, mode_t mode);

// Whether a write may replace an existing file.
enum class WriteMode { kNewFile, kReplace };

// What became of one file write.
enum class WriteResult {
    kWritten,
    kIsLink,       // the path is a symbolic link, left alone
    kOpenFailed,   // missing folder, no permission, taken name (kNewFile), not a regular file
    kWriteFailed,  // a write, the fsync or the close failed; the file was removed again
    kNotTried,     // the lock could not be had (LockPolicy::kMustCreate)
};

enum class LockPolicy {
    kCreateOrTruncateAndGoOn,  // creat(2): an existing lock is taken over; no lock, still write
    kMustCreate,  // O_EXCL: an existing lock means the name is taken; no lock, no write
};

// kNotRegular: a FIFO, device or folder stands at the lock's name; it is
// left alone.
enum class LockResult { kCreated, kTaken, kIsLink, kNotRegular, kFailed };

struct LockedWriteOutcome {
    LockResult lock = LockResult::kFailed;
    WriteResult file = WriteResult::kNotTried;
    bool lockRemovalTried = false;
    bool lockRemoved = false;
    int error = 0;         // errno of the first failure, lock or file
    int removalError = 0;  // errno of a failed lock removal
};

// Writes `length` bytes of `text` as the file `name` in the folder open as
// `folderFd`, synced to disk, with O_EXCL (kNewFile) or O_TRUNC (kReplace).
// The open never blocks: a FIFO, device or folder at the name gives
// kOpenFailed. On failure errno tells why.
WriteResult writeFileAt(int folderFd, const char* name, const char* text, size_t length,
                        WriteMode mode);

// The whole rule: lock, write, unlock, sync the folder. The lock is removed
// only when it was created or taken over, never when it is a link or, under
// kMustCreate, someone else's.
LockedWriteOutcome writeLockedAt(int folderFd, const char* name, const char* text, size_t length,
                                 WriteMode mode, LockPolicy policy);

// The same for a folder given by its path; a folder that cannot be opened
// gives kFailed for the lock and kOpenFailed for the file, with its errno.
LockedWriteOutcome writeLockedIn(const char* folder, const char* name, const char* text,
                                 size_t length, WriteMode mode, LockPolicy policy);

#endif  // TALVO_SPOOL_LOCKED_WRITE_H_
