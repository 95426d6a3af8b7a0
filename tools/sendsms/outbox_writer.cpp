/*
 * Puts message files into the outbox under freshly drawn names, each under a lock file named after
 * it while it is written. The lock is removed only once the file is complete. queueMessage hands a
 * single file to writeNewFile and turns its outcome into a reason. queueMessages does the steps by
 * hand for several files: it writes them all, syncs the folder, and only then removes the locks.
 * On failure the files and locks already made are removed, so no message is left behind a standing
 * lock. checkOutbox and unicodeOutboxFile are checks made before any of this.
 */
#include "tools/sendsms/outbox_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "spool/locked_write.h"
#include "spool/new_file.h"
#include "spool/outbox_file_text.h"
#include "spool/spool_layout.h"
#include "spool/unicode_message_file.h"

namespace sendsms {

namespace {

std::string systemError(const std::string& what, int error) {
    return what + ": " + std::strerror(error);
}

// The reason for a write that the lock-file rule could not complete, or ""
// when the file is in place.
std::string whyNotQueued(const std::string& outboxDir, const char* name,
                         const LockedWriteOutcome& write) {
    const std::string path = outboxDir + "/" + name;
    // Tested in the order the steps run (lock, file, lock removal), so the first step that failed
    // gives the reason, with the errno it left.
    if (write.lock != LockResult::kCreated) {
        return systemError("cannot create " + path + kLockSuffix, write.error);
    }
    if (write.file != WriteResult::kWritten)
        return systemError("cannot write " + path, write.error);
    if (!write.lockRemoved) {
        return systemError("cannot remove " + path + kLockSuffix, write.removalError);
    }
    return "";
}

}  // namespace

int unicodeOutboxFile(const std::string& number, const std::string& text, std::string& fileText,
                      std::string& why) {
    fileText = outboxFileText(MessageCharset::kUtf8, "", number, text);
    // The size counts the whole file text, not just the message; fileText is emptied on refusal so
    // no partial text can be used.
    if (fileText.size() > static_cast<size_t>(kMaxUnicodeMessageFileBytes)) {
        why = "the text makes a message file of " + std::to_string(fileText.size()) +
              " bytes; the daemon reads at most " + std::to_string(kMaxUnicodeMessageFileBytes);
        fileText.clear();
        return -1;
    }
    return 0;
}

int checkOutbox(const std::string& outboxDir, std::string& why) {
    struct stat info;
    if (stat(outboxDir.c_str(), &info) != 0) {
        why = systemError("outbox " + outboxDir, errno);
        return -1;
    }
    if (!S_ISDIR(info.st_mode)) {
        why = "outbox " + outboxDir + " is not a directory";
        return -1;
    }
    // Creating entries in the directory needs both write and search permission; access tests these
    // with the real user and group ids.
    if (access(outboxDir.c_str(), W_OK | X_OK) != 0) {
        why = systemError("outbox " + outboxDir + " is not writable", errno);
        return -1;
    }
    return 0;
}

int queueMessage(const std::string& outboxDir, const std::string& fileText,
                 const NameSource& drawName, std::string& name, std::string& why) {
    // Names are drawn and files are made relative to this descriptor, so every step works in the
    // same directory.
    int folderFd = open(outboxDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0) {
        why = systemError("outbox " + outboxDir, errno);
        return -1;
    }
    char drawn[kSpoolNameSize];
    NewFileOutcome outcome = writeNewFile(folderFd, drawName, fileText.data(), fileText.size(),
                                          LockPolicy::kMustCreate, drawn);
    int result = -1;
    if (outcome.draw == NameDraw::kSourceFailed) {
        why = "cannot read the system's random source";
    } else if (outcome.draw == NameDraw::kAllTaken) {
        why = "every file name drawn was taken";
    } else {
        why = whyNotQueued(outboxDir, drawn, outcome.write);
        // Only when the file was written but its lock could not be removed: the message file is
        // taken away, and the call fails.
        if (!why.empty() && outcome.write.file == WriteResult::kWritten) {
            // A lock left standing would hold the message back for ever.
            unlinkat(folderFd, drawn, 0);
        }
        if (why.empty()) {
            name = drawn;
            result = 0;
        }
    }
    close(folderFd);
    return result;
}

namespace {

// A name claimed by its lock, and whether its message file is written.
struct Claim {
    std::string name;
    bool written = false;
};

std::string lockName(const std::string& name) { return name + kLockSuffix; }

// Claims a free name with an exclusive lock and writes `text` under it.
// 0 and the claim appended to `claims`; -1 and a reason otherwise (a claim
// already appended stays there, for the caller to undo).
int claimAndWrite(int folderFd, const std::string& outboxDir, const std::string& text,
                  const NameSource& drawName, std::vector<Claim>& claims, std::string& why) {
    // Each round draws a name that is free at that moment; kMaxNameDraws bounds the tries in
    // total, including those lost to another writer.
    for (int draw = 0; draw < kMaxNameDraws; ++draw) {
        char drawn[kSpoolNameSize];
        const NameDraw result = drawFreeName(folderFd, drawName, drawn);
        if (result == NameDraw::kSourceFailed) {
            why = "cannot read the system's random source";
            return -1;
        }
        if (result == NameDraw::kAllTaken) break;
        const std::string lock = lockName(drawn);
        int lockFd = openat(folderFd, lock.c_str(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                            kLockFileMode);
        if (lockFd < 0 && errno == EEXIST) continue;  // another writer took it meanwhile
        if (lockFd < 0) {
            why = systemError("cannot create " + outboxDir + "/" + lock, errno);
            return -1;
        }
        giveOwnFileMode(lockFd, kLockFileMode);
        close(lockFd);
        // Recorded before the write, so a failed write still leaves the lock in claims for
        // undoClaims to remove.
        claims.push_back({drawn, false});
        const WriteResult write =
            writeFileAt(folderFd, drawn, text.data(), text.size(), WriteMode::kNewFile);
        if (write == WriteResult::kWritten) {
            claims.back().written = true;
            return 0;
        }
        // errno is saved at once, before unlinkat below can change it.
        const int error = errno;
        // The message name itself appeared meanwhile: this lock is dropped and another name is
        // drawn, with the try still counted toward kMaxNameDraws.
        if (write == WriteResult::kOpenFailed && error == EEXIST) {
            unlinkat(folderFd, lock.c_str(), 0);
            claims.pop_back();
            continue;
        }
        why = systemError("cannot write " + outboxDir + "/" + drawn, error);
        return -1;
    }
    why = "every file name drawn was taken";
    return -1;
}

// Each written file goes before its lock, so no unlocked partial message is left at any moment;
// the fsync then makes the removals durable.
void undoClaims(int folderFd, const std::vector<Claim>& claims) {
    for (const Claim& claim : claims) {
        if (claim.written) unlinkat(folderFd, claim.name.c_str(), 0);
        unlinkat(folderFd, lockName(claim.name).c_str(), 0);
    }
    fsync(folderFd);
}

}  // namespace

int queueMessages(const std::string& outboxDir, const std::vector<std::string>& fileTexts,
                  const NameSource& drawName, std::vector<std::string>& names, std::string& why) {
    names.clear();
    int folderFd = open(outboxDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0) {
        why = systemError("outbox " + outboxDir, errno);
        return -1;
    }
    std::vector<Claim> claims;
    for (const std::string& text : fileTexts) {
        // On the first failure every claim so far, including a half-made one, is undone, so none
        // of the messages stays queued.
        if (claimAndWrite(folderFd, outboxDir, text, drawName, claims, why) != 0) {
            undoClaims(folderFd, claims);
            close(folderFd);
            return -1;
        }
    }
    // Every message file is on disk before the first lock goes.
    if (fsync(folderFd) != 0) {
        why = systemError("cannot sync " + outboxDir, errno);
        undoClaims(folderFd, claims);
        close(folderFd);
        return -1;
    }
    // Locks are removed one by one, and only the first removal error is kept as the reason.
    std::string stuck;
    for (const Claim& claim : claims) {
        if (unlinkat(folderFd, lockName(claim.name).c_str(), 0) == 0) {
            names.push_back(claim.name);
            continue;
        }
        if (stuck.empty()) {
            stuck = systemError("cannot remove " + outboxDir + "/" + lockName(claim.name), errno);
        }
        unlinkat(folderFd, claim.name.c_str(), 0);  // a lock left standing would hold it for ever
    }
    fsync(folderFd);
    close(folderFd);
    // Example: three claims where the second lock cannot be removed give names holding the first
    // and third, and a why ending "; queued only: N1 N3".
    if (stuck.empty()) return 0;
    why = stuck + "; queued only:";
    for (const std::string& name : names) why += " " + name;
    return -1;
}

}  // namespace sendsms
