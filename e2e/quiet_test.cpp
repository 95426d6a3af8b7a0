// End-to-end: the daemon against the simulated modem reacting at once and
// staying quiet: an outbox file sent during the loop's pause, messages read
// as the modem announces them (readMode notify) and found by the storage
// check when an announcement is lost, the fall-back when the modem refuses
// to announce, the pause after a send, and a system without inotify.
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "e2e/testing/smsd_fixture.h"

namespace {

using Clock = std::chrono::steady_clock;
using QuietTest = SmsdFixture;

const char kNotify[] = "readMode = notify\n";

// Waits for exactly one file in `path` and returns its name ("" if none came).
std::string waitForOneFile(const std::string& path, int timeoutMs = SmsdFixture::kWaitMs) {
    std::string name;
    waitFor(
        [&] {
            std::vector<std::string> names = listDirectory(path);
            if (names.size() != 1) return false;
            name = names[0];
            return true;
        },
        timeoutMs);
    return name;
}

long long msSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// The commands of `commands` from index `from` on.
std::vector<std::string> from(const std::vector<std::string>& commands, size_t from) {
    return std::vector<std::string>(commands.begin() + std::min(from, commands.size()),
                                    commands.end());
}

int countPrefixed(const std::vector<std::string>& commands, const std::string& prefix) {
    return static_cast<int>(std::count_if(commands.begin(), commands.end(), [&](const auto& c) {
        return c.compare(0, prefix.size(), prefix) == 0;
    }));
}

TEST_F(QuietTest, OutboxFileIsSentWhileTheLoopWouldStillBePausing) {
    // One slot: a pass is one read, then the one-second pause. Each file is
    // dropped just after a read, so without the outbox watch it would wait
    // for most of that second.
    startAll({}, 1);
    std::vector<long long> latencies;
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(waitPasses(1));
        Clock::time_point dropped = Clock::now();
        writeFileText(folder("outbox/DROP" + std::to_string(i)), "\n+36301234567\ndrop\n");
        ASSERT_TRUE(waitFor([&] { return countPrefixed(sim.commands(), "AT+CMGS=") > i; },
                            kWaitMs));
        latencies.push_back(msSince(dropped));
    }
    std::sort(latencies.begin(), latencies.end());
    EXPECT_LT(latencies[1], 500) << "median of " << latencies[0] << ", " << latencies[1] << ", "
                                 << latencies[2] << " ms after the drop";
    EXPECT_EQ(stopDaemon(), 0);
}

TEST_F(QuietTest, AnnouncedSlotIsReadAtOnceAndNoEmptySlotIsEverRead) {
    deviceSettings = kNotify;
    startAll({}, 10);
    ASSERT_TRUE(waitForLog("New messages are read as the phone announces them (AT+CNMI=2,1,0,2,0)"))
        << logEntries();
    ASSERT_TRUE(sim.waitForLog("CMD AT+CMGL=4"));  // the first pass's storage check
    EXPECT_EQ(countCommands("AT+CNMI=2,1,0,2,0"), 1);

    // The slot is read on its announcement, without waiting for the next check.
    size_t before = sim.commands().size();
    ASSERT_EQ(sim.deliver("+36701234567", "announced"), 1);
    std::string name = waitForOneFile(folder("inbox"));
    ASSERT_FALSE(name.empty()) << logEntries();
    EXPECT_EQ(fileLine(folder("inbox/" + name), 2), "announced");
    ASSERT_TRUE(sim.waitForLog("CMD AT+CMGD=1"));
    // The device monitor's checks (registration, signal) may fall in between
    // on a slow machine; the store is neither listed nor read otherwise.
    std::vector<std::string> store;
    for (const std::string& command : from(sim.commands(), before)) {
        if (command.compare(0, 7, "AT+CMGR") == 0 || command.compare(0, 7, "AT+CMGD") == 0 ||
            command.compare(0, 7, "AT+CMGL") == 0 || command.compare(0, 7, "AT+CPMS") == 0) {
            store.push_back(command);
        }
    }
    EXPECT_EQ(store, (std::vector<std::string>{"AT+CMGR=1", "AT+CMGD=1"}));

    // A status report: +CDSI.
    ASSERT_EQ(sim.report("+36301234567", 1, 0), 1);
    ASSERT_FALSE(waitForOneFile(folder("received")).empty()) << logEntries();
    std::vector<std::string> urcs = sim.urcs();
    EXPECT_EQ(urcs, (std::vector<std::string>{"+CMTI: \"SM\",1", "+CDSI: \"SM\",1"}));

    // Idle: nothing but storage checks, no read of an empty slot.
    ASSERT_TRUE(sim.waitForLog("CMD AT+CMGD=1"));
    before = sim.commands().size();
    std::this_thread::sleep_for(std::chrono::seconds(3));
    EXPECT_EQ(countPrefixed(from(sim.commands(), before), "AT+CMGR="), 0);
    EXPECT_EQ(countPrefixed(sim.commands(), "AT+CMGR="), 2) << "the two announced slots";
    EXPECT_EQ(stopDaemon(), 0);
}

TEST_F(QuietTest, LostAnnouncementIsFoundByTheStorageCheck) {
    deviceSettings = std::string(kNotify) + "pollInterval = 2\n";
    startAll({"--drop-indications"}, 10);
    ASSERT_TRUE(sim.waitForLog("CMD AT+CMGL=4"));
    size_t before = sim.commands().size();
    ASSERT_EQ(sim.deliver("+36701234567", "found by the check"), 1);
    std::string name = waitForOneFile(folder("inbox"));
    ASSERT_FALSE(name.empty()) << logEntries();
    EXPECT_EQ(fileLine(folder("inbox/" + name), 2), "found by the check");
    EXPECT_TRUE(sim.urcs().empty());
    std::vector<std::string> after = from(sim.commands(), before);
    auto read = std::find(after.begin(), after.end(), "AT+CMGR=1");
    ASSERT_NE(read, after.end());
    EXPECT_NE(std::find(after.begin(), read, "AT+CMGL=4"), read) << "listed before it was read";
    EXPECT_EQ(stopDaemon(), 0);
}

