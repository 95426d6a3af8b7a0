// The polling loop on a scripted phone, a spool on a temporary directory and
// a scripted clock: the order of its phases, its heartbeat and its re-queue
// interval, without waiting for any real period.
#include "server/polling_loop.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server/testing/phase_fixture.h"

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

    std::time_t now = 1000000;
    Heartbeat heartbeat;
};

TEST_F(PollingLoopTest, EachPassReadsPausesAndSendsInThatOrder) {
    writeFileText(folder("outbox/OUT"), "\n+36301234567\nout\n");
    stopAfterCommands(8);
    runPollingLoop(context, 2, LoopTimings{1000, 900}, steppingClock(0), heartbeat);
    EXPECT_EQ(phone.commands,
              (std::vector<std::string>{"read 1", "read 2", "pause 1000",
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

}  // namespace
