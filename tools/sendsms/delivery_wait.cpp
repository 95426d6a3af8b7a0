/*
 * Decides where each queued message stands by looking in the spool's sent and deleted folders,
 * then polls until every message is settled or the time runs out. queuedMessageState is the single
 * lookup. waitForDelivery calls it each round for every name still waiting and keeps a settled
 * state, so a message once delivered or failed is not looked at again. Time comes only through the
 * WaitClock, so a test can drive the loop without real sleeps.
 */
#include "tools/sendsms/delivery_wait.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "spool/delivery_record.h"

namespace sendsms {

namespace {

// The poll interval; the last sleep is cut to the time left, so one more look falls exactly at the
// deadline.
constexpr int kLookEveryMs = 500;
// More than a sent file with its added lines can be.
constexpr size_t kLargestRead = 128 * 1024;

// lstat, so a symbolic link or a directory with the message's name counts as absent rather than
// being read.
bool isRegularFile(const std::string& path) {
    struct stat status;
    return lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// The file's text, never following a link nor blocking on a FIFO; "" when
// it cannot be read.
std::string readSmallFile(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return "";
    std::string text;
    char buffer[4096];
    ssize_t n;
    // The size test comes before each read, so up to one buffer past kLargestRead may be taken;
    // end of file or a read error ends the loop with what was gathered.
    while (text.size() < kLargestRead && (n = read(fd, buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<size_t>(n));
    close(fd);
    return text;
}

}  // namespace

const char* waitStateName(WaitState state) {
    switch (state) {
        case WaitState::kWaiting:
            return "pending";
        case WaitState::kDelivered:
            return "delivered";
        case WaitState::kFailed:
            return "failed";
    }
    // Reached only for a value outside the three enumerators.
    return "pending";
}

WaitState queuedMessageState(const std::string& foldersDir, const std::string& name) {
    const std::string sent = foldersDir + "/sent/" + name;
    if (isRegularFile(sent)) {
        // sent is checked before deleted, so a name found in both is judged by its delivery line.
        const std::string state = readDeliveryState(readSmallFile(sent));
        if (state == "delivered") return WaitState::kDelivered;
        if (state == "failed") return WaitState::kFailed;
        return WaitState::kWaiting;
    }
    if (isRegularFile(foldersDir + "/deleted/" + name)) return WaitState::kFailed;
    return WaitState::kWaiting;
}

WaitClock realWaitClock() {
    return {[] {
                return static_cast<long long>(
                    std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count());
            },
            [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }};
}

int waitForDelivery(const std::string& foldersDir, const std::vector<std::string>& names,
                    int seconds, const WaitClock& clock,
                    const std::function<void(const std::string& line)>& print) {
    // Example: seconds 2 at nowMs 0 gives end 2000; the product is taken in long long so a large
    // seconds cannot overflow int.
    const long long end = clock.nowMs() + static_cast<long long>(seconds) * 1000;
    std::vector<WaitState> states(names.size(), WaitState::kWaiting);
    for (;;) {
        bool waiting = false;
        for (size_t i = 0; i < names.size(); ++i) {
            // Only names still waiting are looked up again; a settled state is final for this
            // call.
            if (states[i] == WaitState::kWaiting) states[i] = queuedMessageState(foldersDir, names[i]);
            waiting = waiting || states[i] == WaitState::kWaiting;
        }
        const long long left = end - clock.nowMs();
        // Tested after the look, so even seconds 0 makes one full round of lookups before giving
        // up.
        if (!waiting || left <= 0) break;
        clock.sleepMs(static_cast<int>(left < kLookEveryMs ? left : kLookEveryMs));
    }
    int status = kAllDelivered;
    for (size_t i = 0; i < names.size(); ++i) {
        print(names[i] + " " + waitStateName(states[i]));
        // kOneFailed beats everything, while kTimeUp replaces only kAllDelivered, so a failure
        // wins whether it is listed before or after a waiting name.
        if (states[i] == WaitState::kFailed) status = kOneFailed;
        if (states[i] == WaitState::kWaiting && status == kAllDelivered) status = kTimeUp;
    }
    return status;
}

}  // namespace sendsms
