// The stop request: the one flag that the stop handler (SIGINT, SIGTERM,
// SIGQUIT) sets and the polling loop reads. It is process-wide because a
// signal handler can reach nothing else; it is lock-free, so the handler may
// set it whichever thread it interrupts.
#ifndef TALVO_SERVER_STOP_REQUEST_H_
#define TALVO_SERVER_STOP_REQUEST_H_

#include <signal.h>

#include <atomic>
#include <functional>
#include <thread>

extern std::atomic<int> stopFlag;
static_assert(std::atomic<int>::is_always_lock_free, "the stop handler needs a lock-free flag");

bool isStopRequested();
// The stop handler: prints "Stoping talvo sms...\n" and sets the flag.
void onStopSignal(int signalNumber);
// Installs onStopSignal for SIGINT, SIGTERM and SIGQUIT.
void installStopHandler();
// Blocks SIGINT, SIGTERM and SIGQUIT on the calling thread for its
// lifetime, so that threads started meanwhile inherit the block.
class StopSignalsBlocked {
  public:
    StopSignalsBlocked();
    ~StopSignalsBlocked();
    StopSignalsBlocked(const StopSignalsBlocked&) = delete;
    StopSignalsBlocked& operator=(const StopSignalsBlocked&) = delete;

  private:
    sigset_t previous;
};

// Runs `body` on a new thread that has the stop signals blocked, so that
// the stop handler always interrupts the polling loop's thread.
std::thread threadWithoutStopSignals(std::function<void()> body);

#endif  // TALVO_SERVER_STOP_REQUEST_H_
