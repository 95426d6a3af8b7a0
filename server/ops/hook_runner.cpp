/*
 * Runs configured commands for message events on a supervising thread. messageFiled and
 * reportFiled queue a job under the mutex, refusing it once stopping or when the queue is full,
 * and wake the thread through an eventfd. The thread starts jobs up to the parallel limit and
 * polls the eventfd and the children's pidfds, or looks every 50 ms for children without one. It
 * then reaps ended children, logging each end, and sends SIGTERM and then SIGKILL to a process
 * group past its deadline. stop() drops the waiting jobs with a log line for each and joins once
 * the running children have ended.
 */
#include "server/ops/hook_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "server/stop_request.h"

// The daemon's own environment, copied into each hook minus the withheld entries.
extern char** environ;

namespace {

// Without pidfds a child's end is noticed by looking this often.
constexpr int kLookMs = 50;

// Variables a hook never inherits: the service manager's notification
// socket belongs to the daemon alone, and the event's own are set anew.
bool isWithheld(const char* variable) {
    // Names are matched as prefixes that include the '=', so "TALVO_EVENTS=1" is inherited while
    // "TALVO_EVENT=x" is withheld.
    for (const char* name : {"NOTIFY_SOCKET=", "WATCHDOG_USEC=", "WATCHDOG_PID=", "TALVO_EVENT=",
                             "TALVO_FILE=", "TALVO_NUMBER=", "TALVO_SENT_FILE=",
                             "TALVO_DELIVERY="}) {
        if (std::strncmp(variable, name, std::strlen(name)) == 0) return true;
    }
    return false;
}

// The event's variables are appended after the inherited ones; since stale copies were withheld,
// each of these names appears only once.
std::vector<std::string> hookEnvironment(const char* event, const std::string& path,
                                         const std::string& number) {
    std::vector<std::string> variables;
    for (char** variable = environ; *variable != nullptr; ++variable) {
        if (!isWithheld(*variable)) variables.emplace_back(*variable);
    }
    variables.push_back(std::string("TALVO_EVENT=") + event);
    variables.push_back("TALVO_FILE=" + path);
    variables.push_back("TALVO_NUMBER=" + number);
    return variables;
}

// The pointers point into the strings' own buffers, so `texts` must outlive the result and must
// not be resized. The nullptr ending is the terminator that exec-style calls require.
std::vector<char*> pointersTo(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& text : texts) pointers.push_back(&text[0]);
    pointers.push_back(nullptr);
    return pointers;
}

// Spawns `argv` in a process group of its own, with default signal
// handling, nothing blocked, standard input from /dev/null and none of the
// daemon's other descriptors. 0 and the pid, or the error number.
int spawnHook(std::vector<char*>& argv, std::vector<char*>& envp, pid_t* pid) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
    // Where this action is absent, only descriptors opened close-on-exec, such as the eventfd,
    // stay out of the hook.
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
#endif
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    // SIGKILL and SIGSTOP are removed because their disposition cannot be set. Every other signal,
    // including one the daemon ignores, is set back to its default in the child.
    sigdelset(&all, SIGKILL);
    sigdelset(&all, SIGSTOP);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    // A process group id of 0 makes the child the leader of a new group whose id is its pid, and
    // kill(-pid) relies on that later.
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(
        &attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
    // A command with no slash is searched on PATH as a shell would do it; one with a slash is
    // taken as a path.
    const bool searchPath = std::strchr(argv[0], '/') == nullptr;
    int error = searchPath
                    ? posix_spawnp(pid, argv[0], &actions, &attributes, argv.data(), envp.data())
                    : posix_spawn(pid, argv[0], &actions, &attributes, argv.data(), envp.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return error;
}

int openPidfd(pid_t pid) {
#ifdef SYS_pidfd_open
    // This returns -1 when the call fails, and the child is then found by the periodic look
    // instead.
    return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    return -1;
#endif
}

std::string secondsText(std::chrono::milliseconds duration) {
    char text[32];
    // For example, 60000 ms gives "60 s" and 2500 ms gives "2.5 s".
    std::snprintf(text, sizeof text, "%g s", static_cast<double>(duration.count()) / 1000.0);
    return text;
}

std::string endText(int status, bool timedOut, std::chrono::milliseconds timeout) {
    // A timeout is reported before the status, because after SIGTERM the status would only show
    // the signal.
    if (timedOut) return "timed out after " + secondsText(timeout);
    if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
    return "status " + std::to_string(status);
}

}  // namespace

