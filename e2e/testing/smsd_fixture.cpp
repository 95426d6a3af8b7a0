/*
 * Gives each end-to-end test a settings file, a running modem simulator and daemon, and queries on
 * what they did. startAll or startDaemon writes the settings from the fixture's string fields,
 * starts the daemon, and waits for its startup line on stdout. The tests then read the event log,
 * the modem's command record and the spool folders, stop the daemon with stopDaemon, and TearDown
 * checks stderr for sanitizer reports.
 */
#include "e2e/testing/smsd_fixture.h"

#include <signal.h>

#include <algorithm>
#include <sstream>

void SmsdFixture::writeSettings(const std::string& device, int memorySize) {
    // deviceSettings lands inside [gsmDevice] and extraSettings comes last, so extraSettings may
    // open groups of its own, or add lines to a group it opened earlier.
    writeFileText(settingsFile,
                  "[gsmDevice]\n"
                  "deviceFile = " +
                      device +
                      "\n"
                      "speed = 19200\n"
                      "memorysize = " +
                      std::to_string(memorySize) + "\n" + deviceSettings +
                      "[phoneNumbers]\n"
                      "serviceCenter = " +
                      kServiceCenter +
                      "\n"
                      "phoneNumber = " +
                      kOwnNumber +
                      "\n"
                      "[directories]\n"
                      "spool = " +
                      spool + "\n" + extraSettings);
}

void SmsdFixture::startAll(const std::vector<std::string>& modemFlags, int memorySize,
                           long fileSizeLimit, const std::string& workDir) {
    ASSERT_TRUE(sim.start(modemFlags));
    startDaemon(memorySize, fileSizeLimit, workDir);
}

void SmsdFixture::startDaemon(int memorySize, long fileSizeLimit, const std::string& workDir) {
    writeSettings(sim.device(), memorySize);
    // An ASSERT failing here ends only this helper; the calling test goes on after it.
    ASSERT_TRUE(daemon.start(shippedDaemon(), {settingsFile}, workDir, fileSizeLimit));
    ASSERT_TRUE(waitFor(
        [&] {
            // This line on stdout marks the start of the polling loop; the wait is up to kWaitMs
            // (30 s).
            return daemon.output().find("Device monitor thread started for") != std::string::npos;
        },
        kWaitMs))
        << daemon.output() << daemon.errors();
}

void SmsdFixture::TearDown() {
    std::string errors = daemon.errors();
    for (const char* report :
         {"ThreadSanitizer", "AddressSanitizer", "LeakSanitizer", "runtime error:"}) {
        EXPECT_EQ(errors.find(report), std::string::npos) << errors;
    }
}

int SmsdFixture::stopDaemon(int signalNumber) {
    daemon.signal(signalNumber);
    return daemon.waitForExit(kWaitMs);
}

std::string SmsdFixture::logEntries() const { return logEntriesOf(logPath()); }

bool SmsdFixture::waitForLog(const std::string& text, int timeoutMs) const {
    return waitFor([&] { return logEntries().find(text) != std::string::npos; }, timeoutMs);
}

int SmsdFixture::countCommands(const std::string& command) const {
    std::vector<std::string> commands = sim.commands();
    return static_cast<int>(std::count(commands.begin(), commands.end(), command));
}

std::string SmsdFixture::instance() const {
    const std::string& device = sim.device();
    // "/dev/pts/3" gives "pts_3"; a device without '/' is used whole, since npos + 1 is 0.
    return "pts_" + device.substr(device.rfind('/') + 1);
}

bool SmsdFixture::isSent(const std::string& name) const {
    return pathExists(folder("sent/" + name)) && !pathExists(folder("outbox/" + name));
}

int SmsdFixture::passes() const { return countCommands("AT+CMGR=1"); }

bool SmsdFixture::waitPasses(int count, int timeoutMs) const {
    // The target counts from the reads already made, so with 4 reads of slot 1 so far and count 2,
    // it waits for the 6th.
    int target = passes() + count;
    return waitFor([&] { return passes() >= target; }, timeoutMs);
}
