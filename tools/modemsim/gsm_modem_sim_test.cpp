// The phone link (GsmModem) against the simulated modem, as the daemon uses
// them together: connecting again after every reopening of the line, reading
// what the modem holds, sending, resets of the link from a second thread,
// and a modem that answers late, sends unsolicited result codes or was left
// waiting for PDU text.
// Each AT operation's answers case by case are tested in phone/ against a
// scripted peer.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "phone/gsm_modem.h"
#include "phone/testing/test_timings.h"
#include "sms/gsm_charset.h"
#include "sms/pdu_decoder.h"
#include "sms/pdu_encoder.h"
#include "tools/modemsim/testing/sim_process.h"
#include "util/testing/recording_log.h"
#include "util/testing/temp_dir.h"

namespace {

using Strings = std::vector<std::string>;

// connect's first AT as the modem logs it: after the Escape that ends a PDU
// entry left open, which the modem ignores in a command line.
const char kFirstAt[] = "\\x1BAT";
const char kServiceCentre[] = "+10000000002";
// What the gateway sends for "hello" to +12345 through kServiceCentre with a
// status report requested (python3-gammu's EncodePDU of that Submit; see
// phone/modem_commands_test.cpp).
const char kHelloPdu[] = "07910100000000F2210005912143F5000005E8329BFD06";
const int kHelloLength = 15;

// What slot `slot` holds, read through the link and decoded as the daemon
// decodes it; nothing usable when the read found no PDU.
DecodedPdu readDecoded(GsmModem& modem, int slot) {
    const SlotRead read = modem.readSlot(slot);
    GsmCharset charset;
    return read.found ? decodePdu(charset, read.pdu.c_str()) : DecodedPdu();
}

// Sends "hello" to +12345 with a status report asked for.
int sendHello(GsmModem& modem) { return modem.submitPdu(kHelloPdu, kHelloLength); }

// Sends `text` to +12345 through kServiceCentre as the gateway encodes a
// single-byte text.
int sendText(GsmModem& modem, const char* text, int statusReport) {
    GsmCharset charset;
    char pdu[GsmCharset::kPduSize];
    int tpduLength = 0;
    if (encodeSubmit(charset, kServiceCentre, "+12345", text, statusReport, tpduLength, pdu,
                     sizeof pdu) == nullptr) {
        ADD_FAILURE() << "no PDU for " << text;
        return -1;
    }
    return modem.submitPdu(pdu, tpduLength);
}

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
    const Strings oneConnect = {kFirstAt,   "AT",        "ATE0",        "AT+CMEE=1", "AT+CGSN",
                                "AT+CPIN?", "AT+CMGF=0", "AT+CNMI=2,0", "ATE0",      "",
                                "AT+CPMS=?", "AT+CPMS?", "AT+CSMS?"};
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
    DecodedPdu message = readDecoded(modem, slot);
    EXPECT_EQ(PduResult::kReceivedMessage, message.result);
    EXPECT_STREQ("+12345", message.number);
    EXPECT_STREQ("hello", message.text);
    EXPECT_TRUE(sim.slotFilled(slot)) << "reading does not free the slot";

    modem.deleteSlot(slot);
    EXPECT_FALSE(sim.slotFilled(slot));
    EXPECT_FALSE(modem.readSlot(slot).found);
    const std::string number = std::to_string(slot);
    Strings commands = sim.commands();
    ASSERT_GE(commands.size(), 13u);
    EXPECT_EQ((Strings{"AT+CMGR=" + number, "AT+CMGD=" + number, "AT+CMGR=" + number}),
              Strings(commands.begin() + 13, commands.end()))
        << "after connect's thirteen";
}

// The modem checks the announced length against the PDU it gets, and counts
// its message references.
TEST_F(GsmModemSimTest, SendsMessagesTheModemAcceptsOrRefuses) {
    start();
    EXPECT_EQ(1, sendHello(modem));
    EXPECT_EQ(2, sendText(modem, "a longer text, in more septets", 0));
    EXPECT_EQ(2u, sim.pdus().size());
    EXPECT_EQ(Strings{}, sim.warnings()) << "announced length is the TPDU length";

    ASSERT_TRUE(sim.setMode({"no-echo", "fail-send"}));
    EXPECT_EQ(-1, sendHello(modem));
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
        ASSERT_EQ(PduResult::kReceivedMessage, readDecoded(modem, slot).result) << "read " << reads;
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
        PduResult result = readDecoded(modem, slot).result;
        ASSERT_TRUE(result == PduResult::kReceivedMessage || result == PduResult::kNothingUsable)
            << static_cast<int>(result);
    }
    monitor.join();
    EXPECT_EQ(PduResult::kReceivedMessage, readDecoded(modem, slot).result);
    for (const std::string& command : sim.commands()) {
        EXPECT_TRUE(command == kFirstAt || command == "AT" || command == "ATE0" ||
                    command == "AT+CMEE=1" || command == "AT+CGSN" || command == "AT+CPIN?" ||
                    command == "AT+CMGF=0" || command == "AT+CPMS=?" || command == "AT+CPMS?" ||
                    command == "AT+CSMS?" || command == "AT+CMGR=" + std::to_string(slot))
            << "a command was cut into another: " << command;
    }
}

