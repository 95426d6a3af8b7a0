// End-to-end: outbox entries the daemon can neither send nor move (the
// sent folder cannot take files) must not flood the log nor spin the loop:
// the daemon's own move back into the outbox wakes no pass, and each such
// entry is named once until it changes or the folder can take it again.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "e2e/testing/smsd_fixture.h"

namespace {

using Clock = std::chrono::steady_clock;

class OutboxFloodTest : public SmsdFixture {
  protected:
    // The sent folder replaced by a plain file: nothing can be filed there.
    void breakSentFolder() {
        ASSERT_EQ(rmdir(folder("sent").c_str()), 0);
        writeFileText(folder("sent"), "");
    }
    void mendSentFolder() {
        ASSERT_EQ(unlink(folder("sent").c_str()), 0);
        ASSERT_EQ(mkdir(folder("sent").c_str(), 0755), 0);
    }
    int timesFound(const std::string& name) const {
        const std::string text = entry("Outgoing message found (") + entry(folder("outbox/" + name));
        const std::string log = logEntries();
        int count = 0;
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) {
            ++count;
        }
        return count;
    }
};

// Before, the entry moved back into the outbox woke the watch at once and
// the next pass took it again: passes ran back to back without the loop's
// one-second pause.
TEST_F(OutboxFloodTest, AnEntryMovedBackIntoTheOutboxWakesNoPass) {
    startAll({}, 1);
    breakSentFolder();
    writeFileText(folder("outbox/BACK"), "\n+36301234567\nback again\n");
    ASSERT_TRUE(waitForLog("Outgoing message not sent: it could not be filed afterwards"))
        << logEntries();
    const Clock::time_point start = Clock::now();
    ASSERT_TRUE(waitPasses(3));
    // Three passes take at least two of the loop's 1 s pauses.
    EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count(),
              1800);
    EXPECT_TRUE(sim.pdus().empty());
    EXPECT_EQ(stopDaemon(), 0);
}

// Before, every pass logged each such entry in full again.
TEST_F(OutboxFloodTest, AnEntryThatCannotBeFiledIsNamedOnceUntilItChanges) {
    deviceSettings = "sendPause = 0\n";
    startAll({}, 1);
    breakSentFolder();
    const char* names[] = {"HELDONE", "HELDTWO", "HELDTHREE"};
    for (const char* name : names) {
        writeFileText(folder(std::string("outbox/") + name), "\n+36301234567\nheld\n");
    }
    ASSERT_TRUE(waitFor([&] { return timesFound("HELDTHREE") >= 1; }, kWaitMs)) << logEntries();
    ASSERT_TRUE(waitPasses(2));
    for (const char* name : names) EXPECT_EQ(timesFound(name), 1) << name << "\n" << logEntries();

    // Rewritten, it is looked at (and named) once more.
    writeFileText(folder("outbox/HELDTWO"), "\n+36301234567\nheld, rewritten\n");
    ASSERT_TRUE(waitFor([&] { return timesFound("HELDTWO") >= 2; }, kWaitMs)) << logEntries();
    ASSERT_TRUE(waitPasses(2));
    EXPECT_EQ(timesFound("HELDONE"), 1) << logEntries();
    EXPECT_EQ(timesFound("HELDTWO"), 2) << logEntries();
    EXPECT_TRUE(sim.pdus().empty());

    // Once the folder takes files again, every one of them goes.
    mendSentFolder();
    for (const char* name : names) {
        EXPECT_TRUE(waitFor([&] { return isSent(name); }, kWaitMs)) << name << "\n" << logEntries();
    }
    EXPECT_EQ(sim.pdus().size(), 3u);
    EXPECT_EQ(stopDaemon(), 0);
}

// The memory of entries named once is bounded: once it is full, the names
// of entries gone from the outbox are forgotten first (so a name that comes
// back is named again), and an entry still there stays remembered (not
// named again). Before, every name was remembered for good: 20,000 names
// that came and went took the daemon from 4 MB to 38 MB.
TEST_F(OutboxFloodTest, NamedEntriesAreRememberedBoundedlyAndTheGoneForgottenFirst) {
    // Without inotify every pass lists the whole outbox, so that an entry
    // still there is looked at again on each pass.
    const char* asanOptions = std::getenv("ASAN_OPTIONS");
    const std::string asan = asanOptions != nullptr ? asanOptions : "";
    daemon.environment = {std::string("LD_PRELOAD=") + TALVO_NO_INOTIFY_PATH,
                          "ASAN_OPTIONS=" + asan + (asan.empty() ? "" : ":") +
                              "verify_asan_link_order=0"};
    startAll();
    ASSERT_TRUE(waitForLog("The outbox cannot be watched (no inotify)")) << logEntries();
    const std::string staging = dir.at("staging");
    ASSERT_EQ(mkdir(staging.c_str(), 0755), 0);
    // A FIFO with a fixed modification time, so that one made again under
    // the same name is the same entry to the daemon.
    auto placeFifo = [&](const std::string& name) {
        const std::string path = staging + "/" + name;
        ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
        const struct timespec times[2] = {{1600000000, 0}, {1600000000, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
        ASSERT_EQ(rename(path.c_str(), folder("outbox/" + name).c_str()), 0);
    };
    auto timesNamed = [&](const std::string& name) {
        const std::string text = entry("Outbox entry left alone: not a regular file (" +
                                       folder("outbox/" + name) + ")");
        const std::string log = logEntries();
        int count = 0;
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) {
            ++count;
        }
        return count;
    };
    placeFifo("KEEP");
    ASSERT_TRUE(waitFor([&] { return timesNamed("KEEP") == 1; }, kWaitMs)) << logEntries();
    // KEEP and 4,095 others fill the memory (4,096 entries); the others go.
    const int gone = 4095;
    for (int i = 1; i <= gone; ++i) placeFifo("GONE" + std::to_string(i));
    ASSERT_TRUE(waitFor([&] { return timesNamed("GONE" + std::to_string(gone)) == 1; }, kWaitMs));
    for (int i = 1; i <= gone; ++i) {
        ASSERT_EQ(unlink(folder("outbox/GONE" + std::to_string(i)).c_str()), 0);
    }
    // One more name: the memory is full, the gone names are forgotten.
    placeFifo("NEXT");
    ASSERT_TRUE(waitFor([&] { return timesNamed("NEXT") == 1; }, kWaitMs)) << logEntries();
    placeFifo("GONE1");
    ASSERT_TRUE(waitFor([&] { return timesNamed("GONE1") == 2; }, kWaitMs))
        << "a gone name that comes back is named again";
    ASSERT_TRUE(waitPasses(2));
    EXPECT_EQ(timesNamed("KEEP"), 1) << "an entry still there stays remembered";
    EXPECT_EQ(timesNamed("NEXT"), 1);
    EXPECT_EQ(timesNamed("GONE1"), 2);
    EXPECT_EQ(stopDaemon(), 0);
}

}  // namespace
