// talvo-sendsms --wait: after queueing, waits until the daemon's delivery
// tracking has finally reported every message queued, or the time is up.
//
// A queued message NAME is found by its name in the spool's folders:
//   - folders/sent/NAME with a "Delivery: delivered" line: delivered;
//     "Delivery: failed": failed; no such line, or "pending": still waiting;
//   - folders/deleted/NAME: given up without being sent: failed;
//   - in the outbox, in hand, in waiting (to be tried again), or nowhere yet
//     (being filed): still waiting.
// A message filed under a variant name (NAME-2, when NAME was taken in
// sent) is not followed: it waits until the time is up.
//
// Polls every half second (a stat and a small read per message), never
// more often.
#ifndef TALVO_TOOLS_SENDSMS_DELIVERY_WAIT_H_
#define TALVO_TOOLS_SENDSMS_DELIVERY_WAIT_H_

#include <functional>
#include <string>
#include <vector>

namespace sendsms {

enum class WaitState { kWaiting, kDelivered, kFailed };

// "pending", "delivered", "failed".
const char* waitStateName(WaitState state);

// Where message `name` stands in the spool folders at `foldersDir`.
WaitState queuedMessageState(const std::string& foldersDir, const std::string& name);

// Exit statuses of --wait.
constexpr int kAllDelivered = 0;
constexpr int kOneFailed = 1;
constexpr int kTimeUp = 3;

struct WaitClock {
    std::function<long long()> nowMs;        // a steady clock
    std::function<void(int ms)> sleepMs;
};
WaitClock realWaitClock();

// Waits until every one of `names` is delivered or failed, or `seconds`
// are up, looking every 500 ms; then prints one line per name, "NAME
// STATE", on `print`. Returns kOneFailed when one failed, else kTimeUp
// when one is still waiting, else kAllDelivered.
int waitForDelivery(const std::string& foldersDir, const std::vector<std::string>& names,
                    int seconds, const WaitClock& clock,
                    const std::function<void(const std::string& line)>& print);

}  // namespace sendsms

#endif  // TALVO_TOOLS_SENDSMS_DELIVERY_WAIT_H_
