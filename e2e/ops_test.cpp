// End-to-end: the event hooks, the status files, --status and the service
// manager's notifications of the real daemon against the simulated modem.
#include <dirent.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/testing/smsd_fixture.h"

namespace {

// Writes an executable shell script; its path.
std::string writeScript(const std::string& path, const std::string& body) {
    // The shell line is put first and the mode made executable so that the daemon can run the path
    // as a program; without the execute bit the hook could not be started.
    writeFileText(path, "#!/bin/sh\n" + body);
    chmod(path.c_str(), 0755);
    return path;
}

// Splits on newlines, so text ending in a newline gives no empty last line, and empty text gives
// no lines at all.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

size_t countOf(const std::string& text, const std::string& part) {
    size_t count = 0;
    // Each search starts one past the last match, so overlapping matches are counted too: "aaa"
    // holds "aa" twice. The search for "Hook " leaves out the "Hooks: ..." summary line, because
    // there the word goes on with an "s".
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

// The processes whose parent is `parent`, each with its state letter
// (R, S, Z...), from the process table.
std::map<pid_t, char> childrenOf(pid_t parent) {
    std::map<pid_t, char> children;
    // Returns an empty map when the process table cannot be opened, which the callers take as no
    // children.
    DIR* proc = opendir("/proc");
    if (proc == nullptr) return children;
    while (struct dirent* entry = readdir(proc)) {
        // Names that are not numbers, such as "self" or ".", give 0 and are skipped.
        pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
        if (pid <= 0) continue;
        // A process that ends between the listing and this read leaves no text, hence no closing
        // bracket, and is skipped.
        std::string stat = readFileText("/proc/" + std::to_string(pid) + "/stat");
        size_t close = stat.rfind(')');  // the name may hold blanks and brackets
        if (close == std::string::npos) continue;
        char state = 0;
        int ppid = 0;
        // After the command name's closing bracket the stat line holds the state letter first and
        // then the parent's pid.
        if (std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &ppid) == 2 && ppid == parent) {
            children[pid] = state;
        }
    }
    closedir(proc);
    return children;
}

class HooksTest : public SmsdFixture {
  protected:
    // The daemon has no child left, running or a zombie.
    void expectNoChildren() {
        std::map<pid_t, char> children;
        // Polls for up to five seconds, so a hook that has only just ended is given time to be
        // reaped before it counts as left over.
        bool none = waitFor(
            [&] {
                children = childrenOf(daemon.pid());
                return children.empty();
            },
            5000);
        // The message is built only when the expectation fails, and then the last probe found at
        // least one child, so the first entry exists.
        EXPECT_TRUE(none) << children.size() << " children, the first in state "
                          << children.begin()->second;
    }
    bool waitForFile(const std::string& path, int timeoutMs = kWaitMs) const {
        return waitFor([&] { return pathExists(path); }, timeoutMs);
    }
    // The one message file in `folderName`, once there is one.
    std::string onlyFileIn(const std::string& folderName) {
        // Stays empty when no single file shows up in time, and callers check for that. A lock
        // file next to the message makes two names, so a file still being written is not taken.
        std::string found;
        waitFor(
            [&] {
                std::vector<std::string> names = listDirectory(folder(folderName));
                if (names.size() != 1 || names[0].find(".lock") != std::string::npos) return false;
                found = folder(folderName + "/" + names[0]);
                return true;
            },
            kWaitMs);
        return found;
    }
    // The event log entry for a hook's end.
    static std::string hookEnd(const std::string& event, const std::string& program,
                               const std::string& path, const std::string& how) {
        // Matches the entry the daemon writes when a hook's process has ended, whatever the
        // reason: an exit status, a signal or a timeout.
        return entry("Hook " + event + " (" + program + ", " + path + ") ended: " + how);
    }

