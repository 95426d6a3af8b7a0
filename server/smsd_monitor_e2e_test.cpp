// End-to-end: the device monitor resetting a phone that stopped answering.
#include <unistd.h>

#include <string>

#include "server/testing/smsd_fixture.h"

namespace {

using MonitorTest = SmsdFixture;

// The line the device monitor logs before it resets the phone; the tests look for it and count it.
const char kAction[] = "The device is not active... taking action!";

int occurrences(const std::string& text, const std::string& part) {
    int count = 0;
    // The search resumes one character past each hit, so overlapping matches count: "aa" occurs
    // twice in "aaa".
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

TEST_F(MonitorTest, StalledPhoneIsDisconnectedAndConnectedAgain) {
    startAll({}, 10);
    ASSERT_TRUE(waitPasses(2));
    EXPECT_EQ(logEntries().find(kAction), std::string::npos);
    // AT+CMGF=0 is sent when the phone is initialised; this count is the baseline that the wait
    // below compares against to see a new initialisation.
    int connects = countCommands("AT+CMGF=0");
    ASSERT_TRUE(sim.setMode({"silent"}));
    // The monitor gets 30000 ms to notice the silence, longer than kWaitMs.
    ASSERT_TRUE(waitForLog(entry(kAction), 30000)) << logEntries();
    ASSERT_TRUE(sim.setMode({}));

    // The link is closed and the phone initialised again; the loop goes on.
    ASSERT_TRUE(waitFor([&] { return countCommands("AT+CMGF=0") > connects; }, kWaitMs));
    std::string log = logEntries();
    EXPECT_NE(log.find(entry(kAction) + entry("Closing connection...")), std::string::npos) << log;
    ASSERT_EQ(sim.deliver("+36701234567", "after the reset"), 1);
    ASSERT_TRUE(waitFor([&] { return !sim.slotFilled(1); }, kWaitMs));
    ASSERT_EQ(listDirectory(folder("inbox")).size(), 1u);
    EXPECT_EQ(fileLine(folder("inbox/") + listDirectory(folder("inbox"))[0], 2), "after the reset");
    EXPECT_EQ(stopDaemon(), 0);
}

TEST_F(MonitorTest, DeadPhoneIsTriedAgainAtEveryCheck) {
    startAll({}, 10);
    ASSERT_TRUE(sim.setMode({"silent"}));
    // Two occurrences show the monitor acted again at a later check while the phone stayed silent.
    ASSERT_TRUE(waitFor([&] { return occurrences(logEntries(), entry(kAction)) >= 2; }, 40000))
        << logEntries();
    std::string log = logEntries();
    EXPECT_NE(log.find(entry(kAction) + entry("Closing connection...") +
                       entry("Couldn't connect to device")),
              std::string::npos)
        << log;
    EXPECT_NE(daemon.output().find("Cannot connect to phone!\n"), std::string::npos);
    EXPECT_EQ(stopDaemon(), 0);
}

TEST_F(MonitorTest, VanishedDeviceLeavesNoFileInItsPlace) {
    std::string link = dir.at("ttyUSB-modem");
    ASSERT_TRUE(sim.start({"--link", link}));
    writeSettings(link, 10);
    ASSERT_TRUE(daemon.start(testTimersDaemon(), {settingsFile}));
    // "Memory slots" in the output shows the daemon has reached the phone through the link.
    ASSERT_TRUE(waitFor([&] { return daemon.output().find("Memory slots") != std::string::npos; },
                        kWaitMs));
    ASSERT_TRUE(sim.setMode({"silent"}));
    ASSERT_TRUE(waitForLog(entry(kAction), 30000)) << logEntries();
    // Only the link is removed, so opening the device path now fails with ENOENT.
    ASSERT_EQ(unlink(link.c_str()), 0);  // the USB modem is gone

    // Reconnecting cannot open the device: the process ends with 255, and
    // the nudge did not leave a file at the device path.
    EXPECT_EQ(daemon.waitForExit(kWaitMs), 255);
    // The reconnect attempt must not have created a file at the device path.
    EXPECT_FALSE(pathExists(link));
    EXPECT_NE(daemon.errors().find(link + ": No such file or directory"), std::string::npos)
        << daemon.errors();
}

}  // namespace
