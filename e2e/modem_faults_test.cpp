// End-to-end: the real daemon against a simulated modem that behaves as real
// modems do when they are slow, noisy or left half-way: late answers,
// unsolicited lines, other empty-slot answers, a modem left in PDU entry, a
// lost prompt and a long outbox.
#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "e2e/testing/smsd_fixture.h"

namespace {

using ModemFaultsTest = SmsdFixture;

const char kReset[] = "The device is not active";

// The texts of the message files in `path`, sorted.
std::vector<std::string> messageTexts(const std::string& path) {
    std::vector<std::string> texts;
    for (const std::string& name : listDirectory(path))
        texts.push_back(fileLine(path + "/" + name, 2));
    std::sort(texts.begin(), texts.end());
    return texts;
}

TEST_F(ModemFaultsTest, LateSlotAnswerIsNeverTakenForTheNextSlot) {
    ASSERT_TRUE(sim.start());
    ASSERT_EQ(sim.deliver("+36701111111", "first slot"), 1);
    ASSERT_EQ(sim.deliver("+36702222222", "second slot"), 2);
    // Half a second past the daemon's 10-second wait.
    ASSERT_TRUE(sim.late("AT+CMGR=1", 10500));
    startDaemon(2);
    ASSERT_TRUE(waitFor([&] { return !sim.slotFilled(1) && !sim.slotFilled(2); }, 60000))
        << logEntries();
    ASSERT_TRUE(waitPasses(2));
    EXPECT_EQ(messageTexts(folder("inbox")),
              (std::vector<std::string>{"first slot", "second slot"}));
    EXPECT_EQ(countCommands("AT+CMGD=1"), 1);
    EXPECT_EQ(countCommands("AT+CMGD=2"), 1);
    EXPECT_EQ(stopDaemon(), 0);
}

TEST_F(ModemFaultsTest, LateSendAnswerStillFilesTheMessageAsSent) {
    ASSERT_TRUE(sim.start());
    // A second past the 19 seconds a phone command may take, well inside
    // sendTimeout (180 s): the send's own wait takes the answer.
    ASSERT_TRUE(sim.late("PDU", 20000));
    startDaemon(1);
    writeFileText(folder("outbox/SLOWACK"), "\n+36301234567\nslow answer\n");
    ASSERT_TRUE(waitFor([&] { return isSent("SLOWACK"); }, 60000)) << logEntries();
    EXPECT_EQ(fileLine(folder("sent/SLOWACK"), 3), "1");  // the reference the modem gave
    ASSERT_TRUE(waitPasses(2));
    EXPECT_EQ(sim.pdus().size(), 1u);
    EXPECT_EQ(listDirectory(folder("waiting")), std::vector<std::string>{});
    EXPECT_EQ(stopDaemon(), 0);
}

TEST_F(ModemFaultsTest, ModemLeftInPduEntryDoesNotKeepTheGatewayDown) {
    ASSERT_TRUE(sim.start());
    // A previous daemon died right after the prompt: the modem waits for PDU
    // text, and would take the next "AT" lines for it.
    ASSERT_TRUE(sim.type("AT+CMGS=23\r"));
    startDaemon(1);
    EXPECT_NE(daemon.output().find("TALVO SMS SERVER [STARTED]"), std::string::npos);
    ASSERT_EQ(sim.deliver("+36701234567", "after the stuck modem"), 1);
    ASSERT_TRUE(waitFor([&] { return !sim.slotFilled(1); }, kWaitMs)) << logEntries();
    EXPECT_TRUE(sim.pdus().empty()) << "nothing typed as a command is submitted";
    EXPECT_EQ(stopDaemon(), 0);
}

TEST_F(ModemFaultsTest, LostPromptCostsOneTryAndHoldsNothingElseUp) {
    startAll({}, 1);
    ASSERT_TRUE(sim.setMode({"no-prompt"}));
    writeFileText(folder("outbox/NOPROMPT"), "\n+36301234567\nno prompt\n");
    ASSERT_TRUE(waitFor([&] { return pathExists(folder("waiting/NOPROMPT")); }, 60000))
        << logEntries();
    EXPECT_EQ(fileLine(folder("waiting/NOPROMPT"), 5), "5");
    ASSERT_EQ(sim.deliver("+36701234567", "not held up"), 1);
    ASSERT_TRUE(waitFor([&] { return !sim.slotFilled(1); }, kWaitMs)) << logEntries();
    EXPECT_TRUE(sim.pdus().empty());
    EXPECT_EQ(stopDaemon(), 0);
}

class EmptySlotAnswerTest : public SmsdFixture,
                            public ::testing::WithParamInterface<const char*> {};

// Five empty slots a pass: whatever form the modem's answer for an empty slot
// takes, it ends the read at once, so passes follow each other within
// seconds instead of one 10-second wait per slot.
TEST_P(EmptySlotAnswerTest, EndsTheReadAtOnce) {
    startAll({}, 5);
    ASSERT_TRUE(sim.setMode({std::string("empty=") + GetParam()}));
    ASSERT_TRUE(waitPasses(1));
    ASSERT_TRUE(waitPasses(4, 20000)) << "four passes over five empty slots";
    EXPECT_EQ(logEntries().find(kReset), std::string::npos);
    EXPECT_EQ(stopDaemon(), 0);
}

INSTANTIATE_TEST_SUITE_P(EachForm, EmptySlotAnswerTest,
                         ::testing::Values("ok", "error", "cms", "cme"));

TEST_F(ModemFaultsTest, UnsolicitedLinesNeverBlockASlot) {
    startAll({}, 2);
    ASSERT_TRUE(sim.urc("+CMTI: \"SM\",1", "inside=AT+CMGR=1", 0));
    ASSERT_TRUE(sim.urc("RING", "before=AT+CMGR=1", 0));
    ASSERT_TRUE(sim.urc("+CREG: 1", "after=AT+CMGR=2", 0));
    ASSERT_EQ(sim.deliver("+36701234567", "between the lines"), 1);
    ASSERT_TRUE(waitFor([&] { return !sim.slotFilled(1); }, kWaitMs)) << logEntries();
    ASSERT_TRUE(waitPasses(2));
    std::vector<std::string> inbox = listDirectory(folder("inbox"));
    ASSERT_EQ(inbox.size(), 1u);
    EXPECT_EQ(fileLine(folder("inbox/" + inbox[0]), 2), "between the lines");
    EXPECT_EQ(countCommands("AT+CMGD=1"), 1);
    EXPECT_EQ(stopDaemon(), 0);
}

// Killed after it filed a slot's message, before the modem freed the slot
// (it refused the delete): the restarted daemon frees it without filing the
// message again.
TEST_F(ModemFaultsTest, AMessageFiledBeforeAKillIsNotFiledAgainAfterTheRestart) {
    startAll({"--set", "refuse-deletes=100000"}, 1);
    ASSERT_EQ(sim.deliver("+36701234567", "filed once"), 1);
    ASSERT_TRUE(sim.waitForLog("REFUSED DELETE 1", kWaitMs)) << logEntries();
    ASSERT_EQ(listDirectory(folder("inbox")).size(), 1u) << logEntries();
    stopDaemon(SIGKILL);
    ASSERT_TRUE(sim.set({"refuse-deletes=0"}));
    startDaemon(1);
    ASSERT_TRUE(waitFor([&] { return !sim.slotFilled(1); }, kWaitMs)) << logEntries();
    ASSERT_TRUE(waitPasses(1));
    EXPECT_EQ(listDirectory(folder("inbox")).size(), 1u) << logEntries();
    EXPECT_NE(logEntries().find("The message in slot 1 was filed already: its slot is freed "
                                "again, it is not filed twice"),
              std::string::npos)
        << logEntries();
    EXPECT_EQ(stopDaemon(), 0);
}

TEST_F(ModemFaultsTest, LongDrainNeverResetsTheLineNorStarvesTheSim) {
    startAll({}, 3);
    for (int i = 0; i < 20; ++i) {
        writeFileText(
            folder("outbox/DRAIN" + std::to_string(100 + i)),
            "\n+3630123" + std::to_string(4500 + i) + "\nqueued " + std::to_string(i) + "\n");
    }
    ASSERT_TRUE(waitFor([&] { return sim.pdus().size() >= 2; }, kWaitMs));
    ASSERT_EQ(sim.deliver("+36701234567", "during the drain"), 1);
    auto delivered = std::chrono::steady_clock::now();
    ASSERT_TRUE(waitFor([&] { return !sim.slotFilled(1); }, 20000))
        << "the SIM is read between sends";
    double filedAfter =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - delivered).count();
    EXPECT_LT(sim.pdus().size(), 20u)
        << "filed while the drain was still going (" << filedAfter << " s)";
    ASSERT_TRUE(waitFor([&] { return listDirectory(folder("outbox")).empty(); }, 120000));
    EXPECT_EQ(listDirectory(folder("sent")).size(), 20u);
    EXPECT_EQ(logEntries().find(kReset), std::string::npos) << logEntries();
    EXPECT_EQ(stopDaemon(), 0);
}

}  // namespace