    // Each run of the recording hook appends one line to this file.
    std::string record = dir.at("hooks.record");
};

TEST_F(HooksTest, EachEventRunsItsHookOnceWithThePathAndTheOtherParty) {
    // Writes the event, the file and the other party's number from the environment, then all the
    // arguments: the word from the settings followed by the path the daemon appends.
    const std::string hook = writeScript(dir.at("record-hook"),
                                         "printf '%s|%s|%s|%s\\n' \"$TALVO_EVENT\" \"$TALVO_FILE\" "
                                         "\"$TALVO_NUMBER\" \"$*\" >>" +
                                             record + "\n");
    // Each event gets its own leading word, so the record shows which settings line ran for which
    // event.
    extraSettings = "[hooks]\nreceived = " + hook + " in\nreport = " + hook +
                    " report\nsent = " + hook + " out\nfailed = " + hook + " gone\n";
    startAll({}, 3);

    ASSERT_EQ(sim.deliver("+36701234567", "Hello hooks"), 1);
    writeFileText(folder("outbox/OUT"), "\n+36301234567\nsent with a hook\n");
    ASSERT_TRUE(waitFor([&] { return isSent("OUT"); }, kWaitMs)) << logEntries();
    // A status report for the number just sent to. Its file is expected in the received folder,
    // not in the inbox.
    ASSERT_GE(sim.report("+36301234567", 1, 0), 1);
    const std::string inboxFile = onlyFileIn("inbox");
    const std::string reportFile = onlyFileIn("received");
    ASSERT_FALSE(reportFile.empty()) << logEntries();
    ASSERT_TRUE(sim.setMode({"fail-send"}));
    // The fifth line holds the tries left; with only one, the single refused send moves the file
    // to deleted and fires the failed hook.
    writeFileText(folder("outbox/LAST"), "\n+36309999999\nlast try\n0\n\n1\n");
    ASSERT_TRUE(waitForFile(folder("deleted/LAST")));
    // Hooks run apart from the daemon's main work, so their lines arrive some time after the files
    // are in place.
    ASSERT_TRUE(waitFor([&] { return linesOf(readFileText(record)).size() >= 4; }, kWaitMs))
        << readFileText(record) << logEntries();
    // Two more passes give any extra run of a hook the time to show up in the record and the log.
    ASSERT_TRUE(waitPasses(2));

    std::vector<std::string> lines = linesOf(readFileText(record));
    // Hooks may run at the same time and append in any order, so the lines are sorted; the
    // expected list is already in sorted order.
    std::sort(lines.begin(), lines.end());
    const std::string sentFile = folder("sent/OUT");
    const std::string failedFile = folder("deleted/LAST");
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "failed|" + failedFile + "|+36309999999|gone " + failedFile,
                         "received|" + inboxFile + "|+36701234567|in " + inboxFile,
                         "report|" + reportFile + "|+36301234567|report " + reportFile,
                         "sent|" + sentFile + "|+36301234567|out " + sentFile,
                     }));
    const std::string log = logEntries();
    EXPECT_NE(log.find(hookEnd("received", hook, inboxFile, "exit status 0")), std::string::npos);
    EXPECT_NE(log.find(hookEnd("report", hook, reportFile, "exit status 0")), std::string::npos);
    EXPECT_NE(log.find(hookEnd("sent", hook, sentFile, "exit status 0")), std::string::npos);
    EXPECT_NE(log.find(hookEnd("failed", hook, failedFile, "exit status 0")), std::string::npos);
    EXPECT_EQ(countOf(log, "Hook "), 4u) << log;  // each hook ran once
    // With no limits given in the settings, the summary shows the defaults: four at once and sixty
    // seconds each.
    EXPECT_NE(log.find(entry("Hooks: received, report, sent, failed (at most 4 at once, 60 s "
                             "each)")),
              std::string::npos);
    expectNoChildren();
    EXPECT_EQ(stopDaemon(), 0);
}

TEST_F(HooksTest, AFailingHookLeavesItsFileWhereAndAsItWas) {
    // The hook keeps a copy of what it was given, then fails.
    const std::string hook =
        writeScript(dir.at("failing-hook"), "cat \"$1\" >\"" + dir.at("seen") + "\"\nexit 7\n");
    extraSettings = "[hooks]\nreceived = " + hook + "\n";
    startAll({}, 3);
    ASSERT_EQ(sim.deliver("+36701234567", "keep me"), 1);
    const std::string inboxFile = onlyFileIn("inbox");
    ASSERT_TRUE(waitForLog(hookEnd("received", hook, inboxFile, "exit status 7"))) << logEntries();
    ASSERT_TRUE(waitPasses(2));
    // Still one file under its own name: a failing hook neither moves nor renames it.
    EXPECT_EQ(listDirectory(folder("inbox")),
              std::vector<std::string>{inboxFile.substr(inboxFile.rfind('/') + 1)});
    EXPECT_EQ(readFileText(inboxFile), readFileText(dir.at("seen")));
    EXPECT_EQ(fileLine(inboxFile, 2), "keep me");
    // A failed hook is logged once and not run again in later passes.
    EXPECT_EQ(countOf(logEntries(), "Hook received ("), 1u);  // not run again
    expectNoChildren();
    EXPECT_EQ(stopDaemon(), 0);
}

