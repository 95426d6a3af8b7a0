// End-to-end: the real daemon against a simulated modem on slow or refusing
// networks: a send answered after a long wait, a late answer after the
// send's wait, refusal codes of each kind, and the SIM's own service centre.
#include <string>
#include <vector>

#include "e2e/testing/smsd_fixture.h"

namespace {

using SendingTest = SmsdFixture;

const char kRecipient[] = "+36301234567";

// A network slower than the daemon's old 29-second wait: the daemon waits up
// to sendTimeout (180 s by default), and the device monitor, which resets a
// phone whose heartbeat stood still for a whole 20-second period, leaves the
// busy phone alone.
TEST_F(SendingTest, AnswerAfterALongWaitIsTakenAndTheMessageGoesOutOnce) {
    startAll({"--set", "send-delay=32000"}, 1);
    writeFileText(folder("outbox/SLOWNET"), "\n+36301234567\nslow network\n");
    ASSERT_TRUE(waitFor([&] { return isSent("SLOWNET"); }, 60000)) << logEntries();
    ASSERT_EQ(sim.accepted().size(), 1u);
    EXPECT_EQ(fileLine(folder("sent/SLOWNET"), 3), std::to_string(sim.accepted()[0].mr));
    ASSERT_TRUE(waitPasses(1));
    EXPECT_EQ(sim.pdus().size(), 1u);
    EXPECT_EQ(listDirectory(folder("waiting")), std::vector<std::string>{});
    EXPECT_EQ(logEntries().find("The device is not active"), std::string::npos) << logEntries();
    EXPECT_EQ(stopDaemon(), 0);
}

// The answer comes after sendTimeout: the message waits in waiting, marked
// unanswered, goes back to the outbox (by the automatic requeue every
// second, or moved there by hand), and is still filed as sent with the
// reference of the late answer, never sent again. With memorysize 0 the
// passes send no command, so that the requeue runs while the answer is due.
class AnsweredLateTest : public SmsdFixture, public ::testing::WithParamInterface<bool> {};

TEST_P(AnsweredLateTest, IsMatchedAndNoRequeueSendsTheMessageAgain) {
    const bool byHand = GetParam();
    deviceSettings = std::string("sendTimeout = 1\nsendPause = 0\n") +
                     (byHand ? "" : "retryInterval = 1\n");
    startAll({"--set", "send-delay=6000"}, 0);
    const std::string queued = "\n+36301234567\nanswered late\n";
    writeFileText(folder("outbox/LATE"), queued);
    ASSERT_TRUE(waitFor([&] { return pathExists(folder("waiting/LATE")); }, kWaitMs))
        << logEntries();
    EXPECT_EQ(readFileText(folder("waiting/LATE")),
              queued + "0\n\n5\n-1\n0\n0\nunanswered: no answer within 1 s\n");
    if (byHand) {
        ASSERT_EQ(rename(folder("waiting/LATE").c_str(), folder("outbox/LATE").c_str()), 0);
    } else {
        ASSERT_TRUE(waitFor([&] { return pathExists(folder("outbox/LATE")); }, kWaitMs))
            << logEntries();
    }
    ASSERT_TRUE(waitFor([&] { return isSent("LATE"); }, kWaitMs)) << logEntries();
    ASSERT_EQ(sim.accepted().size(), 1u);
    EXPECT_EQ(readFileText(folder("sent/LATE")),
              queued + std::to_string(sim.accepted()[0].mr) + "\n\n6\n-1\n0\n0\n");
    EXPECT_TRUE(waitForLog("Outgoing message sent after all: the phone answered late, message "
                           "reference " + std::to_string(sim.accepted()[0].mr)));
    // The loop goes on; over the run the modem took one PDU per message.
    ASSERT_TRUE(sim.set({"send-delay="}));
    writeFileText(folder("outbox/AFTER"), "\n+36301234567\nthe next one\n");
    ASSERT_TRUE(waitFor([&] { return isSent("AFTER"); }, kWaitMs)) << logEntries();
    EXPECT_EQ(sim.pdus().size(), 2u);
    EXPECT_EQ(listDirectory(folder("waiting")), std::vector<std::string>{});
    EXPECT_EQ(stopDaemon(), 0);
}

INSTANTIATE_TEST_SUITE_P(ByRequeue, AnsweredLateTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "ByHand" : "Automatic");
                         });