// Limits are clamped, so parallel 0 becomes 1 and a queue of 0 becomes 1. With no command at all,
// no eventfd or thread is made, and stop() has nothing to join.
HookRunner::HookRunner(Commands commands, Limits limits, const EventLog& log)
    : commands(std::move(commands)),
      limits{std::max(1, limits.parallel), limits.timeout, limits.killGrace,
             std::max<size_t>(1, limits.queued)},
      log(log) {
    bool anyHook =
        std::any_of(this->commands.begin(), this->commands.end(),
                    [](const std::vector<std::string>& words) { return !words.empty(); });
    if (!anyHook) return;
    wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    thread = threadWithoutStopSignals([this] { supervise(); });
}

HookRunner::~HookRunner() {
    // The thread is joined before the eventfd is closed, so it never polls a closed descriptor.
    stop();
    if (wakeFd >= 0) close(wakeFd);
}

void HookRunner::messageFiled(MessageEvent event, const char* path, const char* number) {
    // An event without a command is dropped silently, which keeps logJob's words[0] always
    // present.
    if (commands[static_cast<int>(event)].empty()) return;
    queueJob(Job{event, path, number, {}});
}

void HookRunner::reportFiled(const char* path, const char* number, const char* sentPath,
                             const char* delivery) {
    if (commands[static_cast<int>(MessageEvent::kReport)].empty()) return;
    queueJob(Job{MessageEvent::kReport, path, number,
                 {std::string("TALVO_SENT_FILE=") + sentPath,
                  std::string("TALVO_DELIVERY=") + delivery}});
}

void HookRunner::queueJob(Job job) {
    // The refusal is logged after the mutex is released; `job` was not moved on that path, so it
    // is still whole.
    std::string refusal;
    {
        std::lock_guard<std::mutex> hold(mutex);
        if (stopping) {
            refusal = "not run: the daemon stopped";
        } else if (queue.size() >= limits.queued) {
            refusal = "not run: " + std::to_string(limits.queued) + " hooks are waiting already";
        } else {
            queue.push_back(std::move(job));
        }
    }
    if (!refusal.empty()) {
        logJob(job, refusal);
        return;
    }
    wake();
}

void HookRunner::stop() {
    {
        std::lock_guard<std::mutex> hold(mutex);
        stopping = true;
    }
    wake();
    if (thread.joinable()) thread.join();
}

void HookRunner::wake() {
    if (wakeFd < 0) return;
    uint64_t one = 1;
    ssize_t ignored = write(wakeFd, &one, sizeof one);
    (void)ignored;
}

void HookRunner::supervise() {
    std::unique_lock<std::mutex> hold(mutex);
    for (;;) {
        // The mutex is released while spawning so that queueJob is not blocked. `running` is
        // touched only by this thread.
        while (!stopping && static_cast<int>(running.size()) < limits.parallel && !queue.empty()) {
            Job job = std::move(queue.front());
            queue.pop_front();
            hold.unlock();
            start(job);
            hold.lock();
        }
        if (stopping) {
            // On stop, waiting jobs are logged and dropped, but running children are still reaped
            // and still held to their deadlines. The loop returns only once none are left.
            for (const Job& job : queue) logJob(job, "not run: the daemon stopped");
            queue.clear();
            if (running.empty()) return;
        }
        hold.unlock();
        // With no child running and no stop, the poll waits on the eventfd alone, without a
        // timeout.
        waitForChange();
        reapEnded();
        enforceDeadlines();
        hold.lock();
    }
}

