// End-to-end: the real daemon's start-up and stop against the simulated modem.
#include <signal.h>
#include <sys/stat.h>

#include <string>

#include "e2e/testing/smsd_fixture.h"
#include "phone/port_lock.h"

namespace {

using StartupTest = SmsdFixture;

// Checks the start banner text, the folders created, the first log entries and the first modem
// commands. It then stops with SIGTERM and starts again on the same spool to check that nothing is
// created a second time.
TEST_F(StartupTest, StartsWithBannersLogEntriesAndTheSpoolTree) {
    startAll();
    // The directories are created in this exact order: the spool, logs, folders, then the six
    // message folders. Only the last line ends in "\r\n". The match below is a prefix match, so
    // later output may follow.
    std::string expectedStart =
        "Using config file: " + settingsFile + "\n" + "Working in directory: " + spool + "\n" +
        "Creating directory:" + spool + "\n" + "Creating directory:" + spool + "/logs\n" +
        "Creating directory:" + spool + "/folders\n" + "Creating directory:" + spool +
        "/folders/inbox\n" + "Creating directory:" + spool + "/folders/outbox\n" +
        "Creating directory:" + spool + "/folders/waiting\n" + "Creating directory:" + spool +
        "/folders/sent\n" + "Creating directory:" + spool + "/folders/deleted\n" +
        "Creating directory:" + spool + "/folders/received\n" + "TALVO SMS SERVER [STARTED]\n" +
        "Memory slots: 3\r\n";
    // The monitor thread prints its startup code after the line the start
    // waits for.
    EXPECT_TRUE(waitFor(
        [&] {
            return daemon.output().find("Device monitor thread startup code: 0\n") !=
                   std::string::npos;
        },
        kWaitMs));
    // Read after the wait, so the monitor line is in it. Only the first expectedStart.size()
    // characters are compared with the expected start.
    std::string output = daemon.output();
    EXPECT_EQ(output.substr(0, expectedStart.size()), expectedStart);
    // The expected text keeps the space between ". " and the newline; the daemon must print
    // exactly that.
    EXPECT_NE(output.find("Device monitor thread started for " + sim.device() + ". \n"),
              std::string::npos);
    // The expected names are in alphabetical order, so this vector comparison holds only while
    // listDirectory returns them in that order.
    EXPECT_EQ(listDirectory(folder("")), (std::vector<std::string>{"deleted", "inbox", "outbox",
                                                                   "received", "sent", "waiting"}));

    // rfind with start position 0 can only match at 0. It returns 0 exactly when the log begins
    // with these three entries, and npos otherwise.
    EXPECT_EQ(logEntries().rfind(entry("Using config file: " + settingsFile) +
                                     entry("Trying to connect to device...\n") +
                                     entry("Connection ok! Server started.\n"),
                                 0),
              0u)
        << logEntries();
    // The phone was woken (an Escape first, ending any PDU entry a previous
    // host left, which the modem's log shows in front of the first AT), set
    // up (echo off, numeric errors, its IMEI and SIM asked), put into PDU
    // mode and initialised (three plain "AT").
    std::vector<std::string> commands = sim.commands();
    // Guards the range below: begin() + 10 on a vector with fewer than ten commands would be
    // undefined.
    ASSERT_GE(commands.size(), 10u);
    // "\\x1BAT" is the literal text backslash, x, 1, B, A, T as the modem's log records it, not an
    // escape byte.
    EXPECT_EQ(std::vector<std::string>(commands.begin(), commands.begin() + 10),
              (std::vector<std::string>{"\\x1BAT", "AT", "ATE0", "AT+CMEE=1", "AT+CGSN", "AT+CPIN?",
                                        "AT+CMGF=0", "AT", "AT", "AT"}));
    // Lets the daemon run two passes in normal operation before it gets the stop signal.
    ASSERT_TRUE(waitPasses(2));

    EXPECT_EQ(stopDaemon(SIGTERM), 0);
    EXPECT_EQ(output = daemon.output(), output.substr(0, output.find("Stoping")) +
                                            "Stoping talvo sms...\n\nTALVO SMS SERVER [STOPED]\n");
    std::string log = logEntries();
    // Both entries must be the very last in the log, with nothing logged after "Server stoped.".
    std::string ending = entry("Closing connection...") + entry("Server stoped.\n");
    EXPECT_EQ(log.substr(log.size() - ending.size()), ending);
    // Nothing at all may reach standard error during the start or the stop.
    EXPECT_EQ(daemon.errors(), "");

    // A second start finds the tree and creates nothing.
    ASSERT_TRUE(daemon.start(shippedDaemon(), {settingsFile}));
    // "Memory slots" follows the folder creation lines in a first start. Once it appears, this
    // start is past the point where it would have created anything.
    ASSERT_TRUE(waitFor([&] { return daemon.output().find("Memory slots") != std::string::npos; },
                        kWaitMs));
    EXPECT_EQ(daemon.output().find("Creating directory:"), std::string::npos);
    // Uses SIGINT so that a second stop signal is covered here too.
    EXPECT_EQ(stopDaemon(SIGINT), 0);
}

// The parameter is the signal number sent to stop the daemon.
class StopSignalTest : public SmsdFixture, public ::testing::WithParamInterface<int> {};

// Each signal must end the daemon with status 0 and the stop banner at the very end of standard
// output. "Server stoped." must appear somewhere in the log.
TEST_P(StopSignalTest, EndsWithTheStopBannerAndStatusZero) {
    startAll();
    ASSERT_TRUE(waitPasses(1));
    EXPECT_EQ(stopDaemon(GetParam()), 0);
    std::string output = daemon.output();
    const std::string ending = "Stoping talvo sms...\n\nTALVO SMS SERVER [STOPED]\n";
    ASSERT_GE(output.size(), ending.size());
    EXPECT_EQ(output.substr(output.size() - ending.size()), ending);
    EXPECT_NE(logEntries().find(entry("Server stoped.\n")), std::string::npos);
}

// sigabbrev_np gives the name without the "SIG" prefix, so the instances are named INT, TERM and
// QUIT.
INSTANTIATE_TEST_SUITE_P(EachStopSignal, StopSignalTest,
                         ::testing::Values(SIGINT, SIGTERM, SIGQUIT),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(sigabbrev_np(info.param));
                         });

