// End-to-end: the daemon's options and what it says about its settings file
// before it starts: typing slips refused, --check, a syntax error, keys it
// does not know.
#include <sys/stat.h>

#include <string>
#include <vector>

#include "e2e/testing/smsd_fixture.h"

namespace {

using CommandLineTest = SmsdFixture;

const std::vector<std::string> kOutputsOnly = {"daemon.err", "daemon.out"};
// What the test directory must hold after each run: the daemon's captured standard error and
// output and the settings file; a spool or any other file left there fails the comparison.
const std::vector<std::string> kOutputsAndSettings = {"daemon.err", "daemon.out", "smsconf.ini"};

// The usage as --help prints it begins so.
const char kUsageStart[] =
    "Usage: talvo-smsd [SETTINGS-FILE]\n"
    "       talvo-smsd --status [SETTINGS-FILE]\n";

// Each case runs the shipped daemon in the test directory against the same simulated modem and
// settings file, then checks the exit status, the beginning of both streams, and that nothing else
// was touched.
TEST_F(CommandLineTest, HelpAndVersionAnswerAndEveryOtherOptionIsRefusedTouchingNothing) {
    ASSERT_TRUE(sim.start());
    writeSettings(sim.device(), 3);
    // Whether /var/sms exists depends on the machine, so it is only required not to change.
    const bool varSmsBefore = pathExists("/var/sms");
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string output;  // what standard output begins with
        std::string errors;  // what standard error begins with
    };
    // Help and version exit 0; option errors exit 2 with the usage on standard error, whether the
    // unknown option comes before the settings file or a second argument follows it.
    const Case cases[] = {
        {{"-h"}, 0, kUsageStart, ""},
        {{"--help"}, 0, kUsageStart, ""},
        {{"-V"}, 0, "talvo-smsd " TALVO_VERSION_FOR_TESTS "\n", ""},
        {{"--version"}, 0, "talvo-smsd " TALVO_VERSION_FOR_TESTS "\n", ""},
        {{"--stauts"}, 2, "", std::string("talvo-smsd: unknown option --stauts\n") + kUsageStart},
        {{"-x"}, 2, "", std::string("talvo-smsd: unknown option -x\n") + kUsageStart},
        {{"--stauts", settingsFile}, 2, "",
         std::string("talvo-smsd: unknown option --stauts\n") + kUsageStart},
        {{settingsFile, "-x"}, 2, "",
         "talvo-smsd: one settings file only: -x is one too many\n" + std::string(kUsageStart)},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(daemon.start(shippedDaemon(), c.args, dir.path()));
        EXPECT_EQ(daemon.waitForExit(kWaitMs), c.status) << c.args[0];
        // Only prefixes are compared, and an empty expectation always matches, so the next check
        // requires the stream that should stay quiet to be entirely empty.
        EXPECT_EQ(daemon.output().substr(0, c.output.size()), c.output) << c.args[0];
        EXPECT_EQ(daemon.errors().substr(0, c.errors.size()), c.errors) << c.args[0];
        if (c.status == 0) {
            EXPECT_EQ(daemon.errors(), "") << c.args[0];
        } else {
            EXPECT_EQ(daemon.output(), "") << c.args[0];
        }
        // Neither the spool nor the modem of the settings file was touched.
        EXPECT_EQ(listDirectory(dir.path()), kOutputsAndSettings) << c.args[0];
        // The settings name the simulated modem's device, so an empty command log shows the daemon
        // never talked to it.
        EXPECT_TRUE(sim.commands().empty()) << c.args[0];
        EXPECT_EQ(pathExists("/var/sms"), varSmsBefore) << c.args[0];
    }
}

TEST_F(CommandLineTest, ASyntaxErrorStopsTheStartWithTheLibrarysMessageOnceAndTheFilesLine) {
    ASSERT_TRUE(sim.start());
    writeFileText(settingsFile, "[gsmDevice]\ndeviceFile = " + sim.device() +
                                    "\nspeed = 19200\nbaud rate 115200\n[directories]\nspool = " +
                                    spool + "\n");
    ASSERT_TRUE(daemon.start(shippedDaemon(), {settingsFile}));
    EXPECT_EQ(daemon.waitForExit(kWaitMs), 1);
    // The first line is the library's own report, given only once; the second is the daemon's,
    // with the file name and line.
    EXPECT_EQ(daemon.errors(), "Expected '=' at line 4.\n" + settingsFile +
                                   ", line 4: syntax error: the rest of the file is not read, so "
                                   "the daemon does not start with it\n");
    // The daemon names the file on standard output before parsing it, and exits 1 without adding
    // anything to the test directory.
    EXPECT_EQ(daemon.output(), "Using config file: " + settingsFile + "\n");
    EXPECT_EQ(listDirectory(dir.path()), kOutputsAndSettings);
    EXPECT_TRUE(sim.commands().empty());
}

