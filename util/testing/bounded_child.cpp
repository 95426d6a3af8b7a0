/*
 * Runs a callable in a forked child and polls every 10 ms until the child exits or the deadline
 * passes, then kills and reaps it.
 */
#include "util/testing/bounded_child.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

int runInChildWithin(const std::function<int()>& body, int timeoutMs) {
    pid_t child = fork();
    if (child < 0) return -1;
    // _exit keeps the child from running the parent's atexit handlers, and only the low 8 bits of
    // the result reach the parent.
    if (child == 0) _exit(body());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    int status = 0;
    while (waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
