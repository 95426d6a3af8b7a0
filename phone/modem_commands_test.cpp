// The AT operations of GsmModem against the simulated modem, over a real
// pseudo-terminal.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

#include "phone/gsm_modem.h"
#include "phone/pty_peer.h"
#include "sms/gsm_charset.h"
#include "sms/sms_message.h"
#include "tools/modemsim/testing/sim_process.h"

namespace {

using Clock = std::chrono::steady_clock;
using Strings = std::vector<std::string>;

const char kOwnNumber[] = "+10000000001";
const char kServiceCentre[] = "+10000000002";

// "20yy-mm-dd hh:mm:ss", any digits.
bool isTimeStamp(const std::string& text) {
    const std::string form = "20##-##-## ##:##:##";
    if (text.size() != form.size()) return false;
    for (size_t i = 0; i < form.size(); ++i) {
        bool fits = form[i] == '#' ? (text[i] >= '0' && text[i] <= '9') : text[i] == form[i];
        if (!fits) return false;
    }
    return true;
}

class ModemCommandsTest : public testing::Test {
  protected:
    ModemCommandsTest() {
        modem.timings.commandTimeoutMs = 400;
        modem.timings.pduTimeoutMs = 400;
        modem.timings.pauseMs = 0;
    }

    // Starts the simulated modem and connects with "AT" as all three initialisation texts.
    void start(const Strings& flags = {"--no-echo"}) {
        ASSERT_TRUE(sim.start(flags));
        ASSERT_EQ(1, modem.connect(sim.device().c_str(), 19200, "AT", "AT", "AT"));
    }

    // The commands the phone got after connect's six.
    Strings commandsAfterConnect() const {
        Strings all = sim.commands();
        return all.size() < 6 ? Strings{} : Strings(all.begin() + 6, all.end());
    }

    // A record whose every field shows whether readSlot wrote it.
    static SmsMessage untouched() {
        SmsMessage message;
        std::strcpy(message.sender, "sender");
        std::strcpy(message.text, "text");
        message.reference = 77;
        message.triesLeft = 1;
        return message;
    }

