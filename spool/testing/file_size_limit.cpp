/*
 * Runs a test body in a forked child under RLIMIT_FSIZE and turns the child's exit status into the
 * result.
 */
#include "spool/testing/file_size_limit.h"

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>

bool runWithFileSizeLimit(rlim_t limit, const std::function<bool()>& body) {
    // Flushed before fork, so buffered output is not written twice, once by each process.
    std::fflush(stdout);
    std::fflush(stderr);
    pid_t child = fork();
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit rl = {limit, limit};
        setrlimit(RLIMIT_FSIZE, &rl);
        bool result = body();
        std::fflush(stdout);
        _exit(result ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // A child killed by a signal counts as failure.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
