// The AT operations of GsmModem over a real pseudo-terminal, against a
// scripted phone (PtyPeer) that answers with replies and PDUs of real phones
// or of an independent codec. GsmModem against the simulated modem is tested
// beside the simulator.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "phone/gsm_modem.h"
#include "phone/testing/pty_peer.h"
#include "phone/testing/test_timings.h"
#include "sms/sms_message.h"

namespace {

using Clock = std::chrono::steady_clock;

const char kOwnNumber[] = "+10000000001";
const char kServiceCentre[] = "+10000000002";
const char kOk[] = "\r\nOK\r\n";
const char kError[] = "\r\nERROR\r\n";
const char kPrompt[] = "\r\n> ";

// An SMS-DELIVER from a real network (row ofono-simple-deliver of
// sms/testdata/real-pdus.tsv): from +31641600986, "How are you?", sent
// 2002-08-26 19:37:41; 30 octets after the service-centre part.
const char kRealDeliver[] =
    "07911326040000F0040B911346610089F60000208062917314480CC8F71D14969741F977FD07";
// Made by python3-gammu (EncodePDU of a Deliver, Unicode_No_Compression):
// from +4912345678, the text U+00E4 U+0048 U+0151, sent 2024-03-15 09:26:53;
// 24 octets. The gateway writes a-umlaut as its Latin-1 byte and folds the
// o with double acute to a plain o.
const char kUcs2Deliver[] = "07910100000000F2000A9194214365870008423051906235000600E400480151";
// A status report from a real network (row gsmm-status-214): message 214 to
// +31628870634 delivered (status 00), service-centre time 2011-01-11
// 17:59:15; 25 octets.
const char kRealReport[] = "0006D60B911326880736F4111011719551401110117195714000";
// The same report with its discharge time set to zeros and status 20 (the
// centre still trying); python3-gammu reads it as "Pending", status 32,
// without a discharge time.
const char kPendingReport[] = "0006D60B911326880736F4111011719551400000000000000020";

// What a phone answers to AT+CMGR for a slot holding `pdu` (`length` octets
// after the service-centre part).
std::string slotAnswer(int length, const std::string& pdu) {
    return "\r\n+CMGR: 0,," + std::to_string(length) + "\r\n" + pdu + "\r\n\r\nOK\r\n";
}

// A record whose every field shows whether readSlot wrote it.
SmsMessage untouched() {
    SmsMessage message;
    std::strcpy(message.sender, "sender");
    std::strcpy(message.text, "text");
    message.reference = 77;
    message.triesLeft = 1;
    return message;
}

// A scripted phone at the far end of a pseudo-terminal and the link to it,
// with short time-outs and no pauses.
struct Phone {
    Phone() { modem.timings = testTimings(300); }
    // False when no pseudo-terminal could be had (the link must not try to
    // open a device then: it would end the test program).
    bool ready() const { return peer.isOpen(); }
    void openLine() { modem.openPort(peer.device().c_str(), 19200); }
    int connect() { return modem.connect(peer.device().c_str(), 19200, "AT+CNMI=2,0", "ATE0", ""); }
    // Answers a command line with `toCommand` and a PDU with `toPdu`.
    void answerCommandsAndPdus(const std::string& toCommand, const std::string& toPdu) {
        peer.answerWith([toCommand, toPdu](const std::string& line) {
            bool isPdu = line.back() == GsmModem::kCtrlZ;
            return std::vector<PtyPeer::Piece>{{0, isPdu ? toPdu : toCommand}};
        });
    }

