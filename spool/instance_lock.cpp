/*
 * Holds one instance of a shared spool through an flock on SPOOL/instance.NAME.pid, and reads
 * those files back without locking them. acquire and acquireWithoutRecord both go through
 * lockFile, which drops any lock the object already holds before it takes a new one. The lock
 * lasts as long as the descriptor stays open in fd. pidIn and recordedSettingsFile parse the two
 * recorded lines: pidIn serves lockFile and otherInstanceRuns, and recordedSettingsFile serves
 * recordedSettingsFiles.
 */
#include "spool/instance_lock.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <dirent.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "util/write_all.h"

namespace {

bool isNameCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           c == '.' || c == '-' || c == '_';
}

// The process id the lock file holds, or 0.
pid_t pidIn(int fd) {
    // Reads at most 31 bytes from offset 0 whatever the descriptor's position is. strtol stops at
    // the line feed after the digits.
    char text[32];
    ssize_t length = pread(fd, text, sizeof text - 1, 0);
    if (length <= 0) return 0;
    text[length] = '\0';
    char* end = nullptr;
    long pid = std::strtol(text, &end, 10);
    // Text that starts with no digits, or a number that is not positive or is above this bound,
    // counts as no holder (0).
    if (end == text || pid <= 0 || pid > 0x3FFFFFFF) return 0;
    return static_cast<pid_t>(pid);
}

}  // namespace

// Each character is mapped on its own. For example, "/dev/ttyUSB0" becomes "_dev_ttyUSB0", "."
// becomes "_." and "" becomes "_".
std::string instanceNameFor(const std::string& deviceName) {
    std::string name = deviceName;
    for (char& c : name) {
        if (!isNameCharacter(c)) c = '_';
    }
    // "." and ".." would name no file of their own.
    if (name.empty() || name.find_first_not_of('.') == std::string::npos) name = "_" + name;
    return name;
}

InstanceLock::Result InstanceLock::acquire(const std::string& spoolDir, const std::string& name,
                                           const std::string& settingsFile) {
    const Result result = lockFile(spoolDir, name);
    if (result != Result::kLocked) return result;
    // The number only tells who holds the lock; the lock itself is the
    // flock, kept when the number cannot be written (a full disk).
    const std::string text = std::to_string(getpid()) + "\n" + settingsFile + "\n";
    // Truncating first keeps a longer earlier record from leaving its tail behind. If truncation
    // fails, nothing is written and the lock is still held.
    if (ftruncate(fd, 0) == 0) writeAll(fd, text.data(), text.size());
    return result;
}

InstanceLock::Result InstanceLock::acquireWithoutRecord(const std::string& spoolDir,
                                                        const std::string& name) {
    return lockFile(spoolDir, name);
}