TEST_F(HooksTest, AHookPastItsTimeoutIsEndedAndLogged) {
    const std::string hook =
        writeScript(dir.at("sleepy-hook"), "echo $$ >\"" + dir.at("pid") + "\"\nexec sleep 60\n");
    extraSettings = "[hooks]\nsent = " + hook + "\ntimeout = 1\n";
    startAll({}, 3);
    writeFileText(folder("outbox/SLEEPY"), "\n+36301234567\nwake up\n");
    ASSERT_TRUE(waitForLog(hookEnd("sent", hook, folder("sent/SLEEPY"), "timed out after 1 s")))
        << logEntries();
    pid_t pid = static_cast<pid_t>(std::atoi(readFileText(dir.at("pid")).c_str()));
    ASSERT_GT(pid, 0);
    // Signal 0 still reaches a zombie, so -1 here shows the process was both ended and reaped.
    EXPECT_EQ(kill(pid, 0), -1);  // ended and reaped
    expectNoChildren();
    EXPECT_EQ(stopDaemon(), 0);
}

TEST_F(HooksTest, WhileASlowHookRunsTheOutboxIsStillSentInTheUsualTime) {
    const std::string started = dir.at("started");
    const std::string hook =
        writeScript(dir.at("slow-hook"), "echo $$ >\"" + started + "\"\nexec sleep 50\n");
    extraSettings = "[hooks]\nreceived = " + hook + "\n";
    startAll({}, 3);
    ASSERT_EQ(sim.deliver("+36701234567", "start the slow hook"), 1);
    ASSERT_TRUE(waitForFile(started));
    // The redirection creates the file before the echo writes into it, so a pid is only read once
    // the file holds text.
    ASSERT_TRUE(waitFor([&] { return !readFileText(started).empty(); }, kWaitMs));

    // The hook sleeps longer than the usual wait for a send: the message
    // goes out while it runs.
    writeFileText(folder("outbox/MEANWHILE"), "\n+36301234567\nnot held up\n");
    ASSERT_TRUE(waitFor([&] { return isSent("MEANWHILE"); }, kWaitMs)) << logEntries();
    // The end entry is written only once the hook's process is gone, so its absence shows the hook
    // is still sleeping.
    EXPECT_EQ(logEntries().find("Hook received ("), std::string::npos);  // still running

    pid_t pid = static_cast<pid_t>(std::atoi(readFileText(started).c_str()));
    ASSERT_GT(pid, 0);
    // Ending the hook from outside must be logged as a signal, and the daemon must reap it.
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    EXPECT_TRUE(waitForLog(hookEnd("received", hook, onlyFileIn("inbox"), "signal 15")));
    expectNoChildren();
    EXPECT_EQ(stopDaemon(), 0);
}

TEST_F(HooksTest, MoreEventsThanParallelWaitTheirTurnAndAllRun) {
    const std::string trace = dir.at("trace");
    const std::string hook =
        writeScript(dir.at("queued-hook"), "echo \"start $1\" >>" + trace +
                                               "\nsleep 1\necho \"end $1\" >>" + trace + "\n");
    extraSettings = "[hooks]\nreceived = " + hook + "\nparallel = 2\n";
    ASSERT_TRUE(sim.start());
    for (int i = 1; i <= 5; ++i) {
        ASSERT_EQ(sim.deliver("+3670123456" + std::to_string(i), "queued " + std::to_string(i)), i);
    }
    // All five messages wait on the SIM before the daemon starts, so their events come one right
    // after another and must queue behind the limit of two.
    startDaemon(5);
    ASSERT_TRUE(
        waitFor([&] { return countOf(logEntries(), "ended: exit status 0") == 5; }, kWaitMs))
        << logEntries();

    // The hooks started in the order the messages were filed, at most two
    // at a time (two started together may write their line in either order).
    std::vector<std::string> filed;
    for (const std::string& line : linesOf(logEntries())) {
        // Lines of the log that begin with an inbox path give the order in which the messages were
        // filed.
        if (line.find(folder("inbox/")) == 0) filed.push_back(line);
    }
    ASSERT_EQ(filed.size(), 5u) << logEntries();
    std::vector<std::string> starts;
    int running = 0, most = 0;
    // Walks the trace counting the runs in progress: each start raises the count and each end
    // lowers it, and the peak is kept.
    for (const std::string& line : linesOf(readFileText(trace))) {
        if (line.rfind("start ", 0) == 0) {
            starts.push_back(line.substr(6));
            most = std::max(most, ++running);
        } else {
            --running;
        }
    }
    // Two at once shows both that the limit held and that runs did overlap.
    EXPECT_EQ(most, 2);
    ASSERT_EQ(starts.size(), 5u);
    // Sorts within the pairs at 0 and 1 and at 2 and 3, as two runs started together may write in
    // either order; with five entries the fifth is left alone, since 4 + 1 is not below 5.
    for (size_t group = 0; group + 1 < starts.size(); group += 2) {
        std::sort(starts.begin() + group, starts.begin() + group + 2);
        std::sort(filed.begin() + group, filed.begin() + group + 2);
    }
    EXPECT_EQ(starts, filed);
    expectNoChildren();
    EXPECT_EQ(stopDaemon(), 0);
}

