// The polling loop on a scripted phone, a spool on a temporary directory and
// a scripted clock: the order of its phases, its heartbeat and its re-queue
// interval, the pause that an outbox file or an announcement ends, and the
// reading of announced and stored slots, without waiting for any real period.
#include "server/loop/polling_loop.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "server/loop/testing/phase_fixture.h"
#include "sms/sms_message.h"

namespace {

class PollingLoopTest : public PhaseFixture {
  protected:
    // A clock that moves on by `step` seconds every time it is read, and
    // records the pauses asked of it as commands, in order with the phone's.
    LoopClock steppingClock(std::time_t step) {
        return LoopClock{
            [this, step] { return now += step; },
            [this](int ms) { phone.commands.push_back("pause " + std::to_string(ms)); }};
    }

    // The outbox's watch, announcements off.
    LoopWakers watchingOutbox() { return LoopWakers{&outboxWatch, [] { return false; }}; }
    // Announcements on, no outbox watch: a wait without an announcement
    // times out at once on the scripted phone.
    LoopWakers announcing() { return LoopWakers{nullptr, [] { return true; }}; }
    // The commands that are not waits.
    std::vector<std::string> phoneCommands() const {
        std::vector<std::string> found;
        for (const std::string& command : phone.commands) {
            if (command.rfind("wait", 0) != 0) found.push_back(command);
        }
        return found;
    }

    std::time_t now = 1000000;
    Heartbeat heartbeat;
    OutboxWatch outboxWatch{folder("outbox").c_str()};
};

// A pause no test may wait out: a test that does has failed.
const int kLongPauseMs = 120000;

// Marks the start of each pass among the phone's commands: "pass: listing"
// while a listing of the outbox is in progress, else "pass".
class PassMarks : public LoopEvents {
  public:
    PassMarks(FakePhone& phone, const OutboxQueue& queue) : phone(phone), queue(queue) {}
    void passBegins() override {
        phone.commands.push_back(queue.listing() ? "pass: listing" : "pass");
    }

