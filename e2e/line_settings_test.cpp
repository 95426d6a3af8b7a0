// End-to-end: the serial line's rate and flow control as the simulated
// modem sees them (it reads the line's settings from its side of the
// pseudo-terminal and logs "LINE <rate> <flow>").
#include <iterator>
#include <string>
#include <vector>

#include "e2e/testing/smsd_fixture.h"

namespace {

using LineSettingsTest = SmsdFixture;

TEST_F(LineSettingsTest, BaudRateIsExactFlowControlNoneDropsRtsCtsAndSpeedKeepsItsMapping) {
    ASSERT_TRUE(sim.start());
    struct Case {
        const char* settings;  // more [gsmDevice] lines; speed is 19200 before them
        const char* line;      // as the modem logs it
    };
    // Each differs from the one before, so that the modem logs each.
    const Case cases[] = {
        {"baudRate = 115200\n", "LINE 115200 rtscts"},
        {"flowControl = none\n", "LINE 19200 none"},
        {"speed = 57600\n", "LINE 38400 rtscts"},  // as speed always mapped it
        {"baudRate = 921600\nflowControl = NONE\n", "LINE 921600 none"},
    };
    for (const Case& c : cases) {
        deviceSettings = c.settings;
        writeSettings(sim.device(), 3);
        ASSERT_TRUE(daemon.start(shippedDaemon(), {settingsFile}));
        // The line is set when it is opened, before the first command.
        EXPECT_TRUE(sim.waitForLog(c.line, kWaitMs)) << c.settings;
        if (&c == &cases[std::size(cases) - 1]) break;
        // Gone before the next one opens the line, without waiting for its
        // set-up; the next one takes over the port lock the killed one left.
        daemon.signal(SIGKILL);
        daemon.waitForExit(kWaitMs);
    }
    // The last one runs on that line and stops as usual, its lock released.
    ASSERT_TRUE(waitFor(
        [&] { return daemon.output().find("Device monitor thread started for") != std::string::npos; },
        kWaitMs));
    EXPECT_EQ(stopDaemon(), 0);
    std::vector<std::string> lines;
    for (const std::string& line : sim.logLines()) {
        if (line.compare(0, 5, "LINE ") == 0) lines.push_back(line);
    }
    EXPECT_EQ(lines, (std::vector<std::string>{"LINE 115200 rtscts", "LINE 19200 none",
                                               "LINE 38400 rtscts", "LINE 921600 none"}));
}

}  // namespace