// One hook running, held until the test lets it go, and room for one event
// to wait: of four messages filed at once, the hook of each either runs or
// is logged as not run, naming its file; none is left without an entry.
TEST_F(HooksTest, EventsPastTheQueueBoundAreLoggedAsNotRun) {
    const std::string gate = dir.at("gate");
    const std::string hook =
        writeScript(dir.at("gated-hook"), "while [ ! -e " + gate + " ]; do sleep 0.05; done\n");
    // One hook may run and one more event may wait; any further event finds the queue full.
    extraSettings = "[hooks]\nreceived = " + hook + "\nparallel = 1\nqueue = 1\n";
    ASSERT_TRUE(sim.start());
    for (int i = 1; i <= 4; ++i) {
        ASSERT_EQ(sim.deliver("+3670123456" + std::to_string(i), "flood " + std::to_string(i)), i);
    }
    startDaemon(4);
    // The gate opens only once all four are filed: one hook running, one
    // waiting, two not run. Opened earlier, a later message's hook could
    // find the queue free again.
    ASSERT_TRUE(waitFor(
        [&] { return countOf(logEntries(), "not run: 1 hooks are waiting already") == 2; },
        kWaitMs))
        << logEntries();
    writeFileText(gate, "");
    // Once the gate is open every event is accounted for: it either ended or was logged as not
    // run.
    const auto accounted = [&] {
        const std::string entries = logEntries();
        return countOf(entries, "ended: exit status 0") +
               countOf(entries, "not run: 1 hooks are waiting already");
    };
    ASSERT_TRUE(waitFor([&] { return accounted() == 4; }, kWaitMs)) << logEntries();
    // Each inbox file is named by exactly one hook entry.
    for (const std::string& name : listDirectory(folder("inbox"))) {
        // The prefix up to the closing bracket is shared by "ended" and "not run" entries, so each
        // file must appear in exactly one of them.
        EXPECT_EQ(
            countOf(logEntries(), "Hook received (" + hook + ", " + folder("inbox/" + name) + ") "),
            1)
            << name;
    }
    // At most the running one and the one waiting can end; the other two were never run.
    EXPECT_LE(countOf(logEntries(), "ended: exit status 0"), 2);
    expectNoChildren();
    EXPECT_EQ(stopDaemon(), 0);
}

TEST_F(HooksTest, AStopWaitsForTheHooksStillRunning) {
    const std::string hook = writeScript(
        dir.at("finishing-hook"),
        "touch \"" + dir.at("started") + "\"\nsleep 3\ntouch \"" + dir.at("done") + "\"\n");
    extraSettings = "[hooks]\nreceived = " + hook + "\n";
    startAll({}, 3);
    ASSERT_EQ(sim.deliver("+36701234567", "finish me"), 1);
    ASSERT_TRUE(waitForFile(dir.at("started")));
    EXPECT_EQ(stopDaemon(), 0);
    EXPECT_TRUE(pathExists(dir.at("done")));
    const std::string log = logEntries();
    size_t hookEnded = log.find(hookEnd("received", hook, onlyFileIn("inbox"), "exit status 0"));
    ASSERT_NE(hookEnded, std::string::npos) << log;
    // The hook's end must be logged before the stop entry, not after it.
    EXPECT_LT(hookEnded, log.find(entry("Server stoped.\n")));
}