void HookRunner::start(const Job& job) {
    std::vector<std::string> words = commands[static_cast<int>(job.event)];
    words.push_back(job.path);
    std::vector<std::string> variables =
        hookEnvironment(messageEventName(job.event), job.path, job.number);
    variables.insert(variables.end(), job.extraVariables.begin(), job.extraVariables.end());
    std::vector<char*> argv = pointersTo(words);
    std::vector<char*> envp = pointersTo(variables);
    pid_t pid = -1;
    int error = spawnHook(argv, envp, &pid);
    if (error != 0) {
        logJob(job, std::string("cannot be started: ") + std::strerror(error));
        return;
    }
    running.push_back(Child{job, pid, openPidfd(pid), Clock::now() + limits.timeout, false, false});
}

// The timeout is the smallest of 50 ms (when some child has no pidfd) and each unkilled child's
// time left. For example, 30 s left on one child without a pidfd and 5 ms on another gives 5 ms.
// Rounding up keeps the poll from ending just short of a deadline and spinning.
void HookRunner::waitForChange() {
    std::vector<pollfd> watched;
    watched.push_back({wakeFd, POLLIN, 0});
    int timeoutMs = -1;
    const Clock::time_point now = Clock::now();
    for (const Child& child : running) {
        if (child.pidfd >= 0) {
            watched.push_back({child.pidfd, POLLIN, 0});
        } else {
            timeoutMs = timeoutMs < 0 ? kLookMs : std::min(timeoutMs, kLookMs);
        }
        if (child.killed) continue;  // nothing more to do but wait for its end
        auto left = std::chrono::ceil<std::chrono::milliseconds>(child.deadline - now).count();
        int leftMs = static_cast<int>(std::max<decltype(left)>(0, left));
        timeoutMs = timeoutMs < 0 ? leftMs : std::min(timeoutMs, leftMs);
    }
    // One read resets the eventfd counter, so several wakes collapse into a single pass.
    if (poll(watched.data(), watched.size(), timeoutMs) > 0 && (watched[0].revents & POLLIN)) {
        uint64_t count;
        ssize_t ignored = read(wakeFd, &count, sizeof count);
        (void)ignored;
    }
}

void HookRunner::reapEnded() {
    for (auto child = running.begin(); child != running.end();) {
        int status = 0;
        pid_t done = waitpid(child->pid, &status, WNOHANG);
        // WNOHANG returns 0 while the child still runs, and EINTR leaves it for the next pass.
        if (done == 0 || (done < 0 && errno == EINTR)) {
            ++child;
            continue;
        }
        if (done == child->pid)
            logJob(child->job, "ended: " + endText(status, child->timedOut, limits.timeout));
        if (child->pidfd >= 0) close(child->pidfd);
        child = running.erase(child);
    }
}

void HookRunner::enforceDeadlines() {
    const Clock::time_point now = Clock::now();
    for (Child& child : running) {
        // The first deadline sends SIGTERM to the whole group and grants killGrace more time. The
        // second sends SIGKILL and marks the child killed, which takes it out of later deadline
        // checks and poll timeouts.
        if (child.killed || now < child.deadline) continue;
        // The child is not reaped yet, so its process group still exists
        // and cannot be another's.
        if (!child.timedOut) {
            child.timedOut = true;
            kill(-child.pid, SIGTERM);
            child.deadline = now + limits.killGrace;
        } else {
            child.killed = true;
            kill(-child.pid, SIGKILL);
        }
    }
}

void HookRunner::logJob(const Job& job, const std::string& outcome) const {
    const std::vector<std::string>& words = commands[static_cast<int>(job.event)];
    // words[0] names the program; every job reaching here came from an event whose command is not
    // empty.
    std::string text = std::string("Hook ") + messageEventName(job.event) + " (" + words[0] + ", " +
                       job.path + ") " + outcome;
    log.event(text.c_str());
}
