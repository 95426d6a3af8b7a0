#include "phone/port_lock.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "util/read_all.h"
#include "util/write_all.h"

namespace {

// Tries to take the lock; errno tells why not.
bool createLock(const std::string& path) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    char text[16];
    int length = std::snprintf(text, sizeof text, "%10d\n", static_cast<int>(getpid()));
    bool written = writeAll(fd, text, static_cast<size_t>(length));
    if (close(fd) != 0) written = false;
    if (!written) {
        unlink(path.c_str());
        errno = EIO;
    }
    return written;
}

// The process id a lock file holds in its text form, or 0 when it holds none.
pid_t lockOwner(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return 0;
    // The number and its blanks take eleven characters: a larger file
    // someone planted is not read further.
    char text[32];
    ssize_t length = read(fd, text, sizeof text - 1);
    close(fd);
    if (length <= 0) return 0;
    text[length] = '\0';
    char* end = nullptr;
    long pid = std::strtol(text, &end, 10);
    if (end == text || pid <= 0 || pid > 0x3FFFFFFF) return 0;
    return static_cast<pid_t>(pid);
}

bool isRunning(pid_t pid) { return kill(pid, 0) == 0 || errno == EPERM; }

bool isYoung(const std::string& path, int openingSeconds) {
    struct stat status;
    return lstat(path.c_str(), &status) == 0 && time(nullptr) - status.st_mtime < openingSeconds;
}

// False only when the open files of `pid` can be read and `device` is not
// among them: a lock file a stranger planted with the number of some
// running process is not taken for the port's owner, and neither is the
// lock of a holder whose line is closed (its modem went away: the device's
// name may come back as another modem, which its own daemon must be able to
// take). When they cannot be read (the process is another user's), the
// lock is believed.
bool mayHoldDevice(pid_t pid, const std::string& device) {
    std::string folder = "/proc/" + std::to_string(pid) + "/fd";
    DIR* fds = opendir(folder.c_str());
    if (fds == nullptr) return true;
    bool deviceOpen = false;
    while (struct dirent* entry = readdir(fds)) {
        if (entry->d_name[0] == '.') continue;
        char target[4096];
        std::string link = folder + "/" + entry->d_name;
        ssize_t length = readlink(link.c_str(), target, sizeof target - 1);
        if (length <= 0) continue;
        if (device == std::string(target, static_cast<size_t>(length))) {
            deviceOpen = true;
            break;
        }
    }
    closedir(fds);
    return deviceOpen;
}

std::string resolved(const std::string& path) {
    char* real = realpath(path.c_str(), nullptr);
    std::string result = real != nullptr ? real : path;
    std::free(real);
    return result;
}

std::string commandOf(pid_t pid) {
    std::string path = "/proc/" + std::to_string(pid) + "/comm";
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return "";
    std::string name = readAll(fd);
    close(fd);
    while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) name.pop_back();
    return name;
}

}  // namespace

std::string lockFileNameFor(const std::string& devicePath) {
    std::string device = resolved(devicePath);
    const std::string dev = "/dev/";
    std::string name = device.compare(0, dev.size(), dev) == 0 ? device.substr(dev.size()) : device;
    while (!name.empty() && name.front() == '/') name.erase(0, 1);
    for (char& c : name) {
        if (c == '/') c = '_';
    }
    return "LCK.." + name;
}

PortLock::Result PortLock::acquire(const std::string& folder, const std::string& devicePath) {
    release();
    holderPid = 0;
    holderCommand.clear();
    lockPath = folder + "/" + lockFileNameFor(devicePath);
    const std::string device = resolved(devicePath);
    // A few rounds: another after a lock left by a process that is gone was
    // removed, or after the lock changed hands while its holder was awaited.
    for (int round = 0; round < 4; ++round) {
        if (createLock(lockPath)) {
            held = true;
            // Kept open while held.
            openLock = open(lockPath.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
            return Result::kLocked;
        }
        if (errno != EEXIST) return Result::kNotLockable;
        pid_t owner = lockOwner(lockPath);
        if (owner == getpid()) {
            // Another holder in this process has it (the daemon holds its
            // device's lock for its whole life); that holder removes it.
            held = false;
            return Result::kLocked;
        }
        if (owner != 0 && isRunning(owner)) {
            // A program takes the lock before it opens the port: while the
            // lock is young its holder is given the time to open it.
            // The wait is bounded from its start: a lock file touched again
            // and again stays young, and must not hold the caller for ever.
            bool open = mayHoldDevice(owner, device);
            const time_t waitEnd = time(nullptr) + openingSeconds;
            while (!open && isYoung(lockPath, openingSeconds) && time(nullptr) < waitEnd &&
                   isRunning(owner) && lockOwner(lockPath) == owner) {
                usleep(100 * 1000);
                open = mayHoldDevice(owner, device);
            }
            if (open && isRunning(owner)) {
                holderPid = owner;
                holderCommand = commandOf(owner);
                return Result::kHeld;
            }
            // Someone else's lock now: decided again in the next round.
            if (lockOwner(lockPath) != owner) continue;
        }
        unlink(lockPath.c_str());
    }
    return Result::kNotLockable;
}

void PortLock::release() {
    if (openLock >= 0) close(openLock);
    openLock = -1;
    if (!held) return;
    if (lockOwner(lockPath) == getpid()) unlink(lockPath.c_str());
    held = false;
}