InstanceLock::Result InstanceLock::lockFile(const std::string& spoolDir, const std::string& name) {
    // One object holds at most one lock, so any earlier descriptor is closed and holder and error
    // are reset before the new attempt.
    release();
    holderPid = 0;
    lastError = 0;
    lockPath = spoolDir + "/instance." + name + ".pid";
    // O_NOFOLLOW refuses a link at the name, and O_NONBLOCK keeps the open of a FIFO from waiting.
    // A missing file is created with mode 0644.
    int opened = open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    if (opened < 0) {
        lastError = errno;
        return Result::kFailed;
    }
    struct stat status;
    if (fstat(opened, &status) != 0 || !S_ISREG(status.st_mode)) {
        lastError = S_ISDIR(status.st_mode) ? EISDIR : EINVAL;
        close(opened);
        return Result::kFailed;
    }
    // LOCK_NB returns at once when another descriptor holds the lock. In that case the holder's
    // pid is read from the file and this descriptor is closed, so nothing is kept.
    if (flock(opened, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        if (error == EWOULDBLOCK) {
            holderPid = pidIn(opened);
            close(opened);
            return Result::kHeld;
        }
        lastError = error;
        close(opened);
        return Result::kFailed;
    }
    // The descriptor stays open in fd, because closing it would drop the flock.
    fd = opened;
    return Result::kLocked;
}

void InstanceLock::release() {
    // Calling it again, or before any lock was taken, does nothing, since fd is then -1.
    if (fd < 0) return;
    close(fd);
    fd = -1;
}

namespace {

constexpr const char* kInstancePrefix = "instance.";
constexpr const char* kInstanceSuffix = ".pid";

bool isInstanceFileName(const std::string& name) {
    const size_t prefix = std::strlen(kInstancePrefix);
    // The size test demands a non-empty instance part, so "instance..pid" (13 characters, no more
    // than 9 + 4) is not an instance file.
    const size_t suffix = std::strlen(kInstanceSuffix);
    return name.size() > prefix + suffix && name.compare(0, prefix, kInstancePrefix) == 0 &&
           name.compare(name.size() - suffix, suffix, kInstanceSuffix) == 0;
}

// The second line of the instance file at `path`, or "".
std::string recordedSettingsFile(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return "";
    struct stat status;
    std::string text;
    if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
        char buffer[4096];
        // Only the first 4096 bytes count, so a settings path that ends past them has no second
        // line feed and yields "".
        ssize_t length = pread(fd, buffer, sizeof buffer, 0);
        if (length > 0) text.assign(buffer, static_cast<size_t>(length));
    }
    close(fd);
    const size_t first = text.find('\n');
    if (first == std::string::npos) return "";
    const size_t second = text.find('\n', first + 1);
    if (second == std::string::npos) return "";
    return text.substr(first + 1, second - first - 1);
}

}  // namespace

std::vector<std::string> recordedSettingsFiles(const std::string& spoolDir) {
    std::vector<std::string> names;
    if (DIR* folder = opendir(spoolDir.c_str())) {
        while (struct dirent* entry = readdir(folder)) {
            if (isInstanceFileName(entry->d_name)) names.push_back(entry->d_name);
        }
        closedir(folder);
    }
    // readdir gives no set order, so sorting gives the "order of their names" and makes the cap
    // keep the first 64 names in that order.
    std::sort(names.begin(), names.end());
    if (names.size() > static_cast<size_t>(kMostInstanceFiles)) names.resize(kMostInstanceFiles);
    std::vector<std::string> files;
    for (const std::string& name : names) {
        const std::string file = recordedSettingsFile(spoolDir + "/" + name);
        // Empty or relative recorded paths are dropped, and a settings file shared by several
        // instances is listed once.
        if (file.empty() || file[0] != '/') continue;
        if (std::find(files.begin(), files.end(), file) == files.end()) files.push_back(file);
    }
    return files;
}

bool otherInstanceRuns(const std::string& spoolDir, const std::string& own) {
    std::vector<std::string> others;
    if (DIR* folder = opendir(spoolDir.c_str())) {
        const size_t prefix = std::strlen(kInstancePrefix);
        const size_t suffix = std::strlen(kInstanceSuffix);
        while (struct dirent* entry = readdir(folder)) {
            const std::string name = entry->d_name;
            if (!isInstanceFileName(name)) continue;
            const std::string instance = name.substr(prefix, name.size() - prefix - suffix);
            // Lock names no device gives (those of recoveries) are no instance.
            if (instance != own && instanceNameFor(instance) == instance) others.push_back(name);
            if (others.size() >= static_cast<size_t>(kMostInstanceFiles)) break;
        }
        closedir(folder);
    }
    for (const std::string& name : others) {
        const int fd = open((spoolDir + "/" + name).c_str(),
                            O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat status;
        // The pid is read only from a regular file. Anything else counts as no process.
        const pid_t pid = fstat(fd, &status) == 0 && S_ISREG(status.st_mode) ? pidIn(fd) : 0;
        close(fd);
        // Signal 0 only checks that the process exists. EPERM means the process exists but belongs
        // to another user, so it still counts as running. This daemon's own pid never counts.
        if (pid > 0 && pid != getpid() && (kill(pid, 0) == 0 || errno == EPERM)) return true;
    }
    return false;
}