// The device path is in the temporary directory and does not exist. The daemon must exit with 255
// and report the path with the system's error text. The last log entry must be the connect
// attempt, with no folders tree made.
TEST_F(StartupTest, MissingDeviceEndsWithStatus255) {
    std::string device = dir.at("no-such-tty");
    writeSettings(device, 3);
    ASSERT_TRUE(daemon.start(shippedDaemon(), {settingsFile}));
    EXPECT_EQ(daemon.waitForExit(kWaitMs), 255);
    EXPECT_NE(daemon.errors().find(device + ": No such file or directory"), std::string::npos)
        << daemon.errors();
    std::string log = logEntries();
    std::string last = entry("Trying to connect to device...\n");
    ASSERT_GE(log.size(), last.size());
    EXPECT_EQ(log.substr(log.size() - last.size()), last);
    // The log is written before the connection fails, but the folders tree is only made after a
    // successful connection.
    EXPECT_FALSE(pathExists(spool + "/folders"));
}

// The sample settings' device, a console: refused with its own status, so
// that the service unit does not restart the daemon until it is set.
TEST_F(StartupTest, PlaceholderDeviceEndsWithStatus78AndCreatesNothing) {
    // Unlike a missing device, this refusal comes before the spool exists at all, so not even the
    // log directory is made.
    writeSettings("/dev/tty0", 3);
    ASSERT_TRUE(daemon.start(shippedDaemon(), {settingsFile}));
    EXPECT_EQ(daemon.waitForExit(kWaitMs), 78);
    EXPECT_NE(daemon.errors().find(settingsFile + ": deviceFile is /dev/tty0, the placeholder of "
                                                  "the sample settings"),
              std::string::npos)
        << daemon.errors();
    EXPECT_FALSE(pathExists(spool));
}