TEST_F(HooksTest, UnusableHooksAndAStatusPathInAMissingFolderAreLoggedNeverFatal) {
    const std::string missingProgram = dir.at("no-such-program");
    const std::string prometheus = dir.at("no-such-folder/talvo.prom");
    // Sets up several faults in one go: an empty received hook, a report command of more than 1024
    // characters, a sent program that does not exist, a parallel value that is not a number and a
    // status path inside a folder that does not exist.
    extraSettings = "[hooks]\nreceived =\nreport = /bin/true " + std::string(1100, 'x') +
                    "\nsent = " + missingProgram +
                    " --flag\nparallel = lots\n[status]\n"
                    "prometheus = " +
                    prometheus + "\n";
    startAll({}, 3);
    writeFileText(folder("outbox/ANYWAY"), "\n+36301234567\nsent anyway\n");
    // Despite all of these, a message still goes out.
    ASSERT_TRUE(waitFor([&] { return isSent("ANYWAY"); }, kWaitMs)) << logEntries();
    ASSERT_TRUE(waitForLog("cannot be started")) << logEntries();
    ASSERT_TRUE(waitPasses(2));
    // The status file is written on time even though the Prometheus file beside it cannot be.
    ASSERT_TRUE(waitFor(
        [&] { return readFileText(spool + "/status").find("\nsent: 1\n") != std::string::npos; },
        kWaitMs));

    const std::string log = logEntries();
    // Each entry must appear exactly once: logged when the settings are read or when the event
    // happens, not again on every pass.
    for (const std::string& expected : {
             entry("[hooks] received is empty: no hook runs for that event"),
             entry("[hooks] report is longer than 1024 characters: no hook runs for that event"),
             entry("[hooks] parallel = lots is not a whole number from 1 to 64: it stays 4"),
             entry("Hooks: sent (at most 4 at once, 60 s each)"),
             entry("Hook sent (" + missingProgram + ", " + folder("sent/ANYWAY") +
                   ") cannot be started: No such file or directory"),
             entry("Cannot write the status file " + prometheus + ": No such file or directory"),
         }) {
        EXPECT_EQ(countOf(log, expected), 1u) << expected << "\n" << log;
    }
    EXPECT_EQ(stopDaemon(), 0);
}

// The figures of a status file or Prometheus file line: "key: value" or
// "name{labels} value".
std::map<std::string, std::string> figuresOf(const std::string& text, const char* separator) {
    // Blank lines and lines led by "#", the form of Prometheus's comment lines, hold no figure.
    std::map<std::string, std::string> figures;
    for (const std::string& line : linesOf(text)) {
        if (line.empty() || line[0] == '#') continue;
        // Splits at the last separator, so spaces inside the labels stay in the key:
        // `talvo_messages_total{event="sent",spool="/s"} 1` gives that whole name with its labels
        // as the key and "1" as the value. When a key comes twice, the later line wins.
        size_t at = line.rfind(separator);
        if (at != std::string::npos)
            figures[line.substr(0, at)] = line.substr(at + strlen(separator));
    }
    return figures;
}

// Runs `command` through the shell; its exit status, its output in `output`.
int runCommand(const std::string& command, std::string* output) {
    // Standard error is joined to the output, so messages the command writes there show up in the
    // test's failure text.
    std::FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return -1;
    char buffer[512];
    output->clear();
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) *output += buffer;
    int status = pclose(pipe);
    // A command ended by a signal, or a pipe that could not be opened, gives -1, never a real exit
    // status.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

using StatusTest = HooksTest;

