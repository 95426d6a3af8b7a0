#include "server/link/device_monitor.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "server/testing/log_text.h"
#include "util/pseudo_terminal.h"
#include "util/testing/temp_dir.h"

namespace {

// A phone link that records what the monitor does with it.
class FakeConnection : public PhoneConnection {
  public:
    int connect() override {
        calls.push_back("connect");
        if (!connectResults.empty()) {
            connectResult = connectResults.front();
            connectResults.erase(connectResults.begin());
        }
        if (connectResult == 0) link = LinkCheck();
        return connectResult;
    }
    LinkCheck checkLink() override { return link; }
    bool restartAnnouncements() override {
        calls.push_back("announcements");
        if (announcementsTaken) link = LinkCheck();
        return announcementsTaken;
    }
    void resetModem() override { calls.push_back("reset modem"); }
    LinkCheck link;
    std::vector<int> connectResults;  // taken in turn, then connectResult stays
    bool announcementsTaken = false;
    void disconnect() override { calls.push_back("disconnect"); }
    void lock() override { calls.push_back("lock"); }
    void unlock() override { calls.push_back("unlock"); }

    int connectResult = 0;
    std::vector<std::string> calls;
};

class DeviceMonitorTest : public ::testing::Test {
  protected:
    DeviceMonitorTest() {
        std::string logPath = dir.at("smslog");
        log.setPath(logPath.c_str());
    }
    std::string logEntries() const { return logEntriesOf(dir.at("smslog")); }

    TempDir dir;
    EventLog log;
    Heartbeat heartbeat;
    FakeConnection phone;
    std::vector<std::string> pauses;  // what the monitor slept, in order
    std::string device = dir.at("ttyUSB0");
    DeviceMonitor monitor{
        heartbeat, phone, device.c_str(), log, DeviceMonitor::Timings{20000, 5000}, [this](int ms) {
            pauses.push_back(std::to_string(ms));
        }};
};

const char kAction[] = "The device is not active... taking action!";

TEST_F(DeviceMonitorTest, ResetsThePhoneOnlyWhenTheHeartbeatStoodStillForAPeriod) {
    monitor.setResetHook([this] { phone.calls.push_back("reset hook"); });
    monitor.check();  // the first check only takes note
    heartbeat.advance();
    monitor.check();
    EXPECT_TRUE(phone.calls.empty());
    EXPECT_EQ(pauses, (std::vector<std::string>{"20000", "20000"}));
    EXPECT_EQ(logEntries(), "");

    pauses.clear();
    monitor.check();  // the loop did not move
    EXPECT_EQ(phone.calls,
              (std::vector<std::string>{"reset hook", "lock", "disconnect", "connect", "unlock"}));
    EXPECT_EQ(pauses, (std::vector<std::string>{"5000", "5000", "20000"}));
    EXPECT_EQ(logEntries(), entry(kAction) + entry("Connected to the phone again"));

    phone.calls.clear();
    heartbeat.advance();
    monitor.check();
    EXPECT_TRUE(phone.calls.empty());
}

TEST_F(DeviceMonitorTest, DeadPhoneIsTriedAgainAtEveryCheck) {
    phone.connectResult = -2;
    for (int check = 0; check < 3; ++check) monitor.check();
    EXPECT_EQ(logEntries(), entry(kAction) + entry("Couldn't connect to device") + entry(kAction) +
                                entry("Couldn't connect to device"));
    EXPECT_EQ(std::count(phone.calls.begin(), phone.calls.end(), "connect"), 2);
}

TEST_F(DeviceMonitorTest, LogsASignOfLifeEverySixteenChecks) {
    for (int check = 1; check <= 32; ++check) {
        heartbeat.advance();
        monitor.check();
        std::string expected =
            check < 16   ? ""
            : check < 32 ? entry("Device monitor test: ok")
                         : entry("Device monitor test: ok") + entry("Device monitor test: ok");
        ASSERT_EQ(logEntries(), expected) << "after check " << check;
    }
    EXPECT_TRUE(phone.calls.empty());
}

// The reset of a stalled phone waits while the loop holds the phone between
// a send and its filing: a reconnect that cannot open the device ends the
// process, and must never do so with a sent message not yet filed.
TEST(DeviceMonitorResetTest, WaitsUntilTheLoopHasFiledItsMessage) {
    TempDir dir;
    const std::string filed = dir.at("filed");
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        Settings settings;
        settings.deviceFile = dir.at("vanished-tty");
        GsmModem modem;
        ModemConnection connection(modem, settings);
        EventLog log(dir.at("smslog").c_str());
        Heartbeat heartbeat;
        DeviceMonitor monitor(heartbeat, connection, settings.deviceFile.c_str(), log, {0, 0},
                              [](int) {});
        std::atomic<bool> holding{false};
        std::thread loop([&] {
            std::lock_guard<SmsPhone> hold(modem);  // as sendOutbox does
            holding = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            writeFileText(filed, "filed\n");
        });
        while (!holding) std::this_thread::yield();
        monitor.check();
        monitor.check();  // stalled: the reset ends the process once it may
        _exit(0);         // not reached
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 255);
    EXPECT_EQ(readFileText(filed), "filed\n");
}

TEST_F(DeviceMonitorTest, AnyNumberOfAnswersBetweenTwoChecksCountsAsMovement) {
    // A busy pass may see hundreds of answers between two checks; a count
    // that wrapped (at 400 it once did) showed 401 of them as none.
    for (int answers : {1, 400, 401, 802, 100000}) {
        monitor.check();
        for (int i = 0; i < answers; ++i) heartbeat.advance();
        monitor.check();
        heartbeat.advance();
        EXPECT_TRUE(phone.calls.empty()) << answers << " answers";
    }
}

