/*
 * Tests the --status code. It covers parsing of status text, the state decision with a stubbed
 * process check, time and duration formatting, the exact report layout, and the whole command run
 * against settings and status files in a temporary directory. A last test runs the reader and
 * replaceFile from status_writer in a child process with a time limit, and checks that a FIFO at
 * the status path or its hidden name makes both fail rather than block.
 */
#include "server/ops/status_query.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "server/ops/status_writer.h"
#include "util/testing/bounded_child.h"
#include "util/testing/temp_dir.h"

namespace {

// A status file as a running daemon writes it: pid and started are present, there is no stopped
// key, all eight counters are set, and there are no modem lines. The last answer is 2 h 1 min 5 s
// after the start.
const char kRunningText[] =
    "pid: 4242\n"
    "started: 2024-04-17T15:23:52+02:00\n"
    "last_answer: 2024-04-17T17:24:57+02:00\n"
    "sent: 12\n"
    "failed: 3\n"
    "deleted: 1\n"
    "received: 40\n"
    "reports: 11\n"
    "outbox: 2\n"
    "waiting: 1\n"
    "resets: 0\n";

TEST(StatusQueryTest, ReadsKeyValueLines) {
    // "no colon here" is dropped and "stopped:" is kept with an empty value, giving the 11 keys of
    // kRunningText plus one, 12 in all.
    StatusValues values = parseStatusText(std::string(kRunningText) + "no colon here\nstopped:\n");
    EXPECT_EQ(values.size(), 12u);
    EXPECT_EQ(values["pid"], "4242");
    EXPECT_EQ(values["started"], "2024-04-17T15:23:52+02:00");
    EXPECT_EQ(values["resets"], "0");
    EXPECT_EQ(values["stopped"], "");
}

TEST(StatusQueryTest, TellsRunningStoppedEndedAndUnknownApart) {
    struct Case {
        std::string text;
        bool processRunning;
        InstanceState state;
    };
    // The stopped case needs no live process. The last two cases lack pid and started, so they are
    // kUnknown even though the stub would report a running process.
    const Case cases[] = {
        {kRunningText, true, InstanceState::kRunning},
        {kRunningText, false, InstanceState::kEnded},
        {std::string(kRunningText) + "stopped: 2024-04-17T18:00:00+02:00\n", false,
         InstanceState::kStopped},
        {"", true, InstanceState::kUnknown},
        {"something else entirely\n", true, InstanceState::kUnknown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Records the pid the stub was asked about, to check that the pid field reaches the check
        // as the number 4242.
        pid_t asked = 0;
        InstanceState state = judgeInstance(parseStatusText(c.text), [&](pid_t pid) {
            asked = pid;
            return c.processRunning;
        });
        EXPECT_EQ(state, c.state);
        if (c.state == InstanceState::kRunning) {
            EXPECT_EQ(asked, 4242);
        }
    }
}

TEST(StatusQueryTest, TimesAreReadWithTheirOffset) {
    // All three strings are the same instant, 13:23:52 UTC, written with different offsets, so the
    // offset must be subtracted, not added.
    EXPECT_EQ(parseStatusTime("2024-04-17T15:23:52+02:00"), 1713360232);
    EXPECT_EQ(parseStatusTime("2024-04-17T10:23:52-03:00"), 1713360232);
    EXPECT_EQ(parseStatusTime("2024-04-17T13:23:52+00:00"), 1713360232);
    EXPECT_EQ(parseStatusTime(""), -1);
    // Text with no seconds and no offset is rejected, as is a valid time followed by more text.
    EXPECT_EQ(parseStatusTime("2024-04-17 15:23"), -1);
    EXPECT_EQ(parseStatusTime("2024-04-17T15:23:52+02:00 and more"), -1);
}

TEST(StatusQueryTest, DurationsForAPerson) {
    struct Case {
        long long seconds;
        const char* text;
    };
    // 59 and 60 are where seconds give way to minutes, and exact multiples drop the smaller unit.
    // 273600 is 3 × 86400 + 4 × 3600.
    const Case cases[] = {{0, "0 s"},    {59, "59 s"},        {60, "1 min"},  {302, "5 min 2 s"},
                          {3600, "1 h"}, {7500, "2 h 5 min"}, {86400, "1 d"}, {273600, "3 d 4 h"}};
    for (const Case& c : cases) EXPECT_EQ(durationText(c.seconds), c.text) << c.seconds;
}

TEST(StatusQueryTest, DescribesARunningInstance) {
    // last_answer is 1713360232 + 7265 = 1713367497, so `now` is 3 s after it. started is 7268 s
    // before `now`: 7268 / 3600 = 2 h and 68 / 60 = 1 min, with the 8 s dropped.
    std::time_t now = 1713367500;  // 3 s after the last answer
    EXPECT_EQ(
        describeInstance(parseStatusText(kRunningText), InstanceState::kRunning, "/var/sms", now),
        "talvo-smsd is running (pid 4242); spool /var/sms\n"
        "  started:     2024-04-17T15:23:52+02:00 (2 h 1 min ago)\n"
        "  last answer: 2024-04-17T17:24:57+02:00 (3 s ago)\n"
        "  sent:        12 messages accepted by the phone\n"
        "  failed:      3 send attempts refused\n"
        "  deleted:     1 messages given up\n"
        "  received:    40 messages\n"
        "  reports:     11 delivery reports\n"
        "  outbox:      2 messages to send\n"
        "  waiting:     1 messages to send again\n"
        "  resets:      0 resets of the phone link\n");
}

// A value of any length stays whole on its own line (found by fuzzing: a
// line of the report was cut at 255 bytes with its line feed, so the next
// row ran on in the same line and the report did not end with one).
TEST(StatusQueryTest, ALongValueStaysWholeOnItsLine) {
    // Each expected text includes what follows the row, the next label or the report's end, so a
    // value split across lines or run into the next row would not match.
    const std::string longValue(300, '7');
    const struct {
        const char* name;
        std::string file;
        std::string line;
    } cases[] = {
        {"a middle row", "pid: 1\nsent: " + longValue + "\n",
         "\n  sent:        " + longValue + " messages accepted by the phone\n  failed:      "},
        {"the last row", "pid: 1\nresets: " + longValue + "\n",
         "\n  resets:      " + longValue + " resets of the phone link\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The state is passed in directly, so a file holding pid and the one counter is enough.
        // The other rows and the times come out empty or as "-".
        const std::string report = describeInstance(parseStatusText(c.file),
                                                    InstanceState::kRunning, "/var/sms", 0);
        EXPECT_NE(report.find(c.line), std::string::npos) << report;
        // The report must end with a line feed even when the long value is on its last row.
        EXPECT_EQ(report.back(), '\n');
    }
}

TEST(StatusQueryTest, TellsTheModemsStateWhereTheFileHoldsIt) {
    std::time_t now = 1713367500;
    struct Case {
        std::string lines;
        std::string told;
    };
    // In the second case registration, signal and operator are present but empty. So the network
    // line falls back to "not known" and leaves out the signal and the operator.
    const Case cases[] = {
        {"sim: READY\nregistration: roaming\nsignal_dbm: -71\noperator: Telekom HU\n"
         "errors_in_a_row: 0\n",
         "  sim:         READY\n"
         "  network:     roaming, signal -71 dBm, Telekom HU\n"
         "  errors:      0 commands refused in a row\n"},
        {"sim: SIM PUK\nregistration: \nsignal_dbm: \noperator: \nerrors_in_a_row: 7\n",
         "  sim:         SIM PUK\n"
         "  network:     not known\n"
         "  errors:      7 commands refused in a row\n"},
    };
    // The report without modem lines is the expected prefix, so the modem lines must follow every
    // counter row and appear only when sim is present.
    const std::string counts = describeInstance(parseStatusText(kRunningText),
                                                InstanceState::kRunning, "/var/sms", now);
    for (const Case& c : cases) {
        EXPECT_EQ(describeInstance(parseStatusText(kRunningText + c.lines), InstanceState::kRunning,
                                   "/var/sms", now),
                  counts + c.told);
    }
}

// Each test gets a fresh temporary directory, with the settings file path inside it.
class StatusCommandTest : public ::testing::Test {
  protected:
    // Runs --status on the settings file; what it printed goes to `out`.
    int run(const char* settings) {
        std::FILE* file = std::tmpfile();
        // Both streams go to one temporary file, so `out` holds everything printed, error lines
        // included.
        int status = printInstanceStatus(settings, file, file);
        std::rewind(file);
        out.clear();
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, file) != nullptr) out += buffer;
        std::fclose(file);
        return status;
    }

    TempDir dir;
    std::string settings = dir.at("smsconf.ini");
    std::string out;
};

TEST_F(StatusCommandTest, ReadsTheStatusFileOfTheSpoolTheSettingsName) {
    writeFileText(settings, "[directories]\nspool = " + dir.path() + "\n");
    // The spool is the temporary directory, which has no status file yet, so the result is 4 with
    // the system's error text.
    EXPECT_EQ(run(settings.c_str()), 4);
    EXPECT_NE(out.find("cannot read " + dir.at("status") + ": No such file or directory"),
              std::string::npos)
        << out;

    writeFileText(dir.at("status"),
                  std::string(kRunningText) + "stopped: 2024-04-17T18:00:00+02:00\n");
    EXPECT_EQ(run(settings.c_str()), 3);
    // rfind(text, 0) == 0 checks that the report begins with this text.
    EXPECT_EQ(out.rfind("talvo-smsd is not running: it stopped at 2024-04-17T18:00:00+02:00; "
                        "spool " +
                            dir.path() + "\n",
                        0),
              0u)
        << out;
    EXPECT_NE(out.find("  received:    40 messages\n"), std::string::npos) << out;

    // A settings path that does not exist is refused before any spool is looked at, and only this
    // one line is printed.
    EXPECT_EQ(run(dir.at("missing.ini").c_str()), 4);
    EXPECT_EQ(out, "talvo-smsd: cannot read the settings file " + dir.at("missing.ini") + "\n");
}

// A FIFO where the status file belongs (or where the daemon writes it
// first) is never waited on: --status says it cannot read it.
TEST(StatusQueryTest, AFifoAtTheStatusFileIsNotWaitedOn) {
    TempDir dir;
    const std::string spool = dir.at("spool");
    ASSERT_EQ(mkdir(spool.c_str(), 0755), 0);
    const std::string settings = dir.at("smsconf.ini");
    writeFileText(settings, "[directories]\nspool = " + spool + "\n");
    ASSERT_EQ(mkfifo((spool + kStatusFile).c_str(), 0600), 0);
    // runInChildWithin limits the call to 5000 ms in a child process, so an open that waits on the
    // FIFO shows up as a failed expectation instead of a hung test.
    EXPECT_EQ(runInChildWithin(
                  [&] {
                      std::FILE* sink = std::fopen("/dev/null", "w");
                      return printInstanceStatus(settings.c_str(), sink, sink);
                  },
                  5000),
              static_cast<int>(InstanceState::kUnknown));

    // The test takes this to be the hidden name replaceFile writes first; a FIFO there must make
    // the replace fail without waiting and without writing.
    const std::string hidden = spool + "/.status.new";
    ASSERT_EQ(mkfifo(hidden.c_str(), 0600), 0);
    const int error =
        runInChildWithin([&] { return replaceFile(spool + kStatusFile, "pid: 1\n"); }, 5000);
    // The failure message reads -1 as the time limit passing, and 0 as the write succeeding
    // through the FIFO.
    EXPECT_NE(error, -1) << "waited on the FIFO";
    EXPECT_NE(error, 0) << "wrote through the FIFO";
    struct stat status;
    // The FIFO must still be there, as a FIFO: replaceFile gives up before reaching its unlink.
    ASSERT_EQ(lstat(hidden.c_str(), &status), 0);
    EXPECT_TRUE(S_ISFIFO(status.st_mode));
}

}  // namespace