// The daemon's pass over the slots (read each, delete what was read) while
// the modem answers slot 1 after the read's time-out: slot 2 is read as
// itself and deleted only then, and slot 1 stays for the next pass.
TEST_F(GsmModemSimTest, ALateAnswerIsNeverTakenForTheNextSlot) {
    start();
    modem.timings.commandTimeoutMs = 600;
    modem.timings.quietMs = 200;
    ASSERT_EQ(1, sim.deliver("+12345", "first"));
    ASSERT_EQ(2, sim.deliver("+12345", "second"));
    // Inside the next read's exchange, after the resynchronisation.
    ASSERT_TRUE(sim.late("AT+CMGR=1", 600 + 200 + 300));
    for (int pass = 0; pass < 2; ++pass) {
        for (int slot = 1; slot <= 2; ++slot) {
            DecodedPdu message = readDecoded(modem, slot);
            if (message.result == PduResult::kNothingUsable) continue;
            EXPECT_STREQ(slot == 1 ? "first" : "second", message.text) << "slot " << slot;
            modem.deleteSlot(slot);
        }
        EXPECT_EQ(pass == 0, sim.slotFilled(1)) << "pass " << pass;
        EXPECT_FALSE(sim.slotFilled(2)) << "pass " << pass;
    }
}

// The modem accepts the message after the PDU's time-out: the send is left
// unanswered, its acceptance is recognised with its reference in the answer
// to the next command, and the next send gets its own.
TEST_F(GsmModemSimTest, RecognisesALateAcceptance) {
    start();
    ASSERT_TRUE(sim.late("PDU", modem.timings.pduTimeoutMs + 200));
    EXPECT_EQ(SmsPhone::kSendUnanswered, sendHello(modem));
    modem.sendCommand("AT");
    const LateSendAnswer late = modem.lateSendAnswer();
    EXPECT_EQ(LateSendAnswer::State::kAccepted, late.state);
    EXPECT_EQ(1, late.reference);
    EXPECT_EQ(2, sendHello(modem));
    EXPECT_EQ((Strings{kHelloPdu, kHelloPdu}), sim.pdus());
}

// Unsolicited result codes at every place the modem can put them, around
// and inside the answers to reads and sends: none is taken for a part of an
// answer.
TEST_F(GsmModemSimTest, PassesOverUnsolicitedCodesWhereverTheyCome) {
    start();
    int slot = sim.deliver("+12345", "hello");
    const std::string read = "AT+CMGR=" + std::to_string(slot);
    const struct {
        const char* text;
        std::string where;
    } reads[] = {
        {"RING", "before=" + read},
        {"+CMTI: \"SM\",2", "inside=" + read},
        {"^RSSI:17", "after=" + read},
        {"+CREG: 1", "now"},
    };
    for (const auto& c : reads) {
        ASSERT_TRUE(sim.urc(c.text, c.where)) << c.where;
        DecodedPdu message = readDecoded(modem, slot);
        EXPECT_EQ(PduResult::kReceivedMessage, message.result) << c.where;
        EXPECT_STREQ("hello", message.text) << c.where;
    }
    const struct {
        const char* text;
        const char* where;
    } sends[] = {
        {"RING", "prompt"},
        {"+CDSI: \"SM\",3", "before=PDU"},
        {"^BOOT:20952101,0,0,0,75", "inside=PDU"},
        {"+CMTI: \"SM\",4", "after=PDU"},
    };
    int reference = 0;
    for (const auto& c : sends) {
        ASSERT_TRUE(sim.urc(c.text, c.where)) << c.where;
        EXPECT_EQ(++reference, sendHello(modem)) << c.where;
    }
    EXPECT_EQ(Strings(4, kHelloPdu), sim.pdus());
    EXPECT_EQ(8u, sim.urcs().size()) << "every code was sent";
}