TEST_F(QuietTest, ModemThatRefusesToAnnounceFallsBackToReadingSlots) {
    for (const char* refusal : {"--cnmi=cms", "--cnmi=error"}) {
        SCOPED_TRACE(refusal);
        SimProcess modem;
        ASSERT_TRUE(modem.start({refusal}));
        DaemonProcess smsd(dir.path());
        deviceSettings = kNotify;
        writeSettings(modem.device(), 2);
        ASSERT_TRUE(smsd.start(shippedDaemon(), {settingsFile}));
        ASSERT_TRUE(waitForLog("The phone refused AT+CNMI=2,1,0,2,0: falling back to readMode "
                               "slots, every slot read on each pass"))
            << logEntries();
        ASSERT_EQ(modem.deliver("+36701234567", "read from its slot"), 1);
        ASSERT_TRUE(modem.waitForLog("CMD AT+CMGD=1", kWaitMs));
        ASSERT_TRUE(modem.waitForLog("CMD AT+CMGR=2", kWaitMs));
        EXPECT_EQ(countPrefixed(modem.commands(), "AT+CMGL"), 0);
        smsd.signal(SIGTERM);
        EXPECT_EQ(smsd.waitForExit(kWaitMs), 0);
        std::remove(logPath().c_str());
    }
    EXPECT_EQ(listDirectory(folder("inbox")).size(), 2u);
}

TEST_F(QuietTest, PauseAfterASendIsTheSendPauseSetting) {
    deviceSettings = "sendPause = 3000\n";
    startAll({}, 1);
    writeFileText(folder("outbox/FIRST"), "\n+36301234567\nfirst\n");
    writeFileText(folder("outbox/SECOND"), "\n+36301234567\nsecond\n");
    ASSERT_TRUE(waitFor([&] { return sim.pdus().size() >= 1; }, kWaitMs));
    Clock::time_point firstSent = Clock::now();
    ASSERT_TRUE(waitFor([&] { return countPrefixed(sim.commands(), "AT+CMGS=") >= 2; }, kWaitMs));
    // Seen at most a few polls late: the pause itself was 3 s.
    EXPECT_GE(msSince(firstSent), 2800);
    EXPECT_EQ(stopDaemon(), 0);
}

TEST_F(QuietTest, WithoutInotifyThePassStillSends) {
    std::string asan = std::getenv("ASAN_OPTIONS") != nullptr ? std::getenv("ASAN_OPTIONS") : "";
    // The preloaded library comes before the sanitizer runtime.
    daemon.environment = {std::string("LD_PRELOAD=") + TALVO_NO_INOTIFY_PATH,
                          "ASAN_OPTIONS=" + asan + (asan.empty() ? "" : ":") +
                              "verify_asan_link_order=0"};
    startAll({}, 1);
    ASSERT_TRUE(waitForLog("The outbox cannot be watched (no inotify)")) << logEntries();
    writeFileText(folder("outbox/PLAIN"), "\n+36301234567\nplain pass\n");
    ASSERT_TRUE(waitFor([&] { return isSent("PLAIN"); }, kWaitMs)) << logEntries();
    EXPECT_EQ(stopDaemon(), 0);
}

}  // namespace

// An idle modem registered at home costs a store check and two network
// commands (AT+CREG?, AT+CSQ) each pollInterval: 6 commands a minute with
// pollInterval 30. The operator is asked once, AT+CEREG? not at all.
TEST_F(QuietTest, IdleRegisteredModemCostsThreeCommandsACheck) {
    deviceSettings = std::string(kNotify) + "pollInterval = 1\n";
    startAll({"--set", "creg=1", "--set", "cereg=1"}, 10);
    ASSERT_TRUE(waitFor([&] { return countPrefixed(sim.commands(), "AT+CMGL=4") >= 2; }, kWaitMs));
    const size_t before = sim.commands().size();
    ASSERT_TRUE(waitFor(
        [&] { return countPrefixed(from(sim.commands(), before), "AT+CMGL=4") >= 4; }, kWaitMs));
    std::vector<std::string> after = from(sim.commands(), before);
    const int checks = countPrefixed(after, "AT+CMGL=4");
    // The window's edges may split one check's AT+CREG? from its AT+CSQ.
    const int registrations = countPrefixed(after, "AT+CREG?");
    const int signals = countPrefixed(after, "AT+CSQ");
    EXPECT_LE(std::abs(registrations - signals), 1) << testing::PrintToString(after);
    EXPECT_GE(registrations, checks - 1) << testing::PrintToString(after);
    EXPECT_LE(registrations, checks + 1) << testing::PrintToString(after);
    EXPECT_LE(static_cast<int>(after.size()), 3 * (checks + 1)) << testing::PrintToString(after);
    EXPECT_EQ(countPrefixed(after, "AT+CEREG?"), 0);
    EXPECT_EQ(countPrefixed(after, "AT+COPS"), 0);
    EXPECT_EQ(countPrefixed(sim.commands(), "AT+COPS?"), 1);
    EXPECT_EQ(countPrefixed(sim.commands(), "AT+COPS=3,0"), 1);
    EXPECT_EQ(stopDaemon(), 0);
}
