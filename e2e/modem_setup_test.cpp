// End-to-end: the real daemon against a simulated modem that does what real
// modems do at power-on and later: a SIM busy for a while, a PIN, a notify
// command refused, a restart while the line stays open, refusals in a row,
// and a device that goes away and comes back behind the same link.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/testing/smsd_fixture.h"

namespace {

// Waits for the monitor's checks (one every 20 s) and its back-off.
const int kMonitorWaitMs = 120000;

class ModemSetUpTest : public SmsdFixture {
  protected:
    int countOf(const std::string& command) const { return countCommands(command); }
    std::string status() const { return readFileText(spool + "/status"); }
    bool statusShows(const std::string& line) const {
        return status().find("\n" + line + "\n") != std::string::npos;
    }
    // The status file's errors_in_a_row figure, or -1.
    long errorsInARow() const {
        const std::string text = status();
        const std::string key = "\nerrors_in_a_row: ";
        size_t at = text.find(key);
        if (at == std::string::npos) return -1;
        return std::strtol(text.c_str() + at + key.size(), nullptr, 10);
    }
    bool logHas(const std::string& text) const {
        return logEntries().find(text) != std::string::npos;
    }
    // The daemon's CPU time so far, in clock ticks.
    long cpuTicks() const {
        std::ifstream in("/proc/" + std::to_string(daemon.pid()) + "/stat");
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        size_t end = text.rfind(')');
        if (end == std::string::npos) return -1;
        std::istringstream fields(text.substr(end + 2));
        std::string field;
        long user = 0, system = 0;
        for (int i = 3; i <= 15 && fields >> field; ++i) {
            if (i == 14) user = std::stol(field);
            if (i == 15) system = std::stol(field);
        }
        return user + system;
    }
};

// Item: a SIM that is not ready yet. The SIM is busy for a few seconds after
// power-on; the daemon asks AT+CPIN? until it is ready, and a store command
// in init1 refused as busy is sent again until it is taken.
TEST_F(ModemSetUpTest, BusySimIsWaitedForAndBusyRefusalsAreSentAgain) {
    deviceSettings = "init1 = AT+CPMS=\"SM\",\"SM\",\"SM\"\n";
    ASSERT_TRUE(sim.start({"--set", "sim-busy=12"}));
    startDaemon();
    ASSERT_TRUE(waitForLog("Connection ok! Server started.")) << logEntries();
    EXPECT_TRUE(logHas("The SIM is not ready yet (+CME ERROR: 14): asking again")) << logEntries();
    EXPECT_GE(countOf("AT+CPIN?"), 2);
    ASSERT_TRUE(waitFor([&] { return statusShows("sim: READY"); }, kWaitMs)) << status();
    // The store command was taken in the end.
    EXPECT_FALSE(logHas("The modem still refused")) << logEntries();
    EXPECT_GE(countOf("AT+CPMS=\"SM\",\"SM\",\"SM\""), 1);
}

// Item: a refused notify command gets the usual fall-backs before the
// daemon gives up on announcements.
TEST_F(ModemSetUpTest, RefusedNotifyCommandFallsBackToAnotherStatusReportRoute) {
    deviceSettings = "readMode = notify\n";
    ASSERT_TRUE(sim.start());
    ASSERT_TRUE(sim.finalResult("AT+CNMI=2,1,0,2,0", "ERROR"));
    startDaemon();
    ASSERT_TRUE(waitForLog("New messages are read as the phone announces them "
                           "(AT+CNMI=2,1,0,1,0)"))
        << logEntries();
    EXPECT_FALSE(logHas("falling back to readMode slots")) << logEntries();
}

// Item: the PIN. Entered when the SIM asks for it; a wrong one is entered
// once, never again in the same run, even after the modem restarted and
// asks for it again.
TEST_F(ModemSetUpTest, PinIsEnteredWhenAskedAndAWrongOneOnlyOnce) {
    deviceSettings = "pin = 1234\n";
    ASSERT_TRUE(sim.start({"--set", "pin=1234"}));
    startDaemon();
    ASSERT_TRUE(waitForLog("The PIN was entered")) << logEntries();
    ASSERT_TRUE(waitFor([&] { return statusShows("sim: READY"); }, kWaitMs)) << status();
    EXPECT_EQ(1, countOf("AT+CPIN=\"1234\""));
    ASSERT_TRUE(stopDaemon() == 0);

    // The SIM's PIN changed behind the daemon's back.
    ASSERT_TRUE(sim.set({"pin=4321"}));
    ASSERT_TRUE(sim.restart());
    ASSERT_TRUE(daemon.start(shippedDaemon(), {settingsFile}, "", -1));
    ASSERT_TRUE(waitForLog("The SIM refused the PIN (+CME ERROR: 16): it is not entered again "
                           "until the daemon is restarted"))
        << logEntries();
    ASSERT_TRUE(waitFor([&] { return statusShows("sim: SIM PIN"); }, kWaitMs)) << status();
    EXPECT_EQ(2, countOf("AT+CPIN=\"1234\""));
    const int asked = countOf("AT+CPIN?");
    ASSERT_TRUE(sim.restart());
    ASSERT_TRUE(waitFor([&] { return countOf("AT+CPIN?") > asked; }, kMonitorWaitMs))
        << logEntries();
    EXPECT_EQ(2, countOf("AT+CPIN=\"1234\"")) << "a wrong PIN is never entered twice";
}

// Item: a modem that restarts while the line stays open is set up again:
// PDU mode, the notify command and the init lines come back.
TEST_F(ModemSetUpTest, RestartedModemIsSetUpAgain) {
    deviceSettings = "readMode = notify\n";
    ASSERT_TRUE(sim.start());
    startDaemon();
    ASSERT_TRUE(waitForLog("Connection ok! Server started.")) << logEntries();
    ASSERT_EQ(1, countOf("AT+CMGF=0"));
    ASSERT_TRUE(sim.restart());
    ASSERT_TRUE(waitFor([&] { return countOf("AT+CMGF=0") >= 2; }, kMonitorWaitMs))
        << logEntries();
    ASSERT_TRUE(waitFor([&] { return countOf("AT+CNMI=2,1,0,2,0") >= 2; }, kWaitMs));
    EXPECT_TRUE(logHas("Setting the phone up again: the modem restarted (")) << logEntries();
}

// Items: refusals in a row and a failed set-up. A modem that refuses
// everything it took before is counted in the status and set up again; the
// set-up it refuses too is tried again until it goes through.
TEST_F(ModemSetUpTest, RefusalsInARowLeadToNewSetUpsUntilOneGoesThrough) {
    ASSERT_TRUE(sim.start());
    startDaemon();
    ASSERT_TRUE(waitPasses(1)) << logEntries();
    ASSERT_TRUE(sim.set({"errors=all", "error-answer=+CMS ERROR: 500"}));
    ASSERT_TRUE(waitFor([&] { return errorsInARow() >= 10; }, kWaitMs)) << status();
    ASSERT_TRUE(waitForLog("Couldn't connect to device", kMonitorWaitMs)) << logEntries();
    EXPECT_TRUE(logHas("commands refused in a row")) << logEntries();
    const int setUps = countOf("AT+CMGF=0");
    ASSERT_TRUE(sim.set({"errors=", "error-answer="}));
    ASSERT_TRUE(waitFor([&] { return countOf("AT+CMGF=0") > setUps; }, kMonitorWaitMs))
        << logEntries();
    ASSERT_TRUE(waitPasses(1)) << logEntries();
    ASSERT_TRUE(waitFor([&] { return statusShows("errors_in_a_row: 0"); }, kMonitorWaitMs))
        << status();
}

// Item: a device that goes away. The daemon closes the line, spins no CPU
// while the device is away, opens it again once its link is back, and says
// when the modem behind it is another one.
TEST_F(ModemSetUpTest, VanishedDeviceIsWaitedForAndOpenedAgain) {
    const std::string link = dir.at("ttyModem");
    ASSERT_TRUE(sim.start({"--link", link, "--set", "imei=490154203237518"}));
    writeSettings(link, 3);
    ASSERT_TRUE(daemon.start(shippedDaemon(), {settingsFile}, "", -1));
    ASSERT_TRUE(waitForLog("Connection ok! Server started.")) << logEntries();
    ASSERT_TRUE(sim.set({"imei=356938035643809"}));
    const long before = cpuTicks();
    ASSERT_TRUE(sim.hangUp(25000));
    ASSERT_TRUE(waitForLog("The device hung up: the line is closed until it is back"))
        << logEntries();
    ASSERT_TRUE(waitFor(
        [&] {
            for (const std::string& line : sim.logLines()) {
                if (line.compare(0, 7, "DEVICE ") == 0) return true;
            }
            return false;
        },
        60000));
    const long away = cpuTicks() - before;
    EXPECT_LT(away, 300) << "CPU ticks used while the device was away";
    ASSERT_TRUE(waitFor([&] { return countOf("AT+CMGF=0") == 2; }, kMonitorWaitMs))
        << logEntries();
    EXPECT_TRUE(logHas("is another one: IMEI 356938035643809, before 490154203237518"))
        << logEntries();
    EXPECT_TRUE(daemon.running());
}

}  // namespace