TEST_F(SendingTest, PermanentRefusalGoesToDeletedAtOnceWithItsCode) {
    startAll({"--set", std::string("refuse-to=") + kRecipient, "--set", "refuse-error=1"}, 1);
    writeFileText(folder("outbox/NOSUCH"), "\n+36301234567\nto nobody\n");
    ASSERT_TRUE(waitFor([&] { return pathExists(folder("deleted/NOSUCH")); }, kWaitMs))
        << logEntries();
    EXPECT_EQ(readFileText(folder("deleted/NOSUCH")),
              "\n+36301234567\nto nobody\n0\n\n5\n-1\n0\n0\n"
              "refused: +CMS ERROR: 1 (unassigned (unallocated) number)\n");
    EXPECT_NE(logEntries().find("Outgoing message refused for good with +CMS ERROR: 1 "
                                "(unassigned (unallocated) number): it is not tried again (" +
                                folder("outbox/NOSUCH") + ")"),
              std::string::npos);
    ASSERT_TRUE(waitPasses(2));
    EXPECT_EQ(sim.refused().size(), 1u);
    EXPECT_EQ(stopDaemon(), 0);
}

// Congestion: the message waits without using a try and goes out with the
// requeue after retryInterval.
TEST_F(SendingTest, TemporaryRefusalKeepsItsTriesAndGoesOutAfterRetryInterval) {
    deviceSettings = "retryInterval = 2\nsendPause = 0\n";
    startAll({"--set", "refuse-sends=1", "--set", "refuse-error=42"}, 1);
    const std::string queued = "\n+36301234567\nbusy network\n";
    writeFileText(folder("outbox/BUSYNET"), queued);
    ASSERT_TRUE(waitForLog("Outgoing message refused for now with +CMS ERROR: 42 (congestion): no "
                           "try used, it is sent again after 2 s (" +
                           folder("outbox/BUSYNET") + ")"))
        << logEntries();
    ASSERT_TRUE(waitFor([&] { return isSent("BUSYNET"); }, kWaitMs)) << logEntries();
    ASSERT_EQ(sim.accepted().size(), 1u);
    EXPECT_EQ(readFileText(folder("sent/BUSYNET")),
              queued + std::to_string(sim.accepted()[0].mr) + "\n\n6\n-1\n0\n0\n");
    EXPECT_EQ(sim.refused().size(), 1u);
    EXPECT_EQ(stopDaemon(), 0);
}

// An empty serviceCenter: the PDU starts with the zero-length address, and
// the modem sends through the SIM's centre.
TEST_F(SendingTest, EmptyServiceCenterSendsThroughTheSimsCentre) {
    extraSettings = "[phoneNumbers]\nserviceCenter =\n";
    startAll({}, 1);
    writeFileText(folder("outbox/SIMSMSC"), "\n+36301234567\nvia the SIM's centre\n");
    ASSERT_TRUE(waitFor([&] { return isSent("SIMSMSC"); }, kWaitMs)) << logEntries();
    const std::vector<std::string> pdus = sim.pdus();
    ASSERT_EQ(pdus.size(), 1u);
    EXPECT_EQ(pdus[0].substr(0, 2), "00") << pdus[0];
    ASSERT_EQ(sim.accepted().size(), 1u);
    EXPECT_EQ(sim.accepted()[0].text, "via the SIM's centre");
    EXPECT_EQ(stopDaemon(), 0);
}

}  // namespace
