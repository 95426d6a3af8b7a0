#include "tools/sendsms/outbox_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace sendsms {

namespace {

constexpr mode_t kLockMode = 0660;
constexpr mode_t kFileMode = 0664;

std::string systemError(const std::string& what, int error) {
    return what + ": " + std::strerror(error);
}

int writeAll(int fd, const std::string& data) {
    size_t done = 0;
    while (done < data.size()) {
        ssize_t n = write(fd, data.data() + done, data.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        done += static_cast<size_t>(n);
    }
    return 0;
}

// Creates `name` in the folder open as `dirFd`, writes `data` into it and
// flushes it to disk. On failure the file is removed again and errno tells
// why.
int writeNewFile(int dirFd, const std::string& name, const std::string& data) {
    int fd = openat(dirFd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                    kFileMode);
    if (fd < 0) return -1;
    int failed = writeAll(fd, data) != 0 || fsync(fd) != 0;
    int savedErrno = errno;
    if (close(fd) != 0 && !failed) {
        failed = 1;
        savedErrno = errno;
    }
    if (failed) {
        unlinkat(dirFd, name.c_str(), 0);
        errno = savedErrno;
        return -1;
    }
    return 0;
}

}  // namespace

std::string outboxFileText(const std::string& number, const std::string& text) {
    return "\n" + number + "\n" + text + "\n";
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
    if (access(outboxDir.c_str(), W_OK | X_OK) != 0) {
        why = systemError("outbox " + outboxDir + " is not writable", errno);
        return -1;
    }
    return 0;
}

int queueMessage(const std::string& outboxDir, const std::string& fileText,
                 const NameSource& drawName, std::string& name, std::string& why) {
    int dirFd = open(outboxDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) {
        why = systemError("outbox " + outboxDir, errno);
        return -1;
    }
    int result = -1;
    why = "every file name drawn was taken";
    for (int draw = 0; draw < kMaxNameDraws; ++draw) {
        char drawn[kNameLength + 1];
        if (drawName(drawn) != 0) {
            why = "cannot read the system's random source";
            break;
        }
        std::string lock = std::string(drawn) + ".lock";
        int lockFd = openat(dirFd, lock.c_str(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kLockMode);
        if (lockFd < 0) {
            if (errno == EEXIST) continue;
            why = systemError("cannot create " + outboxDir + "/" + lock, errno);
            break;
        }
        close(lockFd);
        if (writeNewFile(dirFd, drawn, fileText) != 0) {
            int error = errno;
            unlinkat(dirFd, lock.c_str(), 0);
            if (error == EEXIST) continue;
            why = systemError("cannot write " + outboxDir + "/" + drawn, error);
            break;
        }
        if (unlinkat(dirFd, lock.c_str(), 0) != 0) {
            // A lock left standing would hold the message back for ever.
            why = systemError("cannot remove " + outboxDir + "/" + lock, errno);
            unlinkat(dirFd, drawn, 0);
            break;
        }
        fsync(dirFd);  // best effort: keeps the new entry across a crash
        name = drawn;
        result = 0;
        break;
    }
    close(dirFd);
    return result;
}

}  // namespace sendsms