// A phone that cannot be set up ends the daemon with status 0, not a failure status. The log
// directory exists, but no folders tree.
TEST_F(StartupTest, PhoneRefusingPduModeEndsWithStatusZeroAndNoFoldersTree) {
    // A phone that answers ERROR to AT+CMGF=0 fails the connection as one
    // that does not answer at all, without the 10-second waits.
    ASSERT_TRUE(sim.start({"--cmgf-error"}));
    writeSettings(sim.device(), 3);
    ASSERT_TRUE(daemon.start(shippedDaemon(), {settingsFile}));
    EXPECT_EQ(daemon.waitForExit(kWaitMs), 0);
    std::string output = daemon.output();
    const std::string ending = "Cannot connect to phone!\n";
    ASSERT_GE(output.size(), ending.size());
    EXPECT_EQ(output.substr(output.size() - ending.size()), ending);
    EXPECT_EQ(output.find("STARTED"), std::string::npos);
    EXPECT_NE(logEntries().find(entry("Cannot start service!\n")), std::string::npos);
    EXPECT_TRUE(pathExists(spool + "/logs"));
    EXPECT_FALSE(pathExists(spool + "/folders"));
}

// Each case must exit with 1, print only the config banner and the exact error, and leave the
// temporary directory as before.
TEST_F(StartupTest, OverlongPathSettingsAreRefusedBeforeAnythingIsCreated) {
    struct Case {
        std::string deviceFile;
        std::string spoolDir;
        std::string message;
    };
    const std::string longSpool = dir.at(std::string(300, 's'));
    // The path length is dir.path().size() + 1 + (243 - dir.path().size()) = 244, one over the
    // limit. For a 20-character dir.path(), that is 20 + 1 + 223. It needs dir.path() shorter than
    // 243 characters, or the unsigned count wraps.
    const std::string justTooLongSpool =
        dir.path() + "/" + std::string(244 - dir.path().size() - 1, 's');
    const Case cases[] = {
        {"/dev/null", longSpool,
         "Setting spool in group directories is too long: at most 243 characters are "
         "allowed.\n"},
        {"/dev/null", justTooLongSpool,
         "Setting spool in group directories is too long: at most 243 characters are "
         "allowed.\n"},
        {"/dev/serial/by-id/" + std::string(300, 'x'), spool,
         "Setting deviceFile in group gsmDevice is too long: at most 255 characters are "
         "allowed.\n"},
    };
    // The same daemon object is started once per case. Each run must leave only these three names
    // in the directory: no spool, no logs.
    for (const Case& c : cases) {
        writeFileText(settingsFile, "[gsmDevice]\ndeviceFile = " + c.deviceFile +
                                        "\n[directories]\nspool = " + c.spoolDir + "\n");
        ASSERT_TRUE(daemon.start(shippedDaemon(), {settingsFile}));
        EXPECT_EQ(daemon.waitForExit(kWaitMs), 1);
        EXPECT_EQ(daemon.errors(), c.message);
        EXPECT_EQ(daemon.output(), "Using config file: " + settingsFile + "\n");
        EXPECT_EQ(listDirectory(dir.path()),
                  (std::vector<std::string>{"daemon.err", "daemon.out", "smsconf.ini"}));
    }
}

TEST_F(StartupTest, MessageSettingsItWouldHaveToGuessAtAreRefusedBeforeAnythingIsCreated) {
    struct Case {
        const char* messages;
        const char* error;
    };
    // "utf8" is refused although close to "UTF-8". The second case gives a valid charset so that
    // only maxParts, 300 against a limit of 255, is wrong.
    const Case cases[] = {
        {"charset = utf8",
         "Setting charset in group messages must be latin1 or utf-8, not \"utf8\".\n"},
        {"charset = UTF-8\nmaxParts = 300",
         "Setting maxParts in group messages must be a number from 1 to 255, not \"300\".\n"},
    };
    for (const Case& c : cases) {
        writeFileText(settingsFile, "[gsmDevice]\ndeviceFile = /dev/null\n[directories]\nspool = " +
                                        spool + "\n[messages]\n" + c.messages + "\n");
        ASSERT_TRUE(daemon.start(shippedDaemon(), {settingsFile}));
        EXPECT_EQ(daemon.waitForExit(kWaitMs), 1) << c.messages;
        EXPECT_EQ(daemon.errors(), c.error);
        EXPECT_EQ(listDirectory(dir.path()),
                  (std::vector<std::string>{"daemon.err", "daemon.out", "smsconf.ini"}));
    }
}

}  // namespace

