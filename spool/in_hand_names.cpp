/*
 * Builds and parses the in-hand tail "I@N", splitting it at the first '@'.
 */
#include "spool/in_hand_names.h"

#include <sys/stat.h>

#include "spool/instance_lock.h"

namespace {

constexpr char kInstanceEnd = '@';

}  // namespace

std::string inHandTail(const std::string& instance, const std::string& message) {
    if (instance.empty()) return message;
    return instance + kInstanceEnd + message;
}

InHandOwner ownerOfTail(const std::string& spoolDir, const std::string& tail) {
    const size_t end = tail.find(kInstanceEnd);
    // A tail without '@', or with '@' first or last, is a bare message name: "@MSG" and "ttyUSB0@"
    // stay whole.
    if (end == std::string::npos || end == 0 || end + 1 == tail.size()) return {"", tail};
    const std::string instance = tail.substr(0, end);
    // instanceNameFor leaves a valid name as it is.
    if (instanceNameFor(instance) != instance) return {"", tail};
    struct stat status;
    const std::string lockFile = spoolDir + "/instance." + instance + ".pid";
    // Only the lock file's existence counts here, not whether a daemon holds it; lstat also counts
    // a link at that name.
    if (lstat(lockFile.c_str(), &status) != 0) return {"", tail};
    return {instance, tail.substr(end + 1)};
}