  private:
    FakePhone& phone;
    const OutboxQueue& queue;
};

TEST_F(PollingLoopTest, EachPassReadsPausesAndSendsInThatOrder) {
    writeFileText(folder("outbox/OUT"), "\n+36301234567\nout\n");
    stopAfterCommands(9);
    runPollingLoop(context, 2, LoopTimings{1000, 900}, steppingClock(0), heartbeat);
    // Slot 0 is tried on the first pass; the phone numbers from 1.
    EXPECT_EQ(phone.commands,
              (std::vector<std::string>{"read 0", "read 1", "read 2", "pause 1000",
                                        "send +36301234567 out [+36309888000 1]", "read 1",
                                        "read 2", "pause 1000", "read 1", "pause 1000"}));
    EXPECT_EQ(heartbeat.value(), 3);
}

TEST_F(PollingLoopTest, MemorySizeZeroReadsNoSlotButServesTheOutbox) {
    writeFileText(folder("outbox/ZERO"), "\n+36301234567\nno slots\n");
    stopAfterCommands(3);
    runPollingLoop(context, 0, LoopTimings{1000, 900}, steppingClock(0), heartbeat);
    EXPECT_EQ(phone.commands,
              (std::vector<std::string>{"pause 1000", "send +36301234567 no slots [+36309888000 1]",
                                        "pause 1000"}));
    EXPECT_TRUE(pathExists(folder("sent/ZERO")));
}

TEST_F(PollingLoopTest, FailedMessageReturnsAtEachRequeueUntilItsTriesAreUsedUp) {
    // Two tries left: it fails into waiting, comes back once the interval
    // has passed, fails again and is deleted.
    writeFileText(folder("outbox/TWO"), "\n+36302222222\ntwo\n0\n\n2\n");
    phone.sendAnswers = {-1, -1};
    stopAfterCommands(40);
    // Every read of the clock moves it on 100 s: a re-queue is due every
    // few passes.
    runPollingLoop(context, 1, LoopTimings{0, 900}, steppingClock(100), heartbeat);
    EXPECT_EQ(phone.count("send"), 2);
    EXPECT_EQ(readFileText(folder("deleted/TWO")), "\n+36302222222\ntwo\n0\n\n0\n0\n0\n0\n");
    EXPECT_EQ(listDirectory(folder("waiting")), std::vector<std::string>{});
    EXPECT_EQ(listDirectory(folder("outbox")), std::vector<std::string>{});
    std::string log = logEntries();
    EXPECT_NE(log.find(entry("Outgoing message waiting to be resent (") +
                       entry(folder("outbox/TWO")) + entry(")\n")),
              std::string::npos);
    EXPECT_NE(
        log.find(entry("Outgoing message deleted (") + entry(folder("outbox/TWO")) + entry(")\n")),
        std::string::npos);
}

TEST_F(PollingLoopTest, NoRequeueBeforeTheIntervalHasPassed) {
    writeFileText(folder("waiting/LATER"), "\n+36301234567\nlater\n0\n\n5\n");
    stopAfterCommands(30);
    runPollingLoop(context, 1, LoopTimings{0, 900}, steppingClock(1), heartbeat);
    EXPECT_EQ(phone.count("send"), 0);
    EXPECT_TRUE(pathExists(folder("waiting/LATER")));
}

TEST_F(PollingLoopTest, OutboxFileEndsThePauseAndIsSentAtOnce) {
    ASSERT_TRUE(outboxWatch.active());
    int waits = 0;
    phone.onWait = [&] {
        if (waits++ == 0) writeFileText(folder("outbox/NOW"), "\n+36301234567\nnow\n");
    };
    stopAfterCommands(4);
    runPollingLoop(context, 1, LoopTimings{kLongPauseMs, 900}, steppingClock(0), heartbeat,
                   watchingOutbox());
    EXPECT_EQ(phone.commands,
              (std::vector<std::string>{"read 0", "read 1", "wait: woken",
                                        "send +36301234567 now [+36309888000 1]"}));
}

TEST_F(PollingLoopTest, FileStillLockedKeepsThePauseGoingUntilItsLockGoes) {
    int waits = 0;
    phone.onWait = [&] {
        ++waits;
        if (waits == 1) {
            writeFileText(folder("outbox/HELD.lock"), "");
            writeFileText(folder("outbox/HELD"), "\n+36301234567\nheld\n");
        } else if (waits == 2) {
            std::remove(folder("outbox/HELD.lock").c_str());
        }
    };
    stopAfterCommands(3);
    runPollingLoop(context, 0, LoopTimings{kLongPauseMs, 900}, steppingClock(0), heartbeat,
                   watchingOutbox());
    // The closed file ends the first wait; the pass finds it locked; the
    // next wait ends when the lock goes.
    EXPECT_EQ(phone.commands,
              (std::vector<std::string>{"wait: woken", "wait: woken",
                                        "send +36301234567 held [+36309888000 1]"}));
}

TEST_F(PollingLoopTest, WithoutAnActiveWatchThePauseIsTheClocksPause) {
    OutboxWatch none(folder("no-such-folder").c_str());
    writeFileText(folder("outbox/PLAIN"), "\n+36301234567\nplain\n");
    stopAfterCommands(4);
    runPollingLoop(context, 1, LoopTimings{1000, 900}, steppingClock(0), heartbeat,
                   LoopWakers{&none, {}});
    EXPECT_EQ(phone.commands,
              (std::vector<std::string>{"read 0", "read 1", "pause 1000",
                                        "send +36301234567 plain [+36309888000 1]"}));
}

TEST_F(PollingLoopTest, LongOutboxIsSentWithoutPausesBetweenPasses) {
    for (const char* name : {"A1", "A2", "A3", "A4", "A5", "A6"}) {
        writeFileText(folder(std::string("outbox/") + name),
                      std::string("\n+36301234567\n") + name + "\n");
    }
    phone.onWait = [&] { writeFileText(folder("outbox/WAKE"), "\n+36301234567\nwake\n"); };
    stopAfterCommands(12);
    runPollingLoop(context, 1, LoopTimings{kLongPauseMs, 900}, steppingClock(0), heartbeat,
                   watchingOutbox());
    EXPECT_EQ(phone.commands,
              (std::vector<std::string>{
                  "read 0", "read 1", "wait: woken", "send +36301234567 A1 [+36309888000 1]",
                  "send +36301234567 A2 [+36309888000 1]", "send +36301234567 A3 [+36309888000 1]",
                  "send +36301234567 A4 [+36309888000 1]", "read 1",
                  "send +36301234567 A5 [+36309888000 1]", "send +36301234567 A6 [+36309888000 1]",
                  "send +36301234567 wake [+36309888000 1]", "read 1"}));
}

// A long outbox is listed a slice a pass: a message announced meanwhile is
// read at the next pass, not once the whole folder is listed; the entries
// already listed are sent meanwhile, and once the listing completed the
// rest go oldest first.
TEST_F(PollingLoopTest, ListingInProgressDoesNotHoldUpAnAnnouncedSlot) {
    notes.queue = OutboxQueue(8);  // more than a pass sends
    const int kQueued = 40;
    for (int i = kQueued - 1; i >= 0; --i) {  // newest written first
        char name[4];
        std::snprintf(name, sizeof name, "M%02d", i);
        const std::string path = folder(std::string("outbox/") + name);
        writeFileText(path, std::string("\n+36301234567\n") + name + "\n");
        struct timespec stamps[2] = {{1000 + i, 0}, {1000 + i, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), stamps, 0), 0);
    }
    drawNames({"ANNOUNCED1"});
    PassMarks marks(phone, notes.queue);
    PollingContext marked{phone, spool, log, settings, form, context.stopRequested, notes, marks};
    int sends = 0;
    phone.onSend = [&] {
        if (++sends == 1) {
            phone.putMessage(12, "+36701234567", "announced");
            phone.announce(12);
        }
        if (sends == kQueued) stopAfter = phone.commands.size() + 1;  // this send the last
    };
    runPollingLoop(marked, 20, LoopTimings{kLongPauseMs, 900}, steppingClock(0), heartbeat,
                   LoopWakers{&outboxWatch, [] { return true; }});