    PtyPeer peer;
    GsmModem modem;
};

TEST(ConnectTest, WakesThePhoneSetsPduModeAndInitialises) {
    const std::string all = "AT\rAT\rAT+CMGF=0\rAT+CNMI=2,0\rATE0\r\r";
    const struct {
        const char* name;
        std::vector<std::string> answers;  // to the lines in turn; "" = no answer
        std::string rest;                  // to every later line
        int result;
        std::string written;
    } cases[] = {
        {"PhoneAnswersEverything", {}, kOk, 1, all},
        {"FirstAtGoesUnanswered", {""}, kOk, 1, all},
        {"FirstAtRefused", {kError}, kOk, 1, all},
        {"SecondAtRefused", {kOk, kError}, kOk, -1, "AT\rAT\r"},
        {"PduModeRefused", {kOk, kOk, kError}, kOk, -1, "AT\rAT\rAT+CMGF=0\r"},
        {"InitialisationRefused", {kOk, kOk, kOk}, kError, 1, all},
        {"SilentPhone", {}, "", -1, "AT\rAT\r"},
    };
    for (const auto& c : cases) {
        Phone phone;
        ASSERT_TRUE(phone.ready());
        phone.peer.answerInTurn(c.answers, c.rest);
        EXPECT_EQ(c.result, phone.connect()) << c.name;
        EXPECT_EQ(c.written, phone.peer.received()) << c.name;
        EXPECT_TRUE(phone.modem.isOpen())
            << c.name << ": the line stays open, even after a failure";
    }
}

struct SlotCase {
    const char* name;
    std::string answer;
    PduResult result;
    const char* sender;
    const char* text;
    int reference;
    int status;
    int pduType;
    const char* timeStamp;
};

void PrintTo(const SlotCase& c, std::ostream* os) { *os << c.name; }

class ReadSlotTest : public testing::TestWithParam<SlotCase> {
  protected:
    Phone phone;
};

TEST_P(ReadSlotTest, CopiesWhatTheSlotsPduSays) {
    const SlotCase& c = GetParam();
    ASSERT_TRUE(phone.ready());
    phone.peer.answerAlways(c.answer);
    phone.openLine();
    SmsMessage message = untouched();
    EXPECT_EQ(c.result, phone.modem.readSlot(7, kOwnNumber, message));
    EXPECT_EQ("AT+CMGR=7\r", phone.peer.received());
    EXPECT_STREQ(c.sender, message.sender);
    EXPECT_STREQ(kOwnNumber, message.recipient);
    EXPECT_STREQ(c.text, message.text);
    EXPECT_EQ(c.reference, message.reference);
    EXPECT_EQ(c.status, message.status);
    EXPECT_EQ(c.pduType, message.pduType);
    EXPECT_STREQ(c.timeStamp, message.timeStamp);
    EXPECT_EQ(6, message.triesLeft);
    EXPECT_EQ(0, message.userDataHeader);
}

// A report's record keeps "0" as its text: the decoder writes none for it.
INSTANTIATE_TEST_SUITE_P(
    Slots, ReadSlotTest,
    testing::Values(
        SlotCase{"RealMessage", slotAnswer(30, kRealDeliver), PduResult::kReceivedMessage,
                 "+31641600986", "How are you?", 0, 0, 1, "2002-08-26 19:37:41"},
        SlotCase{"Ucs2Message", slotAnswer(24, kUcs2Deliver), PduResult::kReceivedMessage,
                 "+4912345678", "\xE4Ho", 0, 0, 1, "2024-03-15 09:26:53"},
        SlotCase{"RealStatusReport", slotAnswer(25, kRealReport), PduResult::kStatusReport,
                 "+31628870634", "0", 214, 0, 2, "2011-01-11 17:59:15"},
        SlotCase{"ReportOnAMessageNotYetReceived", slotAnswer(25, kPendingReport),
                 PduResult::kReportNotYetReceived, "+31628870634", "0", 214, 32, 2,
                 "2011-01-11 17:59:15"}),
    [](const testing::TestParamInfo<SlotCase>& info) { return info.param.name; });

// Answers without a PDU line: nothing usable, and the record stays as it was.
TEST(ReadSlotWithoutPduTest, LeavesTheRecordAsItWas) {
    const struct {
        const char* name;
        const char* answer;
    } cases[] = {
        {"EmptySlot", kOk},
        {"SlotError", "\r\n+CMS ERROR: 321\r\n"},
        {"HeaderWithoutLineFeed", "\r\n+CMGR: 0,,21"},
        {"NothingAfterTheLineFeed", "\r\n+CMGR: 0,,21\n"},
    };
    for (const auto& c : cases) {
        Phone phone;
        ASSERT_TRUE(phone.ready());
        phone.peer.answerAlways(c.answer);
        phone.openLine();
        SmsMessage message = untouched();
        EXPECT_EQ(PduResult::kNothingUsable, phone.modem.readSlot(1, kOwnNumber, message))
            << c.name;
        EXPECT_STREQ("sender", message.sender) << c.name;
        EXPECT_STREQ("text", message.text) << c.name;
        EXPECT_EQ(77, message.reference) << c.name;
        EXPECT_EQ(1, message.triesLeft) << c.name;
    }
}

// The PDU is the text from the line feed after "+CMGR:" to the next carriage
// return: a line broken inside it leaves a cut PDU, which the decoder
// refuses; a missing line end or stray zero bytes do no harm.
TEST(ReadSlotDamagedPduTest, TakesThePduUpToItsLineEnd) {
    const std::string pdu = kRealDeliver;
    const std::string header = "\r\n+CMGR: 0,,30\r\n";
    const struct {
        const char* name;
        std::string answer;
        PduResult result;
    } cases[] = {
        {"LineEndsMidPdu", header + pdu.substr(0, 20) + "\r\n" + pdu.substr(20) + "\r\n" + kOk,
         PduResult::kNothingUsable},
        {"LineFeedMidPdu", header + pdu.substr(0, 20) + "\n" + pdu.substr(20) + "\r\n" + kOk,
         PduResult::kNothingUsable},
        {"NotHex", header + "0791ZZ\r\n" + kOk, PduResult::kNothingUsable},
        {"PduWithoutLineEnd", header + pdu, PduResult::kReceivedMessage},
        {"NulBytesInPdu",
         header + pdu.substr(0, 10) + std::string(1, '\0') + pdu.substr(10) + "\r\n" + kOk,
         PduResult::kReceivedMessage},
    };
    for (const auto& c : cases) {
        Phone phone;
        ASSERT_TRUE(phone.ready());
        phone.peer.answerAlways(c.answer);
        phone.openLine();
        SmsMessage message;
        EXPECT_EQ(c.result, phone.modem.readSlot(1, kOwnNumber, message)) << c.name;
        if (c.result == PduResult::kReceivedMessage) {
            EXPECT_STREQ("How are you?", message.text) << c.name;
        }
    }
}

TEST(DeleteSlotTest, SendsTheCommandWhateverTheAnswer) {
    Phone phone;
    ASSERT_TRUE(phone.ready());
    phone.peer.answerAlways(kError);
    phone.openLine();
    phone.modem.deleteSlot(3);
    phone.modem.deleteSlot(12);
    EXPECT_EQ("AT+CMGD=3\rAT+CMGD=12\r", phone.peer.received());
}

// The PDUs are python3-gammu's EncodePDU of the same Submit (service centre
// +10000000002, to +12345, "hello"), which sends a relative validity period
// (first octet 11, then a validity octet 00): here with the first octet set to
// 21 (status report requested) or 01 (not requested) and the validity octet
// left out, as the gateway sends it. python3-gammu's DecodePDU reads both
// back as that message. The TPDU is 15 octets long.
TEST(SendMessageTest, AnnouncesTheLengthThenSendsThePduAfterThePrompt) {
    const struct {
        int statusReport;
        const char* pdu;
    } cases[] = {
        {1, "07910100000000F2210005912143F5000005E8329BFD06"},
        {0, "07910100000000F2010005912143F5000005E8329BFD06"},
    };
    Phone phone;
    ASSERT_TRUE(phone.ready());
    phone.answerCommandsAndPdus(kPrompt, "\r\n+CMGS: 17\r\n\r\nOK\r\n");
    phone.openLine();
    std::string written;
    for (const auto& c : cases) {
        EXPECT_EQ(17, phone.modem.sendMessage("+12345", "hello", kServiceCentre, c.statusReport));
        written += std::string("AT+CMGS=15\r") + c.pdu + "\x1A";
    }
    EXPECT_EQ(written, phone.peer.received());
}

TEST(SendMessageTest, WritesNoPduWithoutThePrompt) {
    const struct {
        const char* name;
        const char* answer;
    } cases[] = {
        {"NoAnswer", ""},  {"HalfPrompt", "\r\n"},      {"PromptWithoutLineFeed", ">"},
        {"Error", kError}, {"Garbage", "\x01\x02\xff"},
    };
    for (const auto& c : cases) {
        Phone phone;
        ASSERT_TRUE(phone.ready());
        phone.peer.answerInTurn({}, c.answer);
        phone.openLine();
        EXPECT_EQ(-1, phone.modem.sendMessage("+12345", "hello", kServiceCentre, 1)) << c.name;
        EXPECT_EQ("AT+CMGS=15\r", phone.peer.received()) << c.name;
    }
}

TEST(SendMessageTest, ReadsTheReferenceFromTheAnswerToThePdu) {
    const struct {
        const char* answer;
        int reference;
    } cases[] = {
        {"\r\n+CMGS: 17\r\n\r\nOK\r\n", 17},
        {"\r\n+CMGS:   +5\r\n\r\nOK\r\n", 5},
        {"\r\n+CMGS: \r\n\r\nOK\r\n", 0},
        {"\r\n+CMGS: 99999999999999\r\n\r\nOK\r\n", 2147483647},
        {"\r\n+CMS ERROR: 500\r\n", -1},
        {kOk, -1},
        {"", -1},
    };
    for (const auto& c : cases) {
        Phone phone;
        ASSERT_TRUE(phone.ready());
        phone.answerCommandsAndPdus(kPrompt, c.answer);
        phone.openLine();
        EXPECT_EQ(c.reference, phone.modem.sendMessage("+12345", "hello", kServiceCentre, 1))
            << c.answer;
    }
}

TEST(PauseTest, PausesInConnectAndAfterEverySend) {
    Phone phone;
    ASSERT_TRUE(phone.ready());
    phone.modem.timings.pauseMs = 150;
    phone.peer.answerAlways(kOk);
    auto start = Clock::now();
    ASSERT_EQ(1, phone.connect());
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(300));
    for (const char* answerToThePdu : {"\r\n+CMGS: 1\r\n\r\nOK\r\n", "\r\n+CMS ERROR: 500\r\n"}) {
        phone.answerCommandsAndPdus(kPrompt, answerToThePdu);
        start = Clock::now();
        phone.modem.sendMessage("+12345", "hello", kServiceCentre, 1);
        EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(150)) << answerToThePdu;
    }
}