TEST_F(StatusTest, FiguresMatchWhatHappenedAndThePrometheusFileParses) {
    mkdir(dir.at("textfile").c_str(), 0755);
    const std::string prometheus = dir.at("textfile/talvo.prom");
    extraSettings = "[status]\nprometheus = " + prometheus + "\n";
    startAll({}, 5);
    // Within a second of the start banner.
    ASSERT_TRUE(waitFor([&] { return pathExists(spool + "/status"); }, 2000));

    ASSERT_EQ(sim.deliver("+36701234567", "first"), 1);
    ASSERT_EQ(sim.deliver("+36701234568", "second"), 2);
    writeFileText(folder("outbox/COUNTED"), "\n+36301234567\ncount me\n");
    ASSERT_TRUE(waitFor([&] { return isSent("COUNTED"); }, kWaitMs)) << logEntries();
    ASSERT_GE(sim.report("+36301234567", 1, 0), 1);
    std::map<std::string, std::string> status;
    ASSERT_TRUE(waitFor(
        [&] {
            status = figuresOf(readFileText(spool + "/status"), ": ");
            // Both figures are awaited together, since the status file is rewritten from time to
            // time and either one may lag behind.
            return status["reports"] == "1" && status["received"] == "2";
        },
        kWaitMs))
        << readFileText(spool + "/status");
    EXPECT_EQ(status["pid"], std::to_string(daemon.pid()));
    EXPECT_EQ(status["sent"], "1");
    EXPECT_EQ(status["failed"], "0");
    EXPECT_EQ(status["deleted"], "0");
    EXPECT_EQ(status["outbox"], "0");
    EXPECT_EQ(status["waiting"], "0");
    EXPECT_EQ(status["resets"], "0");
    // The start time carries a zone offset, which may have either sign.
    EXPECT_TRUE(matchesShape(status["started"], "dddd-dd-ddTdd:dd:dd+dd:dd") ||
                matchesShape(status["started"], "dddd-dd-ddTdd:dd:dd-dd:dd"))
        << status["started"];
    // There is no stopped figure while the daemon is running.
    EXPECT_EQ(status.count("stopped"), 0u);

    // The Prometheus file is written in the same round as the status file.
    ASSERT_TRUE(waitFor(
        [&] {
            std::map<std::string, std::string> metrics = figuresOf(readFileText(prometheus), " ");
            return metrics["talvo_messages_total{event=\"reports\",spool=\"" + spool + "\"}"] ==
                   "1";
        },
        kWaitMs));
    const std::string text = readFileText(prometheus);
    std::map<std::string, std::string> metrics = figuresOf(text, " ");
    const std::string spoolLabel = "spool=\"" + spool + "\"";
    EXPECT_EQ(metrics["talvo_messages_total{event=\"sent\"," + spoolLabel + "}"], "1");
    EXPECT_EQ(metrics["talvo_messages_total{event=\"received\"," + spoolLabel + "}"], "2");
    EXPECT_EQ(metrics["talvo_messages_total{event=\"failed\"," + spoolLabel + "}"], "0");
    EXPECT_EQ(metrics["talvo_spool_messages{folder=\"outbox\"," + spoolLabel + "}"], "0");
    EXPECT_EQ(metrics["talvo_device_resets_total{" + spoolLabel + "}"], "0");
    EXPECT_GT(std::atoll(metrics["talvo_start_time_seconds{" + spoolLabel + "}"].c_str()), 0);
    // The folder holds only the finished file, so nothing else the write leaves behind stays in
    // it.
    EXPECT_EQ(listDirectory(dir.at("textfile")), std::vector<std::string>{"talvo.prom"});

    std::string output;
    const std::string query = std::string(shippedDaemon()) + " --status " + settingsFile;
    EXPECT_EQ(runCommand(query, &output), 0) << output;
    // Comparing rfind at 0 with 0 checks that the output starts with this line.
    EXPECT_EQ(output.rfind("talvo-smsd is running (pid " + std::to_string(daemon.pid()) +
                               "); spool " + spool + "\n",
                           0),
              0u)
        << output;
    EXPECT_NE(output.find("  received:    2 messages\n"), std::string::npos) << output;

    EXPECT_EQ(stopDaemon(), 0);
    EXPECT_NE(readFileText(spool + "/status").find("\nstopped: "), std::string::npos);
    // Once the daemon has stopped, the status query exits with 3 and says when the daemon stopped.
    EXPECT_EQ(runCommand(query, &output), 3) << output;
    EXPECT_EQ(output.rfind("talvo-smsd is not running: it stopped at ", 0), 0u) << output;

    // Last, as it may skip: Prometheus's own checker, lint included.
    if (std::strlen(TALVO_PROMTOOL) == 0) {
        GTEST_SKIP() << "promtool was not found when the build was configured (scripts/test.sh "
                        "puts it in .tools/bin): the Prometheus file's format is not checked";
    }
    EXPECT_EQ(runCommand(std::string(TALVO_PROMTOOL) + " check metrics <" + prometheus, &output), 0)
        << output << text;
    // No output means the lint found nothing to report, not only that the format parses.
    EXPECT_EQ(output, "") << text;
}

