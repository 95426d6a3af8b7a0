/*
 * Runs the daemon against a modem simulator for tests. startAll starts the simulator, writes a
 * settings file naming the simulator's device and the spool, starts the daemon and waits until it
 * reports its device monitor thread. The other helpers then poll the event log, the commands the
 * simulator received and the spool folders. TearDown fails the test when the daemon's error output
 * holds a sanitizer report. startAll must run first, since the settings depend on sim.device().
 */
#include "server/testing/smsd_fixture.h"

#include <signal.h>

#include <algorithm>
#include <sstream>

void SmsdFixture::writeSettings(const std::string& device, int memorySize) {
    writeFileText(settingsFile,
                  "[gsmDevice]\n"
                  "deviceFile = " +
                      device +
                      "\n"
                      "speed = 19200\n"
                      "memorysize = " +
                      std::to_string(memorySize) +
                      "\n"
                      "[phoneNumbers]\n"
                      "serviceCenter = " +
                      kServiceCenter +
                      "\n"
                      "phoneNumber = " +
                      kOwnNumber +
                      "\n"
                      "[directories]\n"
                      "spool = " +
                      spool + "\n");
}

void SmsdFixture::startAll(const std::vector<std::string>& modemFlags, int memorySize,
                           long fileSizeLimit, const std::string& workDir) {
    // Each ASSERT returns from startAll on failure, so settings are never written for a simulator
    // that did not start, and the daemon never starts without them.
    ASSERT_TRUE(sim.start(modemFlags));
    writeSettings(sim.device(), memorySize);
    ASSERT_TRUE(daemon.start(testTimersDaemon(), {settingsFile}, workDir, fileSizeLimit));
    ASSERT_TRUE(waitFor(
        [&] {
            // The daemon counts as ready only once it prints this line; on timeout the message
            // shows its whole output and error text.
            return daemon.output().find("Device monitor thread started for") != std::string::npos;
        },
        kWaitMs))
        << daemon.output() << daemon.errors();
}

void SmsdFixture::TearDown() {
    std::string errors = daemon.errors();
    // EXPECT rather than ASSERT, so every report kind is checked even after one is found.
    for (const char* report :
         {"ThreadSanitizer", "AddressSanitizer", "LeakSanitizer", "runtime error:"}) {
        EXPECT_EQ(errors.find(report), std::string::npos) << errors;
    }
}

int SmsdFixture::stopDaemon(int signalNumber) {
    daemon.signal(signalNumber);
    return daemon.waitForExit(kWaitMs);
}

std::string SmsdFixture::logEntries() const {
    // A stamp is "2003-04-17 15:23 PM - " at the start of a line.
    const std::string stampShape = "dddd-dd-dd dd:dd xM - ";
    std::string text = readFileText(logPath());
    std::string entries;
    size_t lineStart = 0;
    while (lineStart < text.size()) {
        size_t lineEnd = text.find('\n', lineStart);
        lineEnd = lineEnd == std::string::npos ? text.size() : lineEnd + 1;
        std::string line = text.substr(lineStart, lineEnd - lineStart);
        // Same stamp removal as logEntriesOf: each line keeps its text and newline once the
        // leading stamp is gone.
        if (matchesShape(line.substr(0, stampShape.size()), stampShape))
            line.erase(0, stampShape.size());
        entries += line;
        lineStart = lineEnd;
    }
    return entries;
}

bool SmsdFixture::waitForLog(const std::string& text, int timeoutMs) const {
    return waitFor([&] { return logEntries().find(text) != std::string::npos; }, timeoutMs);
}

int SmsdFixture::countCommands(const std::string& command) const {
    std::vector<std::string> commands = sim.commands();
    return static_cast<int>(std::count(commands.begin(), commands.end(), command));
}

bool SmsdFixture::isSent(const std::string& name) const {
    // Both checks together, so a message that has reached sent but still stands in outbox does not
    // yet count as sent.
    return pathExists(folder("sent/" + name)) && !pathExists(folder("outbox/" + name));
}

// One pass is counted for each AT+CMGR=1 the simulator received; std::count needs the exact
// command text.
int SmsdFixture::passes() const { return countCommands("AT+CMGR=1"); }

bool SmsdFixture::waitPasses(int count, int timeoutMs) const {
    // The target is counted from now: with 4 passes so far and count 2, the wait ends at 6.
    int target = passes() + count;
    return waitFor([&] { return passes() >= target; }, timeoutMs);
}

bool matchesShape(const std::string& text, const std::string& shape) {
    if (text.size() != shape.size()) return false;
    for (size_t i = 0; i < shape.size(); ++i) {
        char c = text[i];
        bool fits = shape[i] == 'd'   ? (c >= '0' && c <= '9')
                    : shape[i] == 'A' ? (c >= 'A' && c <= 'Z')
                    : shape[i] == 'x' ? (c == 'A' || c == 'P')
                                      : c == shape[i];
        if (!fits) return false;
    }
    return true;
}

std::string entry(const std::string& text) { return text + "\n"; }

std::vector<std::string> fileLines(const std::string& path) {
    std::vector<std::string> lines;
    std::istringstream in(readFileText(path));
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

std::string fileLine(const std::string& path, size_t index) {
    std::vector<std::string> lines = fileLines(path);
    return index < lines.size() ? lines[index] : "";
}