    const std::vector<std::string>& commands = phone.commands;
    std::vector<std::string> sent;
    size_t firstSend = commands.size();
    // The first pass begun with the listing complete, and the sends before it.
    size_t listed = commands.size();
    size_t sentWhileListing = 0;
    bool listing = false;
    for (size_t i = 0; i < commands.size(); ++i) {
        listing = listing || commands[i] == "pass: listing";
        if (listing && commands[i] == "pass" && listed == commands.size()) {
            listed = i;
            sentWhileListing = sent.size();
        }
        if (commands[i].rfind("send ", 0) != 0) continue;
        firstSend = std::min(firstSend, i);
        sent.push_back(commands[i].substr(std::string("send +36301234567 ").size(), 3));
    }
    const auto read = std::find(commands.begin(), commands.end(), "read 12");
    ASSERT_NE(read, commands.end());
    // Read at the pass after the one that sent first, while still listing.
    EXPECT_EQ(std::count(commands.begin() + firstSend, read, "pass: listing"), 1);
    EXPECT_EQ(std::count(commands.begin() + firstSend, read, "pass"), 0);
    EXPECT_EQ(fileLine(folder("inbox/ANNOUNCED1"), 2), "announced");
    // The listing took passes, and messages went meanwhile.
    EXPECT_GE(std::count(commands.begin(), commands.end(), "pass: listing"), 3);
    ASSERT_LT(listed, commands.size()) << ::testing::PrintToString(commands);
    EXPECT_GT(sentWhileListing, 0u);
    // Every message once; oldest first once the folder was listed.
    ASSERT_EQ(sent.size(), static_cast<size_t>(kQueued));
    EXPECT_TRUE(std::is_sorted(sent.begin() + sentWhileListing, sent.end()));
    std::vector<std::string> all = sent;
    std::sort(all.begin(), all.end());
    EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
    EXPECT_EQ(all.front(), "M00");
    EXPECT_EQ(all.back(), "M39");
}

TEST_F(PollingLoopTest, AnnouncedSlotIsReadAtOnceAndNoEmptySlotIsRead) {
    drawNames({"ANNOUNCED1"});
    int waits = 0;
    phone.onWait = [&] {
        if (waits++ != 1) return;
        phone.putMessage(12, "+36701234567", "announced");
        phone.announce(12);
    };
    stopAfterCommands(8);
    runPollingLoop(context, 10, LoopTimings{kLongPauseMs, 900}, steppingClock(0), heartbeat,
                   announcing());
    // The first pass checks the store (empty); slot 12 is beyond memorysize.
    EXPECT_EQ(phone.commands,
              (std::vector<std::string>{"check", "wait: timed out", "wait: announcement",
                                        "read 12", "delete 12", "wait: timed out",
                                        "wait: timed out", "wait: timed out"}));
    EXPECT_EQ(fileLine(folder("inbox/ANNOUNCED1"), 2), "announced");
}

