// HookRunner with real child processes (small shell scripts) and time limits
// of a fraction of a second.
#include "server/ops/hook_runner.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "server/testing/log_text.h"
#include "util/testing/temp_dir.h"

namespace {

using std::chrono::milliseconds;

// Each test gets a fresh fixture, with its own temporary directory and event log, and runs real
// hooks under a 5 s timeout with 4 allowed at once.
class HookRunnerTest : public ::testing::Test {
  protected:
    // Writes an executable shell script `name` holding `body`; its path.
    std::string script(const std::string& name, const std::string& body) {
        // Scripts in one test may share a name, and a second call then overwrites the first
        // script's file.
        std::string path = dir.at(name);
        writeFileText(path, "#!/bin/sh\n" + body);
        // The runner starts the program directly without a shell, so the script needs its execute
        // bits and the shebang line.
        chmod(path.c_str(), 0755);
        return path;
    }
    std::string logEntries() const { return logEntriesOf(logPath); }
    // Polls until `text` is in the event log (at most 10 s).
    bool waitForLog(const std::string& text) const {
        // Polls 1000 times at 10 ms, which gives the 10 s limit.
        for (int i = 0; i < 1000; ++i) {
            if (logEntries().find(text) != std::string::npos) return true;
            std::this_thread::sleep_for(milliseconds(10));
        }
        return false;
    }
    static HookRunner::Commands only(MessageEvent event, std::vector<std::string> words) {
        HookRunner::Commands commands;
        // Every other event keeps an empty word list and so has no hook.
        commands[static_cast<int>(event)] = std::move(words);
        return commands;
    }
    // The runner reaped every child it started: this process has none left.
    static void expectNoChildren() {
        // waitpid(-1, ..., WNOHANG) fails with ECHILD only when this process has no children at
        // all. An unreaped zombie would make it return its pid, and a running child would make it
        // return 0.
        errno = 0;
        EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
        EXPECT_EQ(errno, ECHILD);
    }