TEST(ClosedLineTest, ExchangesFailLikeUnansweredOnes) {
    Phone phone;
    ASSERT_TRUE(phone.ready());
    phone.peer.answerWith([](const std::string& line) {
        bool isRead = line.compare(0, 8, "AT+CMGR=") == 0;
        return std::vector<PtyPeer::Piece>{{0, isRead ? slotAnswer(30, kRealDeliver) : kOk}};
    });
    ASSERT_EQ(1, phone.connect());
    phone.modem.disconnect();
    EXPECT_FALSE(phone.modem.isOpen());
    const std::string beforeClosing = phone.peer.received();

    SmsMessage message = untouched();
    EXPECT_EQ(PduResult::kNothingUsable, phone.modem.readSlot(1, kOwnNumber, message));
    EXPECT_STREQ("text", message.text);
    EXPECT_EQ(-1, phone.modem.sendMessage("+12345", "hello", kServiceCentre, 1));
    phone.modem.deleteSlot(1);
    EXPECT_EQ(beforeClosing, phone.peer.received()) << "nothing reached the phone";

    ASSERT_EQ(1, phone.connect());
    EXPECT_EQ(PduResult::kReceivedMessage, phone.modem.readSlot(1, kOwnNumber, message))
        << "the line works once reopened";
}

}  // namespace