TEST_F(PollingLoopTest, StoreIsCheckedEveryPollIntervalAndOnlyFilledSlotsAreRead) {
    phone.putMessage(0, "+36701111111", "slot zero");
    phone.putReport(15, "+36302222222", 7, 0);
    stopAfterCommands(40);
    // Each pass reads the clock twice: a pass is 20 s, a check due every 60 s.
    runPollingLoop(context, 3, LoopTimings{kLongPauseMs, 100000, 60}, steppingClock(10), heartbeat,
                   announcing());
    std::vector<std::string> commands = phoneCommands();
    ASSERT_GE(commands.size(), 7u);
    EXPECT_EQ(std::vector<std::string>(commands.begin(), commands.begin() + 5),
              (std::vector<std::string>{"check", "read 0", "delete 0", "read 15", "delete 15"}));
    EXPECT_EQ(phone.count("read"), 2);
    // One check on the first pass, then one every third pass.
    int passes = 0;
    for (const std::string& command : phone.commands) passes += command.rfind("wait", 0) == 0;
    EXPECT_EQ(phone.count("check"), 1 + (passes - 1) / 3) << passes << " passes";
    EXPECT_EQ(listDirectory(folder("inbox")).size(), 1u);
    EXPECT_EQ(listDirectory(folder("received")).size(), 1u);
}

TEST_F(PollingLoopTest, QuietPassWhileAnnouncingAndWatchingPausesUntilTheNextCheck) {
    // Every wait ends at once on a new outbox file; its length is what counts.
    int files = 0;
    phone.onWait = [&] {
        writeFileText(folder("outbox/F" + std::to_string(files++)), "\n+36301234567\nf\n");
    };
    const struct {
        int pollIntervalS;
        int quietPauseMs;
        int expectedMs;
    } cases[] = {
        {30, 5000, 5000},  // the quiet pause is the longest
        {2, 5000, 2000},   // the check is due sooner
        {30, 500, 1000},   // never shorter than the loop's pause
    };
    for (const auto& c : cases) {
        phone.commands.clear();
        phone.waitLengths.clear();
        stopAfterCommands(3);
        runPollingLoop(context, 3, LoopTimings{1000, 900, c.pollIntervalS, c.quietPauseMs},
                       steppingClock(0), heartbeat,
                       LoopWakers{&outboxWatch, [] { return true; }});
        EXPECT_EQ(phone.commands.front(), "check") << c.pollIntervalS;
        ASSERT_EQ(phone.waitLengths.size(), 1u);
        // Less the few milliseconds since the check.
        EXPECT_LE(phone.waitLengths[0], c.expectedMs) << c.pollIntervalS;
        EXPECT_GE(phone.waitLengths[0], c.expectedMs - 100) << c.pollIntervalS;
    }
}

TEST_F(PollingLoopTest, PhoneThatOnlyCountsHasItsSlotsReadWhenItHoldsSomething) {
    phone.storageAnswer = StorageCheck::Answer::kCounted;
    phone.putMessage(2, "+36701111111", "counted");
    stopAfterCommands(7);
    runPollingLoop(context, 3, LoopTimings{kLongPauseMs, 900, 30}, steppingClock(0), heartbeat,
                   announcing());
    EXPECT_EQ(phone.commands,
              (std::vector<std::string>{"check", "read 0", "read 1", "read 2", "delete 2", "read 3",
                                        "wait: timed out"}));
}

TEST_F(PollingLoopTest, UnansweredCheckIsRepeatedEveryPassAndStopsTheHeartbeat) {
    phone.storageAnswer = StorageCheck::Answer::kNone;
    stopAfterCommands(8);
    runPollingLoop(context, 3, LoopTimings{kLongPauseMs, 900, 30}, steppingClock(0), heartbeat,
                   announcing());
    EXPECT_EQ(phone.count("check"), 4);
    EXPECT_EQ(phone.count("read"), 0);
    EXPECT_EQ(heartbeat.value(), 1) << "only the first pass, before the phone went silent";
}

}  // namespace