TEST_F(CommandLineTest, UnknownKeysAreWarnedAboutWithTheKeyMeantAndTheDaemonRuns) {
    // Lines 5 and 6 of the settings file, in [gsmDevice].
    deviceSettings = "device = /dev/ttyUSB0\nsmsc = +15551234\n";
    startAll();
    // One suggestion is a key in the same group, the other a key in another group.
    const std::string device = settingsFile +
                               ", line 5: unknown key device in group gsmDevice is ignored; did "
                               "you mean deviceFile?";
    const std::string smsc = settingsFile +
                             ", line 6: unknown key smsc in group gsmDevice is ignored; did you "
                             "mean serviceCenter in group phoneNumbers?";
    EXPECT_EQ(daemon.errors(), device + "\n" + smsc + "\n");
    // Both warnings also reach the log, adjacent and in file order.
    EXPECT_NE(logEntries().find(entry(device) + entry(smsc)), std::string::npos) << logEntries();
    // Unknown keys do not stop the daemon: it runs and stops with status 0.
    EXPECT_EQ(stopDaemon(), 0);
}

TEST_F(CommandLineTest, CheckListsEveryProblemOfTheFileAndTheDeviceAndCreatesNothing) {
    ASSERT_TRUE(sim.start());
    // A good file: its device and the folder its spool goes in are there.
    writeSettings(sim.device(), 3);
    // --check with a good file prints its verdict on standard output only.
    ASSERT_TRUE(daemon.start(shippedDaemon(), {"--check", settingsFile}));
    EXPECT_EQ(daemon.waitForExit(kWaitMs), 0);
    EXPECT_EQ(daemon.output(), settingsFile + ": no problems found\n");
    EXPECT_EQ(daemon.errors(), "");

    // A bad one: a device that is not there, a key misspelt, a rate the
    // line cannot take.
    const std::string missing = dir.at("ttyUSB9");
    deviceSettings = "baudRate = 115201\nnotifyComand = AT+CNMI=2,1,0,2,0\n";
    writeSettings(missing, 3);
    ASSERT_TRUE(daemon.start(shippedDaemon(), {"--check", settingsFile}));
    EXPECT_EQ(daemon.waitForExit(kWaitMs), 1);
    EXPECT_EQ(daemon.output(), "");
    // Problems tied to a line come first, in line order; the device problem has no line; the count
    // closes the report and the exit status is 1.
    EXPECT_EQ(daemon.errors(),
              settingsFile +
                  ", line 5: Setting baudRate in group gsmDevice must be a rate this system "
                  "offers (9600, 19200, 38400, 57600, 115200, 230400, 460800, 500000, 576000, "
                  "921600), not \"115201\".\n" +
                  settingsFile +
                  ", line 6: unknown key notifyComand in group gsmDevice is ignored; did you "
                  "mean notifyCommand?\n" +
                  settingsFile + ": deviceFile " + missing + ": No such file or directory\n" +
                  settingsFile + ": 3 problems found\n");
    // Even when it finds problems, --check creates no spool and sends nothing to the modem.
    EXPECT_EQ(listDirectory(dir.path()), kOutputsAndSettings);
    EXPECT_TRUE(sim.commands().empty());
}

TEST_F(CommandLineTest, ABaudRateTheSystemLacksIsRefusedBeforeAnythingIsCreated) {
    ASSERT_TRUE(sim.start());
    // A number the system does not offer and a text that is no number get the same refusal.
    for (const char* rate : {"250000", "fast"}) {
        deviceSettings = std::string("baudRate = ") + rate + "\n";
        writeSettings(sim.device(), 3);
        ASSERT_TRUE(daemon.start(shippedDaemon(), {settingsFile}));
        EXPECT_EQ(daemon.waitForExit(kWaitMs), 1) << rate;
        // Outside --check the refusal carries no file name or line.
        EXPECT_EQ(daemon.errors(),
                  "Setting baudRate in group gsmDevice must be a rate this system offers (9600, "
                  "19200, 38400, 57600, 115200, 230400, 460800, 500000, 576000, 921600), not \"" +
                      std::string(rate) + "\".\n");
        EXPECT_EQ(listDirectory(dir.path()), kOutputsAndSettings) << rate;
        EXPECT_TRUE(sim.commands().empty()) << rate;
    }
}

}  // namespace