    SimProcess sim;
    GsmModem modem;
};

TEST_F(ModemCommandsTest, ConnectsToAPhoneThatIgnoresTheFirstAt) {
    ASSERT_TRUE(sim.start({"--ignore-first-at"}));
    EXPECT_EQ(1, modem.connect(sim.device().c_str(), 9600, "AT+CNMI=2,0", "ATE0", ""));
    EXPECT_EQ((Strings{"AT", "AT", "AT+CMGF=0", "AT+CNMI=2,0", "ATE0", ""}), sim.commands());
    EXPECT_TRUE(modem.isOpen());
}

TEST_F(ModemCommandsTest, ConnectFailsWithoutInitialisingWhenPduModeIsRefused) {
    ASSERT_TRUE(sim.start({"--cmgf-error"}));
    EXPECT_EQ(-1, modem.connect(sim.device().c_str(), 9600, "AT+ONE", "AT+TWO", "AT+THREE"));
    EXPECT_EQ((Strings{"AT", "AT", "AT+CMGF=0"}), sim.commands());
    EXPECT_TRUE(modem.isOpen()) << "a failed connect leaves the line open";
}

TEST_F(ModemCommandsTest, ConnectFailsWhenThePhoneIsSilent) {
    ASSERT_TRUE(sim.start({"--silent"}));
    EXPECT_EQ(-1, modem.connect(sim.device().c_str(), 9600, "AT+ONE", "AT+TWO", "AT+THREE"));
    EXPECT_EQ((Strings{"AT", "AT"}), sim.commands());
}

TEST_F(ModemCommandsTest, ReadSlotOfAnEmptySlotLeavesTheRecord) {
    start();
    SmsMessage message = untouched();
    EXPECT_EQ(0, (int)modem.readSlot(4, kOwnNumber, message));
    EXPECT_STREQ("sender", message.sender);
    EXPECT_STREQ("text", message.text);
    EXPECT_EQ(77, message.reference);
    EXPECT_EQ(1, message.triesLeft);
    EXPECT_EQ((Strings{"AT+CMGR=4"}), commandsAfterConnect());
}

struct SlotCase {
    const char* name;
    std::function<int(SimProcess&)> fill;
    int kind;
    const char* sender;
    const char* text;
    int reference;
    int status;
    int pduType;
};

void PrintTo(const SlotCase& c, std::ostream* os) { *os << c.name; }

class ReadSlotTest : public ModemCommandsTest, public testing::WithParamInterface<SlotCase> {};

TEST_P(ReadSlotTest, DecodesWhatTheSlotHolds) {
    const SlotCase& c = GetParam();
    start();
    int slot = c.fill(sim);
    ASSERT_GT(slot, 0);
    SmsMessage message = untouched();
    EXPECT_EQ(c.kind, (int)modem.readSlot(slot, kOwnNumber, message));
    EXPECT_STREQ(c.sender, message.sender);
    EXPECT_STREQ(kOwnNumber, message.recipient);
    EXPECT_STREQ(c.text, message.text);
    EXPECT_EQ(c.reference, message.reference);
    EXPECT_EQ(c.status, message.status);
    EXPECT_EQ(c.pduType, message.pduType);
    EXPECT_EQ(6, message.triesLeft);
    EXPECT_EQ(0, message.userDataHeader);
    EXPECT_TRUE(isTimeStamp(message.timeStamp)) << message.timeStamp;
    EXPECT_TRUE(sim.slotFilled(slot)) << "reading does not free the slot";
}

INSTANTIATE_TEST_SUITE_P(
    Slots, ReadSlotTest,
    testing::Values(
        SlotCase{"ReceivedMessage", [](SimProcess& s) { return s.deliver("+12345", "hello"); }, 3,
                 "+12345", "hello", 0, 0, 1},
        SlotCase{"ReceivedUcs2Message",
                 [](SimProcess& s) { return s.deliver("+4912345678", "\xC3\xA4H\xC5\x91", true); },
                 3, "+4912345678", "\xE4Ho", 0, 0, 1},
        SlotCase{"StatusReport", [](SimProcess& s) { return s.report("+12345", 42, 0); }, 2,
                 "+12345", "0", 42, 0, 2},
        SlotCase{"ReportOnMessageNotYetReceived",
                 [](SimProcess& s) { return s.report("+12345", 43, 32, true); }, 4, "+12345", "0",
                 43, 32, 2}),
    [](const testing::TestParamInfo<SlotCase>& info) { return info.param.name; });

TEST_F(ModemCommandsTest, ReadSlotRefusesAnUnusablePdu) {
    start();
    int slot = sim.storePdu("0791ZZ");
    SmsMessage message = untouched();
    EXPECT_EQ(0, (int)modem.readSlot(slot, kOwnNumber, message));
}

TEST_F(ModemCommandsTest, DeleteSlotFreesIt) {
    start();
    int slot = sim.deliver("+12345", "bye");
    modem.deleteSlot(slot);
    EXPECT_FALSE(sim.slotFilled(slot));
    EXPECT_EQ("AT+CMGD=" + std::to_string(slot), sim.commands().back());
}

TEST_F(ModemCommandsTest, SendMessageReturnsTheReferenceAndSendsTheEncodedPdu) {
    start();
    EXPECT_EQ(1, modem.sendMessage("+12345", "hello", kServiceCentre, 1));
    EXPECT_EQ(2, modem.sendMessage("+12345", "again", kServiceCentre, 1));

    GsmCharset charset;
    char pdu[GsmCharset::kPduSize];
    int tpduLength = 0;
    ASSERT_NE(nullptr, charset.encodeSubmit(kServiceCentre, "+12345", "hello", 1, tpduLength, pdu,
                                            sizeof pdu));
    ASSERT_EQ(2u, sim.pdus().size());
    EXPECT_EQ(pdu, sim.pdus()[0]);
    EXPECT_EQ("AT+CMGS=" + std::to_string(tpduLength), commandsAfterConnect().at(0));
    EXPECT_TRUE(sim.warnings().empty()) << "announced length is the TPDU length";
}

TEST_F(ModemCommandsTest, SendMessageFailsOnAnSmsError) {
    start();
    ASSERT_TRUE(sim.setMode({"no-echo", "fail-send"}));
    EXPECT_EQ(-1, modem.sendMessage("+12345", "hello", kServiceCentre, 1));
    EXPECT_EQ(1u, sim.pdus().size()) << "the PDU was sent and refused";
}

TEST_F(ModemCommandsTest, SendMessageWithoutPromptWritesNoPdu) {
    start();
    ASSERT_TRUE(sim.setMode({"silent"}));
    EXPECT_EQ(-1, modem.sendMessage("+12345", "hello", kServiceCentre, 1));
    EXPECT_TRUE(sim.pdus().empty());
    EXPECT_EQ(0u, sim.commands().back().find("AT+CMGS=")) << sim.commands().back();
}

TEST_F(ModemCommandsTest, ExchangesOnAClosedLineFailLikeUnansweredOnes) {
    start();
    int slot = sim.deliver("+12345", "hello");
    modem.disconnect();
    EXPECT_FALSE(modem.isOpen());
    SmsMessage message = untouched();
    EXPECT_EQ(0, (int)modem.readSlot(slot, kOwnNumber, message));
    EXPECT_EQ(-1, modem.sendMessage("+12345", "hello", kServiceCentre, 1));
    modem.deleteSlot(slot);
    EXPECT_TRUE(sim.slotFilled(slot));
    EXPECT_EQ(Strings{}, commandsAfterConnect()) << "nothing reached the phone";
    ASSERT_EQ(1, modem.connect(sim.device().c_str(), 19200, "AT", "AT", "AT"));
    EXPECT_EQ(3, (int)modem.readSlot(slot, kOwnNumber, message)) << "the line works once reopened";
}

TEST_F(ModemCommandsTest, PausesInConnectAndAfterEverySend) {
    ASSERT_TRUE(sim.start({"--no-echo"}));
    modem.timings.pauseMs = 150;
    auto start = Clock::now();
    ASSERT_EQ(1, modem.connect(sim.device().c_str(), 19200, "AT", "AT", "AT"));
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(300));
    for (const char* mode : {"no-echo", "fail-send"}) {
        ASSERT_TRUE(sim.setMode({mode}));
        start = Clock::now();
        modem.sendMessage("+12345", "hello", kServiceCentre, 1);
        EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(150)) << mode;
    }
}

