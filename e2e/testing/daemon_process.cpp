/*
 * Runs the daemon binary as a child process and keeps its output in two files. start forks and
 * execs the binary with an edited environment, its stdout and stderr on pipes whose read ends a
 * copier thread drains into daemon.out and daemon.err. signal and waitForExit steer and reap the
 * child, and each path that ends the child joins the copier, so the files are complete before
 * output() or errors() read them. waitFor is the polling helper the tests build on.
 */
#include "e2e/testing/daemon_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "util/testing/temp_dir.h"

extern char** environ;

DaemonProcess::DaemonProcess(const std::string& outputDir)
    : outPath(outputDir + "/daemon.out"), errPath(outputDir + "/daemon.err") {}

namespace {

// Copies both pipes into their files until both are closed by the daemon.
void copyOutput(int outPipe, int errPipe, int outFile, int errFile) {
    // Slot i of `ends` pairs with slot i of `files`, so stdout data always lands in outFile and
    // stderr data in errFile.
    pollfd ends[2] = {{outPipe, POLLIN, 0}, {errPipe, POLLIN, 0}};
    int files[2] = {outFile, errFile};
    int openCount = 2;
    while (openCount > 0) {
        if (poll(ends, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            // A closed pipe keeps fd -1, which poll ignores, so only the still-open pipe is
            // watched after the other reaches end of file.
            if (ends[i].fd < 0 || ends[i].revents == 0) continue;
            char buffer[4096];
            ssize_t count = read(ends[i].fd, buffer, sizeof buffer);
            if (count > 0) {
                ssize_t ignored = write(files[i], buffer, static_cast<size_t>(count));
                (void)ignored;
            } else if (count == 0 || errno != EINTR) {
                close(ends[i].fd);
                ends[i].fd = -1;
                --openCount;
            }
        }
    }
    // The files are closed here, and only once both pipes are done, so output() may show partial
    // text until the copier is joined.
    close(outFile);
    close(errFile);
}

// This process's environment with `added` ("NAME=value") set.
std::vector<std::string> environmentWith(const std::vector<std::string>& added) {
    std::vector<std::string> variables;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        std::string variable = *entry;
        // The name keeps its '=' ("PATH="), so an added "PATHX=..." never replaces PATH.
        std::string name = variable.substr(0, variable.find('=') + 1);
        bool replaced = false;
        for (const std::string& other : added) replaced |= other.compare(0, name.size(), name) == 0;
        if (!replaced) variables.push_back(variable);
    }
    variables.insert(variables.end(), added.begin(), added.end());
    return variables;
}

}  // namespace

DaemonProcess::~DaemonProcess() {
    if (child > 0) {
        // The child is killed and reaped before joining the copier, because the join waits for the
        // pipes to close, which a running daemon would keep open.
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        child = -1;
    }
    finishCopying();
}

void DaemonProcess::finishCopying() {
    if (copier.joinable()) copier.join();
}

bool DaemonProcess::start(const std::string& binary, const std::vector<std::string>& args,
                          const std::string& workDir, long fileSizeLimit) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(binary.c_str()));
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> variables = environmentWith(environment);
    std::vector<char*> envp;
    for (const std::string& variable : variables) envp.push_back(const_cast<char*>(variable.c_str()));
    envp.push_back(nullptr);
    // Joins the copier of a previous run before O_TRUNC reopens the same two files.
    finishCopying();
    int outFile = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    int errFile = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    int out[2], err[2];
    if (outFile < 0 || errFile < 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0)
        return false;
    pid_t pid = fork();
    // The pipe ends carry O_CLOEXEC, but the dup2 copies on 1 and 2 do not, so only stdout and
    // stderr reach the exec'd daemon.
    if (pid == 0) {
        // Only async-signal-safe calls between fork and exec.
        dup2(out[1], STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        int nullInput = open("/dev/null", O_RDONLY);
        if (nullInput >= 0) dup2(nullInput, STDIN_FILENO);
        // Exit status 126 (no such workDir) and 127 (execve failed) reach the test through
        // waitForExit.
        if (!workDir.empty() && chdir(workDir.c_str()) != 0) _exit(126);
        // Set in the child only, so the copier writing daemon.out is never limited. With SIGXFSZ
        // ignored, an ignored disposition survives execve and a write past the limit fails with
        // EFBIG instead of killing the daemon.
        if (fileSizeLimit >= 0) {
            ::signal(SIGXFSZ, SIG_IGN);
            struct rlimit limit = {static_cast<rlim_t>(fileSizeLimit),
                                   static_cast<rlim_t>(fileSizeLimit)};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    // The parent must drop its write ends, or the copier would never see end of file.
    close(out[1]);
    close(err[1]);
    if (pid < 0) {
        close(out[0]);
        close(err[0]);
        close(outFile);
        close(errFile);
        return false;
    }
    child = pid;
    copier = std::thread(copyOutput, out[0], err[0], outFile, errFile);
    return true;
}

void DaemonProcess::setEnvironment(const std::string& name, const std::string& value) {
    environment.push_back(name + "=" + value);
}

bool DaemonProcess::signal(int signalNumber) { return child > 0 && kill(child, signalNumber) == 0; }

int DaemonProcess::waitForExit(int timeoutMs) {
    if (child <= 0) return -1;
    int status = 0;
    bool ended = waitFor(
        [&] {
            pid_t done = waitpid(child, &status, WNOHANG);
            // An error other than EINTR (for example, no such child) also ends the wait.
            return done == child || (done < 0 && errno != EINTR);
        },
        timeoutMs);
    if (!ended) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        child = -1;
        finishCopying();
        return -1;
    }
    child = -1;
    finishCopying();
    // A death by signal gives -1, the same as a time-out.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string DaemonProcess::output() const { return readFileText(outPath); }
std::string DaemonProcess::errors() const { return readFileText(errPath); }

bool waitFor(const std::function<bool()>& condition, int timeoutMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // The condition is checked before the deadline, so it runs at least once even with a
        // timeoutMs of 0.
        if (condition()) return true;
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

const char* shippedDaemon() { return TALVO_SMSD_PATH; }