namespace {

class PortSharingTest : public SmsdFixture {};

// A second daemon with its own spool but the same device must exit with 1 and name the first
// daemon's process. It must write no command and create no log. The first daemon must go on
// working.
TEST_F(PortSharingTest, ASecondDaemonOnTheSamePortIsToldWhoHoldsItAndLeavesTheLineAlone) {
    startAll();
    // The second daemon's own settings: another spool, the same device.
    const std::string secondSettings = dir.at("second.ini");
    writeFileText(secondSettings, "[gsmDevice]\ndeviceFile = " + sim.device() +
                                      "\n[directories]\nspool = " + dir.at("second-spool") +
                                      "\n");
    DaemonProcess second{dir.at("second-out")};
    mkdir(dir.at("second-out").c_str(), 0755);
    // Counted before the second start; an unchanged count afterwards shows the second daemon sent
    // nothing on the line.
    const int commandsBefore = countCommands("AT");
    ASSERT_TRUE(second.start(shippedDaemon(), {secondSettings}));
    EXPECT_EQ(second.waitForExit(kWaitMs), 1);
    EXPECT_NE(second.errors().find(sim.device() + ": held by talvo-smsd (process " +
                                   std::to_string(daemon.pid()) + "), lock file "),
              std::string::npos)
        << second.errors();
    EXPECT_EQ(countCommands("AT"), commandsBefore) << "the second daemon wrote nothing";
    EXPECT_FALSE(pathExists(dir.at("second-spool/logs/smslog"))) << "nor logged anything";
    EXPECT_TRUE(waitPasses(2)) << "the first daemon goes on";

    // A lock that a killed daemon left behind does not keep the next one out.
    ASSERT_TRUE(daemon.signal(SIGKILL));
    // The exit status is not checked, since SIGKILL gives no orderly stop.
    daemon.waitForExit(kWaitMs);
    // Starts on the same device while the killed daemon's lock file is still there.
    startDaemon();
    EXPECT_TRUE(waitPasses(2));
    EXPECT_EQ(stopDaemon(), 0);
}

}  // namespace

namespace {

class InstanceSharingTest : public SmsdFixture {};

// The same settings started twice: the second daemon must not touch the
// outbox message the first has in hand (recovering it would send it again).
TEST_F(InstanceSharingTest, ASecondDaemonOnTheSameSettingsIsToldWhoRunsItAndTakesNothing) {
    // The 3000 ms send delay keeps the message in hand long enough for the second daemon to start
    // meanwhile.
    startAll({"--set", "send-delay=3000"});
    writeFileText(folder("outbox/ONCE"), "\n+36301234567\nsent once\n");
    ASSERT_TRUE(waitFor([&] { return pathExists(folder("outbox/.in-hand.ONCE")); }, kWaitMs))
        << logEntries();

    DaemonProcess second{dir.at("second-out")};
    mkdir(dir.at("second-out").c_str(), 0755);
    ASSERT_TRUE(second.start(shippedDaemon(), {settingsFile}));
    EXPECT_EQ(second.waitForExit(kWaitMs), 1);
    // substr(5) drops the first five characters of the port lock file name. The rest is the
    // instance name used in the spool's pid file name.
    const std::string instance = lockFileNameFor(sim.device()).substr(5);
    EXPECT_EQ(second.errors(), "talvo-smsd: instance " + instance + " on the spool " + spool +
                                   " is run by process " + std::to_string(daemon.pid()) +
                                   " (lock file " + spool + "/instance." + instance +
                                   ".pid): not started\n");
    // The second daemon gets as far as reading the settings and naming the spool, then stops
    // before printing anything else.
    EXPECT_EQ(second.output(), "Using config file: " + settingsFile +
                                   "\nWorking in directory: " + spool + "\n");

    ASSERT_TRUE(waitFor([&] { return isSent("ONCE"); }, kWaitMs)) << logEntries();
    ASSERT_TRUE(waitPasses(1));
    // Exactly one accepted message, and no recovery of an in-hand message, shows the second daemon
    // left ONCE alone.
    EXPECT_EQ(sim.accepted().size(), 1u);
    EXPECT_EQ(logEntries().find("Outgoing message was in hand when the daemon stopped"), std::string::npos)
        << logEntries();
    EXPECT_EQ(stopDaemon(), 0);
}

}  // namespace