// Answers of the phone that end the line in the wrong place: the reply must
// not be read past its end, and a PDU cut short is refused by the decoder.
TEST(ReadSlotGarbageTest, CutRepliesGiveNothingOrWhatIsThere) {
    const std::string good = "0591214365F70405912143F500003040715132250005E8329BFD06";
    const struct {
        const char* name;
        std::string answer;
        int kind;
    } cases[] = {
        {"HeaderWithoutLineFeed", "\r\n+CMGR: 0,,21", 0},
        {"NothingAfterTheLineFeed", "\r\n+CMGR: 0,,21\n", 0},
        {"LineEndsMidPdu",
         "\r\n+CMGR: 0,,21\r\n" + good.substr(0, 20) + "\r\n" + good.substr(20) + "\r\n\r\nOK\r\n",
         0},
        {"LineFeedMidPdu",
         "\r\n+CMGR: 0,,21\r\n" + good.substr(0, 20) + "\n" + good.substr(20) + "\r\n\r\nOK\r\n",
         0},
        {"PduWithoutLineEnd", "\r\n+CMGR: 0,,21\r\n" + good, 3},
        {"NulBytesInPdu",
         "\r\n+CMGR: 0,,21\r\n" + good.substr(0, 10) + std::string(1, '\0') + good.substr(10) +
             "\r\n\r\nOK\r\n",
         3},
        {"WellFormed", "\r\n+CMGR: 0,,21\r\n" + good + "\r\n\r\nOK\r\n", 3},
    };
    for (const auto& c : cases) {
        PtyPeer peer;
        ASSERT_TRUE(peer.isOpen());
        peer.answerAlways(c.answer);
        GsmModem modem;
        modem.timings.commandTimeoutMs = 300;
        modem.openPort(peer.device().c_str(), 19200);
        SmsMessage message;
        EXPECT_EQ(c.kind, (int)modem.readSlot(1, kOwnNumber, message)) << c.name;
        if (c.kind == 3) {
            EXPECT_STREQ("hello", message.text) << c.name;
        }
    }
}