// A datagram socket standing in for systemd's notification socket.
class NotifySocket {
  public:
    explicit NotifySocket(const std::string& path) {
        // Non-blocking, so collect returns once the queue is empty; close-on-exec, so the daemon
        // started from the test does not inherit the descriptor.
        fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        // A path longer than sun_path is cut short here, and the bind then takes the shortened
        // path.
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
        // bind fails when the path exists already; the tests check bound before going on.
        bound = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~NotifySocket() { close(fd); }
    // Collects what arrived since the last call into `received`.
    void collect() {
        char buffer[512];
        ssize_t length;
        // Each datagram becomes one entry. Any part past 512 bytes is lost, and an empty datagram
        // gives an empty string. The loop stops at the first failure, which includes the empty
        // queue.
        while ((length = recv(fd, buffer, sizeof buffer, 0)) >= 0) {
            received.emplace_back(buffer, static_cast<size_t>(length));
        }
    }
    bool bound = false;
    std::vector<std::string> received;

  private:
    int fd = -1;
};

using ServiceManagerTest = HooksTest;

TEST_F(ServiceManagerTest, ReadinessComesAfterTheBannerAndTheWatchdogIsPingedEveryPass) {
    NotifySocket notify(dir.at("notify"));
    ASSERT_TRUE(notify.bound);
    daemon.setEnvironment("NOTIFY_SOCKET", dir.at("notify"));
    // 120000000 microseconds is 120 seconds, so a ping on every pass is well within the limit.
    daemon.setEnvironment("WATCHDOG_USEC", "120000000");
    ASSERT_TRUE(sim.start());
    writeSettings(sim.device(), 3);
    ASSERT_TRUE(daemon.start(shippedDaemon(), {settingsFile}));
    // The event log is written by the daemon itself, so what it holds when
    // the readiness comes shows the order; the standard output reaches the
    // test through a copying thread, later.
    std::string logAtReady;
    ASSERT_TRUE(waitFor(
        [&] {
            notify.collect();
            if (notify.received.empty()) return false;
            // The log is read at the moment the first notification is seen, so it shows what the
            // daemon had logged by the time it declared itself ready.
            logAtReady = logEntries();
            return true;
        },
        kWaitMs));
    EXPECT_EQ(notify.received[0], "READY=1\nSTATUS=The phone answered; polling");
    EXPECT_NE(logAtReady.find(entry("Connection ok! Server started.\n")), std::string::npos)
        << logAtReady;
    EXPECT_TRUE(waitFor(
        [&] { return daemon.output().find("TALVO SMS SERVER [STARTED]") != std::string::npos; },
        kWaitMs))
        << daemon.output();

    ASSERT_TRUE(waitPasses(3));
    notify.collect();
    // Three passes must bring at least two pings.
    EXPECT_GE(std::count(notify.received.begin(), notify.received.end(), "WATCHDOG=1"), 2);
    EXPECT_EQ(stopDaemon(), 0);
    notify.collect();
    // The last message must be the stop notice, sent after all the pings.
    EXPECT_EQ(notify.received.back(), "STOPPING=1\nSTATUS=Stopping");
}

}  // namespace

// The modem's network in the status files, and the outbox held without
// using tries while the modem is not registered.
using NetworkTest = HooksTest;

TEST_F(NetworkTest, NotRegisteredHoldsTheOutboxWithItsTriesAndSendingResumesOnRegistration) {
    mkdir(dir.at("textfile").c_str(), 0755);
    const std::string prometheus = dir.at("textfile/talvo.prom");
    extraSettings = "[status]\nprometheus = " + prometheus + "\n";
    // With a one-second poll interval, the registration is checked again and again while the
    // message is held.
    deviceSettings = "readMode = notify\npollInterval = 1\n";
    // Searching, at -85 dBm (rssi 14), an LTE modem searching too.
    startAll({"--set", "creg=2", "--set", "cereg=2", "--set", "csq=14,99", "--set",
              "operator=Simulated"});
    const std::string queued = "\n+36301234567\nheld until registered\n";
    writeFileText(folder("outbox/HELD"), queued);

    ASSERT_TRUE(waitForLog("Outbox held: the modem is not registered to a network (searching); "
                           "nothing is sent and no try is used until it registers"))
        << logEntries();
    std::map<std::string, std::string> status;
    ASSERT_TRUE(waitFor(
        [&] {
            status = figuresOf(readFileText(spool + "/status"), ": ");
            return status["registration"] == "searching" && status["outbox"] == "1";
        },
        kWaitMs))
        << readFileText(spool + "/status");
    EXPECT_EQ(status["signal_dbm"], "-85");
    // While searching there is no operator: the status figure is empty and the log says "operator
    // not known".
    EXPECT_EQ(status["operator"], "");
    EXPECT_EQ(status["waiting"], "0");
    EXPECT_NE(logEntries().find(entry("Network: searching, signal -85 dBm, operator not known")),
              std::string::npos)
        << logEntries();
    // Several checks later, still held: nothing sent, the file as queued.
    const int checks = countCommands("AT+CREG?");
    ASSERT_TRUE(waitFor([&] { return countCommands("AT+CREG?") >= checks + 2; }, kWaitMs));
    EXPECT_EQ(sim.pdus().size(), 0u);
    // The held file keeps its exact text, so no try was counted in it.
    EXPECT_EQ(readFileText(folder("outbox/HELD")), queued);
    EXPECT_EQ(listDirectory(folder("waiting")), std::vector<std::string>{});
    ASSERT_TRUE(waitFor(
        [&] {
            return figuresOf(readFileText(prometheus), " ")["talvo_network_registered{spool=\"" +
                                                             spool + "\"}"] == "0";
        },
        kWaitMs))
        << readFileText(prometheus);
    std::string output;
    // Run here without skipping, so the registered=0 form of the file is checked too; the check at
    // the end covers the registered form.
    if (std::strlen(TALVO_PROMTOOL) != 0) {
        EXPECT_EQ(
            runCommand(std::string(TALVO_PROMTOOL) + " check metrics <" + prometheus, &output), 0)
            << output;
        EXPECT_EQ(output, "");
    }

    // Registered at home: the message goes out by itself, all six tries left.
    ASSERT_TRUE(sim.set({"creg=1"}));
    ASSERT_TRUE(waitFor([&] { return isSent("HELD"); }, kWaitMs)) << logEntries();
    // Six tries left after the send: the time held used none of them.
    EXPECT_EQ(fileLine(folder("sent/HELD"), 5), "6");
    // The modem refused nothing, so the send was tried only once the modem was registered.
    EXPECT_EQ(sim.refused().size(), 0u);
    ASSERT_TRUE(waitForLog("Sending resumes: the modem is registered to a network"));
    ASSERT_TRUE(waitFor(
        [&] {
            status = figuresOf(readFileText(spool + "/status"), ": ");
            return status["registration"] == "home" && status["operator"] == "Simulated";
        },
        kWaitMs))
        << readFileText(spool + "/status");
    EXPECT_EQ(status["signal_dbm"], "-85");
    ASSERT_TRUE(waitFor(
        [&] {
            std::map<std::string, std::string> metrics = figuresOf(readFileText(prometheus), " ");
            return metrics["talvo_network_registered{spool=\"" + spool + "\"}"] == "1";
        },
        kWaitMs));
    const std::string metrics = readFileText(prometheus);
    // The registration and operator are labels on a metric line, not figures of their own.
    EXPECT_NE(metrics.find("registration=\"home\",operator=\"Simulated\""), std::string::npos)
        << metrics;
    EXPECT_EQ(stopDaemon(), 0);

    // Last, as it may skip: Prometheus's own checker, lint included.
    if (std::strlen(TALVO_PROMTOOL) == 0) {
        GTEST_SKIP() << "promtool was not found when the build was configured (scripts/test.sh "
                        "puts it in .tools/bin): the Prometheus file's format is not checked";
    }
    EXPECT_EQ(runCommand(std::string(TALVO_PROMTOOL) + " check metrics <" + prometheus, &output), 0)
        << output << metrics;
    EXPECT_EQ(output, "") << metrics;
}