    TempDir dir;
    std::string logPath = dir.at("smslog");
    EventLog log{logPath.c_str()};
    HookRunner::Limits limits{4, milliseconds(5000), milliseconds(300)};
};

TEST_F(HookRunnerTest, EachEventRunsItsProgramWithTheFileAndTheEventInTheEnvironment) {
    // Both values are set in the test's own environment. The expected output shows NOTIFY_SOCKET
    // as "unset" and TALVO_NUMBER as the event's number, so neither value reaches a hook.
    setenv("NOTIFY_SOCKET", "/run/systemd/notify", 1);  // the daemon's alone
    setenv("TALVO_NUMBER", "stale", 1);
    // The record script writes seven fields into FILE.seen: the three TALVO variables, the
    // argument count, the arguments, NOTIFY_SOCKET, and whatever it reads from standard input. The
    // last field is empty because the script's input is /dev/null.
    const std::string record =
        script("record",
               "printf '%s|%s|%s|%s|%s|%s|%s\\n' \"$TALVO_EVENT\" \"$TALVO_FILE\" "
               "\"$TALVO_NUMBER\" \"$#\" \"$*\" \"${NOTIFY_SOCKET-unset}\" \"$(cat)\" "
               ">\"$TALVO_FILE.seen\"\n");
    HookRunner::Commands commands;
    // Every event gets a hook that passes its own name as words, which shows the runner picks each
    // event's command from its slot.
    for (int event = 0; event < kMessageEventCount; ++event) {
        commands[event] = {record, "--event", messageEventName(static_cast<MessageEvent>(event))};
    }
    struct Case {
        MessageEvent event;
        const char* file;
        const char* number;
    };
    const Case cases[] = {
        {MessageEvent::kReceived, "inbox-QHZKWMBTRA", "+4917098765432"},
        {MessageEvent::kReport, "received-PXKQMZTRWA", "+4915112345678"},
        {MessageEvent::kSent, "sent-KWQZHMTBAE", "+4915112345678"},
        {MessageEvent::kFailed, "deleted-ABCDEFGHIJ", ""},
    };
    {
        // Leaving this block destroys the runner, which stops it and reaps every hook before the
        // .seen files are read.
        HookRunner runner(commands, limits, log);
        for (const Case& c : cases) runner.messageFiled(c.event, dir.at(c.file).c_str(), c.number);
        for (const Case& c : cases) ASSERT_TRUE(waitForLog(dir.at(c.file) + ") ended"));
    }
    unsetenv("NOTIFY_SOCKET");
    unsetenv("TALVO_NUMBER");
    for (const Case& c : cases) {
        const std::string name = messageEventName(c.event);
        SCOPED_TRACE(name);
        const std::string path = dir.at(c.file);
        // For the received case the expected line is
        // "received|DIR/inbox-QHZKWMBTRA|+4917098765432|3|--event received
        // DIR/inbox-QHZKWMBTRA|unset|". The three arguments are the two configured words plus the
        // appended path.
        EXPECT_EQ(readFileText(path + ".seen"), name + "|" + path + "|" + c.number + "|3|--event " +
                                                    name + " " + path + "|unset|\n");
        EXPECT_NE(logEntries().find(entry("Hook " + name + " (" + record + ", " + path +
                                          ") ended: exit status 0")),
                  std::string::npos)
            << logEntries();
    }
    expectNoChildren();
}

// Delivery tracking: the report hook also gets the sent file it matched
// and the message's state (empty for a report matched to none); the
// delivered and undelivered hooks get the sent file. A stale value in the
// daemon's environment never reaches a hook.
TEST_F(HookRunnerTest, AMatchedReportTellsItsSentFileAndTheDelivery) {
    // Stale values in the daemon's environment must not show through. The expected "unset" for
    // delivered and undelivered shows they are removed rather than inherited.
    setenv("TALVO_SENT_FILE", "stale", 1);
    setenv("TALVO_DELIVERY", "stale", 1);
    const std::string record =
        script("record",
               "printf '%s|%s|%s|%s|%s\\n' \"$TALVO_EVENT\" \"$TALVO_FILE\" \"$TALVO_NUMBER\" "
               "\"${TALVO_SENT_FILE-unset}\" \"${TALVO_DELIVERY-unset}\" >\"$TALVO_FILE.seen\"\n");
    HookRunner::Commands commands;
    for (MessageEvent event :
         {MessageEvent::kReport, MessageEvent::kDelivered, MessageEvent::kUndelivered}) {
        commands[static_cast<int>(event)] = {record};
    }
    const std::string sent = dir.at("sent-KWQZHMTBAE");
    {
        HookRunner runner(commands, limits, log);
        runner.reportFiled(dir.at("matched").c_str(), "+4915112345678", sent.c_str(), "pending");
        // An unmatched report still sets both variables, only to empty strings, and that is seen
        // as "||" rather than "unset".
        runner.reportFiled(dir.at("unmatched").c_str(), "+4915100000000", "", "");
        runner.messageFiled(MessageEvent::kDelivered, dir.at("delivered").c_str(), "+49151");
        runner.messageFiled(MessageEvent::kUndelivered, dir.at("undelivered").c_str(), "+49152");
        for (const char* file : {"matched", "unmatched", "delivered", "undelivered"})
            ASSERT_TRUE(waitForLog(dir.at(file) + ") ended")) << file;
    }
    unsetenv("TALVO_SENT_FILE");
    unsetenv("TALVO_DELIVERY");
    const struct {
        const char* file;
        std::string seen;
    } cases[] = {
        {"matched", "report|" + dir.at("matched") + "|+4915112345678|" + sent + "|pending\n"},
        {"unmatched", "report|" + dir.at("unmatched") + "|+4915100000000||\n"},
        {"delivered", "delivered|" + dir.at("delivered") + "|+49151|unset|unset\n"},
        {"undelivered", "undelivered|" + dir.at("undelivered") + "|+49152|unset|unset\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(readFileText(dir.at(c.file) + ".seen"), c.seen) << c.file;
    expectNoChildren();
}

TEST_F(HookRunnerTest, EveryEndIsLoggedInOneEntryWithHowItEnded) {
    // The file is created without execute permission, which gives the "Permission denied" case.
    const std::string notExecutable = dir.at("not-executable");
    writeFileText(notExecutable, "#!/bin/sh\n");
    struct Case {
        const char* name;
        std::vector<std::string> command;
        const char* outcome;
    };
    const Case cases[] = {
        {"exit status", {script("three", "exit 3\n")}, "ended: exit status 3"},
        {"signal", {script("usr1", "kill -USR1 $$\nsleep 5\n")}, "ended: signal 10"},
        {"found in PATH", {"true"}, "ended: exit status 0"},
        {"missing program",
         {dir.at("no-such-program")},
         "cannot be started: No such file or directory"},
        {"not executable", {notExecutable}, "cannot be started: Permission denied"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The log is emptied for each case, so each comparison sees this case's entries only.
        writeFileText(logPath, "");
        const std::string path = dir.at("inbox-FILE");
        {
            HookRunner runner(only(MessageEvent::kReceived, c.command), limits, log);
            runner.messageFiled(MessageEvent::kReceived, path.c_str(), "+36701234567");
            ASSERT_TRUE(waitForLog("Hook received"));
            runner.stop();
        }
        // Exactly one entry is expected, which shows a hook that cannot be started is logged once
        // and not tried again.
        EXPECT_EQ(logEntries(),
                  entry("Hook received (" + c.command[0] + ", " + path + ") " + c.outcome));
    }
    expectNoChildren();
}

TEST_F(HookRunnerTest, AHookPastItsTimeIsTerminatedAndKilledWhenItIgnoresThat) {
    // A 200 ms timeout appears in the log as "timed out after 0.2 s", and the SIGKILL follows 300
    // ms after SIGTERM.
    limits.timeout = milliseconds(200);
    limits.killGrace = milliseconds(300);
    // Each hook notes SIGTERM in FILE.term; the second one goes on after it
    // and ends only by SIGKILL.
    struct Case {
        const char* name;
        const char* onTerm;
        const char* noted;
    };
    const Case cases[] = {
        {"ends on SIGTERM", "echo ends >\"$1.term\"; exit 0", "ends\n"},
        {"goes on after SIGTERM", "echo goes-on >>\"$1.term\"", "goes-on\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFileText(logPath, "");
        // The script records its pid, traps TERM and loops forever. In the first case the trap
        // ends the script; in the second it returns to the loop, so only SIGKILL ends it.
        const std::string program =
            script("slow", std::string("echo $$ >\"$1.pid\"\ntrap '") + c.onTerm +
                               "' TERM\nwhile :; do sleep 0.05; done\n");
        const std::string path = dir.at("sent-SLOW");
        HookRunner runner(only(MessageEvent::kSent, {program}), limits, log);
        runner.messageFiled(MessageEvent::kSent, path.c_str(), "+36701234567");
        // The entry is written only after the hook is reaped, so from here on the pid and the
        // .term file are final.
        ASSERT_TRUE(waitForLog("Hook sent"));
        EXPECT_EQ(logEntries(),
                  entry("Hook sent (" + program + ", " + path + ") ended: timed out after 0.2 s"));
        EXPECT_EQ(readFileText(path + ".term"), c.noted);  // one SIGTERM, before any SIGKILL
        pid_t pid = std::atoi(readFileText(path + ".pid").c_str());
        ASSERT_GT(pid, 0);
        // kill(pid, 0) still succeeds on an unreaped zombie, so its failure shows the child was
        // both ended and reaped.
        EXPECT_EQ(kill(pid, 0), -1);  // gone and reaped
        runner.stop();
        // Removing the .term file keeps the second case's appended line from joining the first
        // case's line.
        unlink((path + ".term").c_str());
    }
    expectNoChildren();
}

TEST_F(HookRunnerTest, AtMostParallelRunAtOnceAndTheOthersWaitTheirTurnInOrder) {
    const std::vector<std::string> files = {"A", "B", "C", "D", "E", "F"};
    for (int parallel : {1, 2}) {
        SCOPED_TRACE(parallel);
        writeFileText(logPath, "");
        limits.parallel = parallel;
        const std::string trace = dir.at("trace" + std::to_string(parallel));
        // Each hook appends "start X" and then "end X" to a shared trace file 0.1 s apart, so the
        // overlaps between hooks can be counted afterwards.
        const std::string program =
            script("take-turns", "echo \"start $1\" >>" + trace +
                                     "\nsleep 0.1\necho \"end $1\" >>" + trace + "\n");
        {
            HookRunner runner(only(MessageEvent::kReceived, {program}), limits, log);
            for (const std::string& file : files) {
                // The files are bare names that never exist, which works because the runner only
                // passes the path on and never touches the file.
                runner.messageFiled(MessageEvent::kReceived, file.c_str(), "");
            }
            // Hooks started with F may end after it, but leaving the block reaps them, so the
            // trace is complete when it is read.
            ASSERT_TRUE(waitForLog("Hook received (" + program + ", F) ended"));
        }
        std::istringstream lines(readFileText(trace));
        std::string what, file;
        std::vector<std::string> starts;
        // The variable now counts the hooks running at each point of the trace, and most keeps the
        // peak of that count.
        int now = 0, most = 0, ended = 0;
        while (lines >> what >> file) {
            if (what == "start") {
                starts.push_back(file);
                most = std::max(most, ++now);
            } else {
                --now;
                ++ended;
            }
        }
        EXPECT_EQ(ended, 6);
        EXPECT_EQ(most, parallel);
        // Hooks started together may write their first line in either
        // order; each group of `parallel` starts is the next in the queue.
        ASSERT_EQ(starts.size(), files.size());
        // Starts within one group may appear in any order, so each group is sorted: with parallel
        // 2, "B A D C F E" becomes "A B C D E F". With parallel 1 the sort changes nothing.
        for (size_t group = 0; group < files.size(); group += parallel) {
            std::sort(starts.begin() + group, starts.begin() + group + parallel);
        }
        EXPECT_EQ(starts, files);
    }
    expectNoChildren();
}

TEST_F(HookRunnerTest, StopWaitsForTheRunningHookAndLogsTheQueuedAsNotRun) {
    // With one hook allowed at a time, SECOND has to wait in the queue while FIRST runs.
    limits.parallel = 1;
    const std::string program =
        script("work", "touch \"$1.started\"\nsleep 0.3\ntouch \"$1.done\"\n");
    const std::string first = dir.at("FIRST");
    const std::string second = dir.at("SECOND");
    HookRunner runner(only(MessageEvent::kFailed, {program}), limits, log);
    runner.messageFiled(MessageEvent::kFailed, first.c_str(), "");
    runner.messageFiled(MessageEvent::kFailed, second.c_str(), "");
    // Waits up to 5 s until FIRST has begun, so that stop() finds one hook running and one still
    // queued.
    for (int i = 0; i < 500 && !pathExists(first + ".started"); ++i) {
        std::this_thread::sleep_for(milliseconds(10));
    }
    runner.stop();
    // FIRST's .done file exists, which shows stop() waited out its 0.3 s sleep instead of cutting
    // it short.
    EXPECT_TRUE(pathExists(first + ".done"));
    EXPECT_FALSE(pathExists(second + ".started"));
    // The entry for the queued SECOND comes first: stop() logs the queued events before the
    // running hook ends.
    EXPECT_EQ(logEntries(),
              entry("Hook failed (" + program + ", " + second + ") not run: the daemon stopped") +
                  entry("Hook failed (" + program + ", " + first + ") ended: exit status 0"));
    // Events after the stop are not taken.
    runner.messageFiled(MessageEvent::kFailed, second.c_str(), "");
    // A second stop() has nothing left to do, and the event sent after the first stop never starts
    // a hook.
    runner.stop();
    EXPECT_FALSE(pathExists(second + ".started"));
    expectNoChildren();
}

// With one hook running and `queued` waiting, a further event is logged as
// not run, naming its program and file, and never starts; the waiting ones
// run once the first ends.
TEST_F(HookRunnerTest, AnEventPastTheQueueBoundIsLoggedAsNotRun) {
    limits.parallel = 1;
    limits.queued = 2;
    const std::string gate = dir.at("gate");
    const std::string program =
        script("gated", "touch \"$1.started\"\nwhile [ ! -e " + gate + " ]; do sleep 0.01; done\n");
    const std::vector<std::string> files = {dir.at("RUNS"), dir.at("WAITS1"), dir.at("WAITS2"),
                                            dir.at("OVER")};
    HookRunner runner(only(MessageEvent::kReceived, {program}), limits, log);
    runner.messageFiled(MessageEvent::kReceived, files[0].c_str(), "");
    // RUNS must have left the queue before the others arrive; if it were still waiting, WAITS2
    // would already be over the bound of 2.
    for (int i = 0; i < 1000 && !pathExists(files[0] + ".started"); ++i) {
        std::this_thread::sleep_for(milliseconds(10));
    }
    ASSERT_TRUE(pathExists(files[0] + ".started"));
    for (size_t i = 1; i < files.size(); ++i) {
        runner.messageFiled(MessageEvent::kReceived, files[i].c_str(), "");
    }
    // The refusal is logged inside messageFiled itself, so the log can be checked without polling.
    EXPECT_EQ(logEntries(), entry("Hook received (" + program + ", " + files[3] +
                                  ") not run: 2 hooks are waiting already"));
    writeFileText(gate, "");
    // WAITS2 ran last of the three, so its end means every accepted hook has run.
    ASSERT_TRUE(waitForLog("Hook received (" + program + ", " + files[2] + ") ended"));
    runner.stop();
    for (size_t i = 0; i < 3; ++i) EXPECT_TRUE(pathExists(files[i] + ".started")) << files[i];
    EXPECT_FALSE(pathExists(files[3] + ".started"));
    // After the stop an event is logged as not run as well.
    runner.messageFiled(MessageEvent::kReceived, files[3].c_str(), "");
    EXPECT_NE(logEntries().find(entry("Hook received (" + program + ", " + files[3] +
                                      ") not run: the daemon stopped")),
              std::string::npos);
    expectNoChildren();
}

TEST_F(HookRunnerTest, AnEventWithoutAHookRunsNothing) {
    // Only the sent event has a hook, and it would create the file at $1, so the file's absence
    // shows nothing ran.
    HookRunner runner(only(MessageEvent::kSent, {script("never", "touch \"$1\"\n")}), limits, log);
    const std::string path = dir.at("RECEIVED");
    runner.messageFiled(MessageEvent::kReceived, path.c_str(), "");
    runner.stop();
    EXPECT_FALSE(pathExists(path));
    // An event with no hook leaves no log entry either.
    EXPECT_EQ(logEntries(), "");
}

}  // namespace