TEST(SendMessageGarbageTest, NoPromptNoPdu) {
    const struct {
        const char* name;
        const char* answer;
    } cases[] = {
        {"HalfPrompt", "\r\n"},
        {"PromptWithoutLineFeed", ">"},
        {"Error", "\r\nERROR\r\n"},
        {"Garbage", "\x01\x02\xff"},
    };
    for (const auto& c : cases) {
        PtyPeer peer;
        ASSERT_TRUE(peer.isOpen());
        peer.answerAlways(c.answer);
        GsmModem modem;
        modem.timings.commandTimeoutMs = 300;
        modem.timings.pauseMs = 0;
        modem.openPort(peer.device().c_str(), 19200);
        EXPECT_EQ(-1, modem.sendMessage("+12345", "hello", kServiceCentre, 1)) << c.name;
        std::string received = peer.received();
        EXPECT_EQ(0u, received.find("AT+CMGS=")) << c.name;
        EXPECT_EQ(received.size() - 1, received.find('\r')) << c.name << ": PDU written";
    }
}

TEST(SendMessageGarbageTest, ReferenceIsReadUpToTheLineEnd) {
    const struct {
        const char* answer;
        int reference;
    } cases[] = {
        {"\r\n+CMGS: 17\r\n\r\nOK\r\n", 17},
        {"\r\n+CMGS:   +5\r\n\r\nOK\r\n", 5},
        {"\r\n+CMGS: \r\n\r\nOK\r\n", 0},
        {"\r\n+CMGS: 99999999999999\r\n\r\nOK\r\n", 2147483647},
        {"\r\n+CMS ERROR: 500\r\n", -1},
        {"\r\nOK\r\n", -1},
    };
    for (const auto& c : cases) {
        PtyPeer peer;
        ASSERT_TRUE(peer.isOpen());
        std::string answer = c.answer;
        peer.answerWith([answer](const std::string& line) {
            return std::vector<PtyPeer::Piece>{{0, line.back() == '\r' ? "\r\n> " : answer}};
        });
        GsmModem modem;
        modem.timings.commandTimeoutMs = 300;
        modem.timings.pduTimeoutMs = 300;
        modem.timings.pauseMs = 0;
        modem.openPort(peer.device().c_str(), 19200);
        EXPECT_EQ(c.reference, modem.sendMessage("+12345", "hello", kServiceCentre, 1)) << c.answer;
    }
}

// The device monitor resets the link while the loop reads slots. Holding the
// link across the reset, the loop's commands wait for it and never meet a
// closed line; every read finds the message.
TEST_F(ModemCommandsTest, HoldingTheLinkKeepsAResetBetweenTwoOperations) {
    start();
    int slot = sim.deliver("+12345", "hello");
    std::atomic<bool> resetDone{false};
    std::thread monitor([&] {
        for (int reset = 0; reset < 3; ++reset) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            std::lock_guard<GsmModem> hold(modem);
            modem.disconnect();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            EXPECT_EQ(1, modem.connect(sim.device().c_str(), 19200, "AT", "AT", "AT"));
        }
        resetDone = true;
    });
    int reads = 0;
    while (!resetDone || reads < 5) {
        SmsMessage message;
        ASSERT_EQ(3, (int)modem.readSlot(slot, kOwnNumber, message)) << "read " << reads;
        ++reads;
    }
    monitor.join();
}

// Without a hold, each operation is still whole: a read either finds the
// line open for all of its exchange or closed for all of it.
TEST_F(ModemCommandsTest, OperationsNeverOverlapWithoutAHold) {
    start();
    int slot = sim.deliver("+12345", "hello");
    modem.timings.commandTimeoutMs = 100;
    std::atomic<bool> resetDone{false};
    std::thread monitor([&] {
        for (int reset = 0; reset < 3; ++reset) {
            modem.disconnect();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            modem.connect(sim.device().c_str(), 19200, "AT", "AT", "AT");
        }
        resetDone = true;
    });
    while (!resetDone) {
        SmsMessage message;
        int kind = (int)modem.readSlot(slot, kOwnNumber, message);
        ASSERT_TRUE(kind == 3 || kind == 0) << kind;
    }
    monitor.join();
    SmsMessage message;
    EXPECT_EQ(3, (int)modem.readSlot(slot, kOwnNumber, message));
    for (const std::string& command : sim.commands()) {
        EXPECT_TRUE(command == "AT" || command == "AT+CMGF=0" ||
                    command == "AT+CMGR=" + std::to_string(slot))
            << "a command was cut into another: " << command;
    }
}

}  // namespace