TEST_F(NetworkTest, ASendRefusedForWantOfANetworkStaysInTheOutboxWithItsTries) {
    // Registered at the start; the network goes between two checks.
    deviceSettings = "readMode = notify\npollInterval = 600\n";
    startAll({"--set", "creg=1", "--set", "operator=Simulated"});
    ASSERT_TRUE(waitForLog("Network: home, signal -73 dBm, operator Simulated")) << logEntries();
    ASSERT_TRUE(sim.set({"creg=2"}));
    const std::string queued = "\n+36301234567\nrefused for want of a network\n";
    writeFileText(folder("outbox/FIRST"), queued);
    ASSERT_TRUE(waitForLog("Outgoing message kept in the outbox, no try used: refused with +CMS "
                           "ERROR: 331 and the modem is not registered (" +
                           folder("outbox/FIRST") + ")"))
        << logEntries();
    // The one send the modem refused is the one tried before the network was known to be gone.
    EXPECT_EQ(sim.refused().size(), 1u);
    // The file is waited for because it may be out of the outbox for a moment while its send is
    // under way.
    ASSERT_TRUE(waitFor([&] { return pathExists(folder("outbox/FIRST")); }, kWaitMs));
    EXPECT_EQ(readFileText(folder("outbox/FIRST")), queued);
    EXPECT_EQ(listDirectory(folder("waiting")), std::vector<std::string>{});
    // Held now: a second message is not tried either. The pass that files
    // a message received after it was queued has seen it.
    const std::string second = "\n+36301234567\nnot tried\n";
    writeFileText(folder("outbox/SECOND"), second);
    // Filing a message received after the second file was queued shows that a pass has gone by
    // with the second file in the outbox.
    ASSERT_EQ(sim.deliver("+36701234567", "after the refusal"), 1);
    ASSERT_TRUE(waitFor([&] { return listDirectory(folder("inbox")).size() == 1; }, kWaitMs))
        << logEntries();
    // Still one submission, the refused one: the second message was never handed to the modem.
    EXPECT_EQ(sim.pdus().size(), 1u);
    EXPECT_EQ(readFileText(folder("outbox/SECOND")), second);
    // The hold is logged once when it starts, not once for each message or pass.
    EXPECT_EQ(countOf(logEntries(), entry("Outbox held: the modem is not registered to a network "
                                          "(searching); nothing is sent and no try is used until "
                                          "it registers")),
              1u);
    EXPECT_EQ(stopDaemon(), 0);
}
