// HookRunner: runs the operator's event hooks, a program per message event
// (see loop_events.h), without holding up the polling loop.
//
// An event queues its hook and returns at once. The runner's own thread
// starts the queued hooks in order, at most `parallel` at a time, each in a
// child process of its own process group: no shell, the program and its
// words as configured, the message file's path appended as the last
// argument, and TALVO_EVENT, TALVO_FILE and TALVO_NUMBER in its
// environment; standard input is /dev/null, standard output and error are
// the daemon's. A hook still running when its time is up gets SIGTERM, and
// SIGKILL `killGrace` later (the whole process group each time). Every hook
// that ran is reaped and its end logged in one entry:
//
//   Hook received (/usr/local/bin/on-sms, /var/sms/folders/inbox/ABCDEFGHIJ) ended: exit status 0
//
// with "signal N" or "timed out after T s" instead where that is how it
// ended. A hook that cannot be started is logged once and not tried again
// for that event. The runner never touches the message file.
//
// At most `queued` events wait for their hook; an event past that is not
// queued but logged at once, "Hook received (PROGRAM, FILE) not run: 1000
// hooks are waiting already", and so is one that comes after stop(): no
// event is dropped without an entry.
#ifndef TALVO_SERVER_OPS_HOOK_RUNNER_H_
#define TALVO_SERVER_OPS_HOOK_RUNNER_H_

#include <sys/types.h>

#include <array>
#include <chrono>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "server/event_log.h"
#include "server/loop/loop_events.h"

class HookRunner : public LoopEvents {
  public:
    using Clock = std::chrono::steady_clock;
    // The program and its words for each event, indexed by MessageEvent;
    // an empty one means no hook for that event.
    using Commands = std::array<std::vector<std::string>, kMessageEventCount>;
    static constexpr size_t kDefaultQueued = 1000;

    struct Limits {
        int parallel;                         // hooks running at once, at least 1
        std::chrono::milliseconds timeout;    // a hook's time to run
        std::chrono::milliseconds killGrace;  // from SIGTERM to SIGKILL
        size_t queued = kDefaultQueued;       // events waiting at most, at least 1
    };

    // Starts the runner's thread when there is at least one hook.
    HookRunner(Commands commands, Limits limits, const EventLog& log);
    // stop(), then the thread ends.
    ~HookRunner() override;
    HookRunner(const HookRunner&) = delete;
    HookRunner& operator=(const HookRunner&) = delete;

    // Queues the event's hook, if it has one.
    void messageFiled(MessageEvent event, const char* path, const char* number) override;
    // The report hook, with TALVO_SENT_FILE and TALVO_DELIVERY set as well
    // (both empty for a report matched to no sent message).
    void reportFiled(const char* path, const char* number, const char* sentPath,
                     const char* delivery) override;

    // Starts no further hook (each one still queued is logged as not run),
    // waits until the running ones have ended, at the latest when their
    // time and the grace after SIGTERM are up, and reaps them. Idempotent.
    void stop();

  private:
    struct Job {
        MessageEvent event;
        std::string path;
        std::string number;
        std::vector<std::string> extraVariables;  // "NAME=value"
    };
    void queueJob(Job job);
    struct Child {
        Job job;
        pid_t pid;
        int pidfd;  // -1 where the kernel has no pidfd_open: the runner then looks every 50 ms
        Clock::time_point deadline;
        bool timedOut;
        bool killed;
    };

    void supervise();
    void start(const Job& job);
    void waitForChange();
    void reapEnded();
    void enforceDeadlines();
    void wake();
    void logJob(const Job& job, const std::string& outcome) const;

    const Commands commands;
    const Limits limits;
    const EventLog& log;
    int wakeFd = -1;

    std::mutex mutex;  // guards queue and stopping
    std::deque<Job> queue;
    bool stopping = false;

    std::vector<Child> running;  // the runner's thread only
    std::thread thread;
};

#endif  // TALVO_SERVER_OPS_HOOK_RUNNER_H_
