// The phone link (GsmModem) against the simulated modem, as the daemon uses
// them together: connecting again after every reopening of the line, reading
// what the modem holds, sending, and resets of the link from a second thread.
// Each AT operation's answers case by case are tested in phone/ against a
// scripted peer.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "phone/gsm_modem.h"
#include "phone/testing/test_timings.h"
#include "sms/sms_message.h"
#include "tools/modemsim/testing/sim_process.h"

namespace {

using Strings = std::vector<std::string>;

const char kOwnNumber[] = "+10000000001";
const char kServiceCentre[] = "+10000000002";

class GsmModemSimTest : public testing::Test {
  protected:
    GsmModemSimTest() { modem.timings = testTimings(400); }

    // Connects with "AT" as all three initialisation texts; 1 when the modem answered.
    int connect() { return modem.connect(sim.device().c_str(), 19200, "AT", "AT", "AT"); }

    // Starts the simulated modem and connects.
    void start(const Strings& flags = {"--no-echo"}) {
        ASSERT_TRUE(sim.start(flags));
        ASSERT_EQ(1, connect());
    }

    SimProcess sim;
    GsmModem modem;
};

// The modem ignores the first AT after each opening of its line, which it
// tells by the line's flush; connect copes every time.
TEST_F(GsmModemSimTest, ConnectsAgainAfterEveryReopening) {
    ASSERT_TRUE(sim.start({"--ignore-first-at"}));
    const Strings oneConnect = {"AT", "AT", "AT+CMGF=0", "AT+CNMI=2,0", "ATE0", ""};
    Strings expected;
    for (int opening = 0; opening < 2; ++opening) {
        modem.disconnect();
        EXPECT_EQ(1, modem.connect(sim.device().c_str(), 9600, "AT+CNMI=2,0", "ATE0", ""))
            << "opening " << opening;
        expected.insert(expected.end(), oneConnect.begin(), oneConnect.end());
    }
    EXPECT_EQ(expected, sim.commands());
}

TEST_F(GsmModemSimTest, ReadsAndDeletesWhatTheModemReceived) {
    start();
    int slot = sim.deliver("+12345", "hello");
    ASSERT_GT(slot, 0);
    SmsMessage message;
    EXPECT_EQ(PduResult::kReceivedMessage, modem.readSlot(slot, kOwnNumber, message));
    EXPECT_STREQ("+12345", message.sender);
    EXPECT_STREQ("hello", message.text);
    EXPECT_TRUE(sim.slotFilled(slot)) << "reading does not free the slot";

    modem.deleteSlot(slot);
    EXPECT_FALSE(sim.slotFilled(slot));
    SmsMessage again;
    EXPECT_EQ(PduResult::kNothingUsable, modem.readSlot(slot, kOwnNumber, again));
    const std::string number = std::to_string(slot);
    Strings commands = sim.commands();
    ASSERT_GE(commands.size(), 6u);
    EXPECT_EQ((Strings{"AT+CMGR=" + number, "AT+CMGD=" + number, "AT+CMGR=" + number}),
              Strings(commands.begin() + 6, commands.end()))
        << "after connect's six";
}

// The modem checks the announced length against the PDU it gets, and counts
// its message references.
TEST_F(GsmModemSimTest, SendsMessagesTheModemAcceptsOrRefuses) {
    start();
    EXPECT_EQ(1, modem.sendMessage("+12345", "hello", kServiceCentre, 1));
    EXPECT_EQ(2, modem.sendMessage("+12345", "a longer text, in more septets", kServiceCentre, 0));
    EXPECT_EQ(2u, sim.pdus().size());
    EXPECT_EQ(Strings{}, sim.warnings()) << "announced length is the TPDU length";

    ASSERT_TRUE(sim.setMode({"no-echo", "fail-send"}));
    EXPECT_EQ(-1, modem.sendMessage("+12345", "hello", kServiceCentre, 1));
    EXPECT_EQ(3u, sim.pdus().size()) << "the PDU was sent and refused";
}

// The device monitor resets the link while the loop reads slots. Holding the
// link across the reset, the loop's commands wait for it and never meet a
// closed line; every read finds the message.
TEST_F(GsmModemSimTest, HoldingTheLinkKeepsAResetBetweenTwoOperations) {
    start();
    int slot = sim.deliver("+12345", "hello");
    std::atomic<bool> resetDone{false};
    std::thread monitor([&] {
        for (int reset = 0; reset < 3; ++reset) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            std::lock_guard<GsmModem> hold(modem);
            modem.disconnect();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            EXPECT_EQ(1, connect());
        }
        resetDone = true;
    });
    int reads = 0;
    while (!resetDone || reads < 5) {
        SmsMessage message;
        ASSERT_EQ(PduResult::kReceivedMessage, modem.readSlot(slot, kOwnNumber, message))
            << "read " << reads;
        ++reads;
    }
    monitor.join();
}

// Without a hold, each operation is still whole: a read either finds the
// line open for all of its exchange or closed for all of it.
TEST_F(GsmModemSimTest, OperationsNeverOverlapWithoutAHold) {
    start();
    int slot = sim.deliver("+12345", "hello");
    modem.timings.commandTimeoutMs = 100;
    std::atomic<bool> resetDone{false};
    std::thread monitor([&] {
        for (int reset = 0; reset < 3; ++reset) {
            modem.disconnect();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            connect();
        }
        resetDone = true;
    });
    while (!resetDone) {
        SmsMessage message;
        PduResult result = modem.readSlot(slot, kOwnNumber, message);
        ASSERT_TRUE(result == PduResult::kReceivedMessage || result == PduResult::kNothingUsable)
            << static_cast<int>(result);
    }
    monitor.join();
    SmsMessage message;
    EXPECT_EQ(PduResult::kReceivedMessage, modem.readSlot(slot, kOwnNumber, message));
    for (const std::string& command : sim.commands()) {
        EXPECT_TRUE(command == "AT" || command == "AT+CMGF=0" ||
                    command == "AT+CMGR=" + std::to_string(slot))
            << "a command was cut into another: " << command;
    }
}

}  // namespace
