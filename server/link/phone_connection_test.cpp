// What ModemConnection tells the device monitor about a link that was never
// opened, and the reset of a modem by the resetCommand program.
#include "server/link/phone_connection.h"

#include <gtest/gtest.h>

#include <string>

#include "server/testing/log_text.h"
#include "util/testing/temp_dir.h"

namespace {

// Each test gets a fresh temporary directory holding the event log, default Settings and a
// GsmModem that is never connected.
class ModemConnectionTest : public ::testing::Test {
  protected:
    TempDir dir;
    std::string logPath = dir.at("smslog");
    EventLog log{logPath.c_str()};
    Settings settings;
    GsmModem modem;
};

TEST_F(ModemConnectionTest, ClosedLineNeedsASetUpThatNoResetHelps) {
    settings.deviceFile = "/dev/ttyUSB7";
    ModemConnection connection(modem, settings, nullptr, &log);
    // With no connect made, the line is closed, so the first check decides and its reason names
    // the configured device.
    LinkCheck check = connection.checkLink();
    EXPECT_EQ(check.need, LinkCheck::Need::kSetUp);
    EXPECT_EQ(check.reason, "the line to /dev/ttyUSB7 is closed");
    EXPECT_FALSE(check.resetMayHelp);
}

TEST_F(ModemConnectionTest, ResetCommandRunsTheProgramWithItsWordsAndWaitsForIt) {
    const std::string mark = dir.at("power-cycled");
    // sh -c takes the fourth word as $0 and writes it to the mark file, showing the words reach
    // the program in their order.
    settings.resetCommand = {"/bin/sh", "-c", "echo \"$0\" > " + mark, "1-1.2"};
    ModemConnection connection(modem, settings, nullptr, &log);
    connection.resetModem();
    EXPECT_EQ(readFileText(mark), "1-1.2\n") << "run to its end before resetModem returns";
    EXPECT_NE(logEntriesOf(logPath).find("Resetting the modem: running /bin/sh -c"),
              std::string::npos)
        << logEntriesOf(logPath);
    EXPECT_EQ(logEntriesOf(logPath).find("The reset program failed"), std::string::npos);

    // The connection holds the settings by reference, so changing resetCommand changes what the
    // same connection runs next.
    settings.resetCommand = {"/bin/false"};
    connection.resetModem();
    EXPECT_NE(logEntriesOf(logPath).find(entry("The reset program failed")), std::string::npos)
        << logEntriesOf(logPath);
    // A path that does not exist gives the could-not-be-started entry, not the failure entry.
    settings.resetCommand = {dir.at("no-such-program")};
    connection.resetModem();
    EXPECT_NE(logEntriesOf(logPath).find(entry("The reset program could not be started")),
              std::string::npos)
        << logEntriesOf(logPath);
}

}  // namespace