// A host wrote AT+CMGS and went away, leaving the modem waiting for PDU
// text: connect ends the PDU entry first, so its commands reach the modem as
// commands, and only the PDU sent after a prompt is ever submitted.
TEST_F(GsmModemSimTest, ConnectsToAModemLeftWaitingForPduText) {
    ASSERT_TRUE(sim.start({"--no-echo"}));
    ASSERT_TRUE(sim.type("AT+CMGS=15\r"));
    ASSERT_TRUE(sim.waitForLog("CMD AT+CMGS=15"));
    EXPECT_EQ(1, connect());
    EXPECT_EQ(1, sendHello(modem));
    EXPECT_EQ(Strings{kHelloPdu}, sim.pdus());
    EXPECT_EQ(Strings{"PDU entry cancelled"}, sim.warnings());
}

// A modem with its own memory (ME, numbered from 0) beside the SIM: a slot
// of ME is read and freed between its selection and the SIM's, the first
// store check lists ME too, and a store the modem refuses is asked for once.
TEST_F(GsmModemSimTest, SlotsOfAnotherStoreAreReadAndFreedThere) {
    RecordingLog log;
    modem.setLog(&log);
    start({"--no-echo", "--set", "me-slots=3", "--set", "me-base=0"});
    std::string output;
    ASSERT_EQ(SimProcess::runTool({"deliver", sim.dir(), "+12345", "hello", "--store", "ME"}, &output), 0);
    ASSERT_EQ(output, "0\n");
    size_t before = sim.commands().size();
    StorageCheck check = modem.checkStorage();
    ASSERT_EQ(check.answer, StorageCheck::Answer::kListed);
    ASSERT_EQ(check.listed.size(), 1u);
    EXPECT_EQ(check.listed[0].address.store, "ME");
    EXPECT_EQ(check.listed[0].address.index, 0);
    Strings after = sim.commands();
    EXPECT_EQ(Strings(after.begin() + before, after.end()),
              (Strings{"AT+CMGL=4", "AT+CPMS=\"ME\"", "AT+CMGL=4", "AT+CPMS=\"SM\""}));

    before = sim.commands().size();
    const SlotRead read = modem.readSlotAt({"ME", 0});
    ASSERT_TRUE(read.found);
    GsmCharset charset;
    EXPECT_STREQ(decodePdu(charset, read.pdu.c_str()).text, "hello");
    modem.deleteSlotAt({"ME", 0});
    after = sim.commands();
    EXPECT_EQ(Strings(after.begin() + before, after.end()),
              (Strings{"AT+CPMS=\"ME\"", "AT+CMGR=0", "AT+CPMS=\"SM\"", "AT+CPMS=\"ME\"",
                       "AT+CMGD=0", "AT+CPMS=\"SM\""}));
    EXPECT_FALSE(pathExists(sim.dir() + "/me/0"));

    // A store this modem does not have: refused, logged once, not asked again.
    EXPECT_TRUE(modem.readSlotAt({"XX", 1}).refused);
    EXPECT_TRUE(modem.readSlotAt({"XX", 1}).refused);
    const Strings commands = sim.commands();
    EXPECT_EQ(std::count(commands.begin(), commands.end(), "AT+CPMS=\"XX\""), 1);
    EXPECT_EQ(log.eventText(),
              "The modem refused the message store XX (AT+CPMS=\"XX\": +CMS ERROR: 302): its "
              "messages are left there, unread\n");
}

// A message handed over directly inside another command's answer is taken
// from the line, and acknowledged where the modem asked for it (AT+CSMS=1).
TEST_F(GsmModemSimTest, DirectDeliveryIsHandedOutAndAcknowledged) {
    ASSERT_TRUE(sim.start({"--no-echo", "--set", "cnma-timeout=10000"}));
    ASSERT_EQ(1, modem.connect(sim.device().c_str(), 19200, "AT+CSMS=1", "AT+CNMI=2,2,0,1,0", "AT"));
    ASSERT_GE(sim.deliver("+12345", "direct"), 0);
    std::vector<DirectDelivery> got;
    for (int wait = 0; wait < 50 && got.empty(); ++wait) {
        modem.awaitAnnouncement(100, -1);
        got = modem.takeDirectDeliveries();
    }
    ASSERT_EQ(got.size(), 1u);
    EXPECT_FALSE(got[0].report);
    GsmCharset charset;
    EXPECT_STREQ(decodePdu(charset, got[0].pdu.c_str()).text, "direct");
    modem.acknowledgeDelivery(got[0]);
    EXPECT_TRUE(sim.waitForLog("ACKNOWLEDGED"));
}

}  // namespace