TEST(NudgeDeviceTest, NeverCreatesOrChangesAFileAtTheDevicePath) {
    TempDir dir;
    std::string vanished = dir.at("ttyUSB0");
    DeviceMonitor::nudgeDevice(vanished.c_str());
    EXPECT_FALSE(pathExists(vanished));

    std::string regular = dir.at("regular");
    writeFileText(regular, "do not touch\n");
    DeviceMonitor::nudgeDevice(regular.c_str());
    EXPECT_EQ(readFileText(regular), "do not touch\n");

    DeviceMonitor::nudgeDevice(dir.path().c_str());
    EXPECT_TRUE(listDirectory(dir.path()) == std::vector<std::string>{"regular"});
}

TEST(NudgeDeviceTest, WritesOkToACharacterDevice) {
    PseudoTerminal pair;
    std::string error;
    ASSERT_TRUE(openPseudoTerminal(&pair, &error)) << error;
    int master = pair.master;
    const std::string& device = pair.terminalPath;
    // Keep one descriptor of the terminal open, so that the nudge's close
    // does not hang the line up before the master has read.
    int keep = open(device.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(keep, 0);

    DeviceMonitor::nudgeDevice(device.c_str());

    pollfd ready = {master, POLLIN, 0};
    ASSERT_EQ(poll(&ready, 1, 2000), 1);
    char buffer[16] = {};
    ssize_t count = read(master, buffer, sizeof buffer - 1);
    ASSERT_GT(count, 0);
    EXPECT_EQ(std::string(buffer, 2), "OK");
    close(keep);
    close(master);
}

// What the link needs comes before the heartbeat: a set-up at the first
// check, and after a failed one tries after 1, 2, 4, 8 and then every 16
// checks, never at every check; a reset after the 3rd, 6th, 12th... failed
// try of a modem that answers.
TEST_F(DeviceMonitorTest, FailedSetUpIsTriedAgainWithBackOffAndAResetNowAndThen) {
    phone.link = {LinkCheck::Need::kSetUp, "the modem restarted (RDY)", true};
    phone.connectResult = 1;  // answers, but its set-up does not finish
    std::vector<int> triedAt;
    std::vector<int> resetAt;
    for (int check = 1; check <= 80; ++check) {
        phone.calls.clear();
        heartbeat.advance();
        monitor.check();
        if (std::count(phone.calls.begin(), phone.calls.end(), "connect") == 1) triedAt.push_back(check);
        if (std::count(phone.calls.begin(), phone.calls.end(), "reset modem") == 1) {
            resetAt.push_back(check);
        }
    }
    EXPECT_EQ(triedAt, (std::vector<int>{1, 2, 4, 8, 16, 32, 48, 64, 80}));
    EXPECT_EQ(resetAt, (std::vector<int>{8, 48})) << "after 3 and 6 failures (then after 12)";
    EXPECT_NE(logEntries().find(entry("Setting the phone up again: the modem restarted (RDY)")),
              std::string::npos)
        << logEntries();
    EXPECT_EQ(std::count(pauses.begin(), pauses.end(), "20000"), 80) << "one period a check";
    EXPECT_EQ(std::count(pauses.begin(), pauses.end(), "5000"), 0) << "no nudge while the heartbeat moves";
}

TEST_F(DeviceMonitorTest, SetUpThatGoesThroughEndsTheBackOff) {
    phone.link = {LinkCheck::Need::kSetUp, "the line to /dev/ttyUSB0 is closed", false};
    phone.connectResults = {-2, -2, 0};
    std::vector<std::string> seen;
    for (int check = 1; check <= 6; ++check) {
        phone.calls.clear();
        heartbeat.advance();
        monitor.check();
        seen.push_back(phone.calls.empty() ? "-" : phone.calls.back());
    }
    // Tries at checks 1, 2 and 4; held across the set-up; then the heartbeat
    // is watched again from the set-up on.
    EXPECT_EQ(seen, (std::vector<std::string>{"unlock", "unlock", "-", "unlock", "-", "-"}));
    EXPECT_EQ(std::count(phone.calls.begin(), phone.calls.end(), "reset modem"), 0);
    EXPECT_NE(logEntries().find(entry("Couldn't connect to device")), std::string::npos);
    phone.calls.clear();
    monitor.check();  // the heartbeat stood still for a whole period since
    EXPECT_EQ(phone.calls,
              (std::vector<std::string>{"lock", "disconnect", "connect", "unlock"}));
}

TEST_F(DeviceMonitorTest, LockedSimOrAVanishedDeviceIsNeverReset) {
    for (const char* reason : {"its set-up did not finish", "the line to /dev/x is closed"}) {
        phone.link = {LinkCheck::Need::kSetUp, reason, false};
        phone.connectResult = 1;
        for (int check = 0; check < 100; ++check) {
            heartbeat.advance();
            monitor.check();
        }
        EXPECT_EQ(std::count(phone.calls.begin(), phone.calls.end(), "reset modem"), 0) << reason;
    }
}

TEST_F(DeviceMonitorTest, RefusedAnnouncementsAreAskedForAgainWithBackOff) {
    phone.link = {LinkCheck::Need::kAnnouncements, "", false};
    std::vector<int> askedAt;
    for (int check = 1; check <= 9; ++check) {
        phone.calls.clear();
        phone.announcementsTaken = check == 8;
        heartbeat.advance();
        monitor.check();
        if (!phone.calls.empty()) askedAt.push_back(check);
    }
    EXPECT_EQ(askedAt, (std::vector<int>{1, 2, 4, 8}));
    EXPECT_EQ(phone.link.need, LinkCheck::Need::kNothing);
}

}  // namespace
