/*
 * Carries the stop request from a signal to the polling loop. installStopHandler routes SIGINT,
 * SIGTERM and SIGQUIT to onStopSignal, which only calls write and stores the atomic flag.
 * threadWithoutStopSignals starts workers with those signals blocked, so the handler runs on a
 * thread started otherwise.
 */
#include "server/stop_request.h"

#include <pthread.h>
#include <unistd.h>

#include <csignal>

std::atomic<int> stopFlag{0};

bool isStopRequested() { return stopFlag.load() != 0; }

void onStopSignal(int) {
    static const char kText[] = "Stoping talvo sms...\n";
    ssize_t ignored = write(STDOUT_FILENO, kText, sizeof kText - 1);
    (void)ignored;
    stopFlag.store(1);
}

void installStopHandler() {
    struct sigaction action = {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART resumes system calls the signal interrupts instead of failing them with EINTR.
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGQUIT, &action, nullptr);
}

StopSignalsBlocked::StopSignalsBlocked() {
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGQUIT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, &previous);
}

StopSignalsBlocked::~StopSignalsBlocked() { pthread_sigmask(SIG_SETMASK, &previous, nullptr); }

std::thread threadWithoutStopSignals(std::function<void()> body) {
    StopSignalsBlocked blocked;
    // blocked is destroyed only after the thread exists, so the new thread inherits the blocked
    // mask and the caller's mask is restored on return.
    return std::thread(std::move(body));
}
