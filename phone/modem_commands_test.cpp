// The AT operations of GsmModem over a real pseudo-terminal, against a
// scripted phone (PtyPeer) that answers with replies and PDUs of real phones
// or of an independent codec. GsmModem against the simulated modem is tested
// beside the simulator.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "phone/gsm_modem.h"
#include "phone/testing/pty_peer.h"
#include "phone/testing/test_timings.h"
#include "sms/received_pdu.h"

namespace {

using Clock = std::chrono::steady_clock;
using Piece = PtyPeer::Piece;

const char kOk[] = "\r\nOK\r\n";
const char kError[] = "\r\nERROR\r\n";
const char kPrompt[] = "\r\n> ";
const char kEscape[] = "\x1b";
const char kAccepted[] = "\r\n+CMGS: 17\r\n\r\nOK\r\n";
// The PDUs are python3-gammu's EncodePDU of the same Submit (service centre
// +10000000002, to +12345, "hello"), which sends a relative validity period
// (first octet 11, then a validity octet 00): here with the first octet set to
// 21 (status report requested) or 01 (not requested) and the validity octet
// left out, as the gateway sends it. python3-gammu's DecodePDU reads both
// back as that message. The TPDU is 15 octets long.
const char kSubmitWithReport[] = "07910100000000F2210005912143F5000005E8329BFD06";
const char kSubmitWithoutReport[] = "07910100000000F2010005912143F5000005E8329BFD06";
const int kSubmitLength = 15;
const char kSubmitCommand[] = "AT+CMGS=15\r";

// An SMS-DELIVER from a real network (row ofono-simple-deliver of
// sms/testdata/real-pdus.tsv): from +31641600986, "How are you?", sent
// 2002-08-26 19:37:41; 30 octets after the service-centre part.
const char kRealDeliver[] =
    "07911326040000F0040B911346610089F60000208062917314480CC8F71D14969741F977FD07";
// Made by python3-gammu (EncodePDU of a Deliver, Unicode_No_Compression):
// from +4912345678, the text U+00E4 U+0048 U+0151, sent 2024-03-15 09:26:53;
// 24 octets.
const char kUcs2Deliver[] = "07910100000000F2000A9194214365870008423051906235000600E400480151";
// A status report from a real network (row gsmm-status-214): message 214 to
// +31628870634 delivered (status 00), service-centre time 2011-01-11
// 17:59:15; 25 octets.
const char kRealReport[] = "0006D60B911326880736F4111011719551401110117195714000";
// The same report with its discharge time set to zeros and status 20 (the
// centre still trying); python3-gammu reads it as "Pending", status 32,
// without a discharge time.
const char kPendingReport[] = "0006D60B911326880736F4111011719551400000000000000020";

// The header a phone sends in answer to AT+CMGR for a PDU of `length`
// octets after the service-centre part.
std::string slotHeader(int length) { return "\r\n+CMGR: 0,," + std::to_string(length) + "\r\n"; }

// What a phone answers to AT+CMGR for a slot holding `pdu`.
std::string slotAnswer(int length, const std::string& pdu) {
    return slotHeader(length) + pdu + "\r\n\r\nOK\r\n";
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
    void answerCommandsAndPdus(const std::vector<Piece>& toCommand,
                               const std::vector<Piece>& toPdu) {
        peer.answerWith([toCommand, toPdu](const std::string& line) {
            return line.back() == GsmModem::kCtrlZ ? toPdu : toCommand;
        });
    }
    void answerCommandsAndPdus(const std::string& toCommand, const std::string& toPdu) {
        answerCommandsAndPdus(std::vector<Piece>{{0, toCommand}}, std::vector<Piece>{{0, toPdu}});
    }

    PtyPeer peer;
    GsmModem modem;
};

// Reads slot 1 from a phone that answers every line with `answer`.
SlotRead readSlotAnswered(const std::string& answer) {
    Phone phone;
    if (!phone.ready()) {
        ADD_FAILURE() << "no pseudo-terminal";
        return SlotRead();
    }
    phone.peer.answerAlways(answer);
    phone.openLine();
    return phone.modem.readSlot(1);
}

// Sends the PDU of "hello" to +12345 with a status report asked for.
int sendHello(GsmModem& modem) { return modem.submitPdu(kSubmitWithReport, kSubmitLength); }

// The first line is the Escape before the first AT, which a phone not
// waiting for PDU text leaves unanswered.
TEST(ConnectTest, WakesThePhoneSetsPduModeAndInitialises) {
    const std::string wake = std::string(kEscape) + "AT\rAT\r";
    const std::string setUp = wake + "ATE0\rAT+CMEE=1\rAT+CGSN\rAT+CPIN?\r";
    const std::string pduMode = setUp + "AT+CMGF=0\r";
    // After the initialisations the stores and the message service are asked about.
    const std::string all = pduMode + "AT+CNMI=2,0\rATE0\r\rAT+CPMS=?\rAT+CPMS?\rAT+CSMS?\r";
    const struct {
        const char* name;
        std::vector<std::string> answers;  // to the lines in turn; "" = no answer
        std::string rest;                  // to every later line
        int result;
        std::string written;
    } cases[] = {
        {"PhoneAnswersEverything", {""}, kOk, 1, all},
        {"EscapeAnsweredOk", {}, kOk, 1, all},
        {"FirstAtGoesUnanswered", {"", ""}, kOk, 1, all},
        {"FirstAtRefused", {"", kError}, kOk, 1, all},
        {"SecondAtRefused", {"", kOk, kError}, kOk, -1, wake},
        {"PduModeRefused", {"", kOk, kOk, kOk, kOk, kOk, kOk, kError}, kOk, -1, pduMode},
        // The initialisation texts are sent whatever the phone answers them.
        {"InitialisationRefused", {"", kOk, kOk, kOk, kOk, kOk, kOk, kOk}, kError, 1, all},
        {"SilentPhone", {}, "", -1, wake},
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

// A phone that keeps PDU entry as real ones do. AT+CMGS=<n> is answered
// with the prompt (`promptDelayMs` late; never when negative) and starts PDU
// entry; from then on, or from the start when `waitingForPdu`, every byte is
// PDU text until Ctrl-Z submits it (answered "+CMGS: 17") or Escape drops it
// (answered OK). Escape outside PDU entry goes unanswered; every other
// command is answered OK. It must outlive the peer that it answers for.
class PduEntryPhone {
  public:
    PduEntryPhone(bool waitingForPdu, int promptDelayMs)
        : inEntry(waitingForPdu), promptDelayMs(promptDelayMs) {}

    PtyPeer::Responder responder() {
        return [this](const std::string& line) { return answer(line); };
    }
    // The PDU texts submitted so far, each with its Ctrl-Z.
    std::vector<std::string> submitted() {
        std::lock_guard<std::mutex> hold(mutex);
        return submittedTexts;
    }

  private:
    std::vector<Piece> answer(const std::string& line) {
        std::lock_guard<std::mutex> hold(mutex);
        const char end = line.back();
        if (inEntry) {
            text += line;
            if (end == kEscape[0]) {
                inEntry = false;
                text.clear();
                return {{0, kOk}};
            }
            if (end != GsmModem::kCtrlZ) return {};
            inEntry = false;
            submittedTexts.push_back(text);
            text.clear();
            return {{0, kAccepted}};
        }
        if (end == kEscape[0]) return {};
        if (line.compare(0, 8, "AT+CMGS=") != 0) return {{0, kOk}};
        if (promptDelayMs < 0) return {};
        inEntry = true;
        return {{promptDelayMs, kPrompt}};
    }

    std::mutex mutex;
    bool inEntry;
    int promptDelayMs;
    std::string text;
    std::vector<std::string> submittedTexts;
};

// The previous user of the line (a daemon that died after the prompt) left
// the phone waiting for PDU text: connect cancels that before its commands,
// which would otherwise be typed into the PDU.
TEST(ConnectTest, CancelsAPduEntryLeftOpen) {
    PduEntryPhone pduEntry(true, 0);
    Phone phone;
    ASSERT_TRUE(phone.ready());
    phone.peer.answerWith(pduEntry.responder());
    EXPECT_EQ(1, phone.connect());
    EXPECT_EQ(17, sendHello(phone.modem));
    EXPECT_EQ(std::vector<std::string>{std::string(kSubmitWithReport) + "\x1a"},
              pduEntry.submitted())
        << "only the PDU written after the prompt was submitted";
}

struct SlotCase {
    const char* name;
    std::string answer;
    int stat;
    const char* pdu;
};

void PrintTo(const SlotCase& c, std::ostream* os) { *os << c.name; }

class ReadSlotTest : public testing::TestWithParam<SlotCase> {
  protected:
    Phone phone;
};

TEST_P(ReadSlotTest, HandsOutTheSlotsPduAndStat) {
    const SlotCase& c = GetParam();
    ASSERT_TRUE(phone.ready());
    phone.peer.answerAlways(c.answer);
    phone.openLine();
    const SlotRead read = phone.modem.readSlot(7);
    EXPECT_EQ("AT+CMGR=7\r", phone.peer.received());
    EXPECT_TRUE(read.found);
    EXPECT_EQ(c.stat, read.stat);
    EXPECT_EQ(c.pdu, read.pdu);
}

// The PDU goes out as the phone wrote it, whatever it holds: what each of
// these says is read in sms/ and filed in spool/.
INSTANTIATE_TEST_SUITE_P(
    Slots, ReadSlotTest,
    testing::Values(SlotCase{"RealMessage", slotAnswer(30, kRealDeliver), 0, kRealDeliver},
                    SlotCase{"Ucs2Message", slotAnswer(24, kUcs2Deliver), 0, kUcs2Deliver},
                    SlotCase{"RealStatusReport", slotAnswer(25, kRealReport), 0, kRealReport},
                    SlotCase{"ReportOnAMessageNotYetReceived", slotAnswer(25, kPendingReport), 0,
                             kPendingReport},
                    SlotCase{"MessageAlreadyRead",
                             "\r\n+CMGR: 1,,30\r\n" + std::string(kRealDeliver) + "\r\n" + kOk, 1,
                             kRealDeliver},
                    SlotCase{
                        "StoredSentWithAnAlphaField",
                        "\r\n+CMGR: 3,\"Ann\",30\r\n" + std::string(kRealDeliver) + "\r\n" + kOk, 3,
                        kRealDeliver}),
    [](const testing::TestParamInfo<SlotCase>& info) { return info.param.name; });

// Answers without a PDU line, or without OK at their end: nothing found.
TEST(ReadSlotWithoutPduTest, FindsNothing) {
    const std::string header = slotHeader(30);
    const struct {
        const char* name;
        std::string answer;
    } cases[] = {
        {"EmptySlot", kOk},
        {"SlotError", "\r\n+CMS ERROR: 321\r\n"},
        {"EmptySlotEquipmentError", "\r\n+CME ERROR: 22\r\n"},
        {"HeaderWithoutLineFeed", "\r\n+CMGR: 0,,21"},
        {"NothingAfterTheLineFeed", "\r\n+CMGR: 0,,21\n"},
        {"NoOkAfterThePdu", header + kRealDeliver + "\r\n"},
        {"PduWithoutLineEnd", header + kRealDeliver},
        {"PduWithoutHeader", std::string("\r\n") + kRealDeliver + "\r\n" + kOk},
        {"HeaderWithoutPdu", header + kOk},
        {"NotHex", header + "0791ZZ\r\n" + kOk},
    };
    for (const auto& c : cases) {
        const SlotRead read = readSlotAnswered(c.answer);
        EXPECT_FALSE(read.found) << c.name;
        EXPECT_EQ("", read.pdu) << c.name;
    }
}

// The PDU is the first line of PDU text after the "+CMGR:" header: a line
// broken inside it leaves a cut PDU, which the decoder refuses; stray zero
// bytes do no harm.
TEST(ReadSlotDamagedPduTest, TakesThePduUpToItsLineEnd) {
    const std::string pdu = kRealDeliver;
    const std::string header = slotHeader(30);
    const struct {
        const char* name;
        std::string answer;
        std::string pdu;
        PduResult result;
    } cases[] = {
        {"LineEndsMidPdu", header + pdu.substr(0, 20) + "\r\n" + pdu.substr(20) + "\r\n" + kOk,
         pdu.substr(0, 20), PduResult::kNothingUsable},
        {"LineFeedMidPdu", header + pdu.substr(0, 20) + "\n" + pdu.substr(20) + "\r\n" + kOk,
         pdu.substr(0, 20), PduResult::kNothingUsable},
        // A digit too many is still the slot's content: found, so that it is
        // filed rather than left on the SIM.
        {"OddDigitCount", header + pdu + "3\r\n" + kOk, pdu + "3", PduResult::kReceivedMessage},
        {"NulBytesInPdu",
         header + pdu.substr(0, 10) + std::string(1, '\0') + pdu.substr(10) + "\r\n" + kOk, pdu,
         PduResult::kReceivedMessage},
    };
    for (const auto& c : cases) {
        const SlotRead read = readSlotAnswered(c.answer);
        EXPECT_TRUE(read.found) << c.name;
        EXPECT_EQ(c.pdu, read.pdu) << c.name;
        EXPECT_EQ(c.result, decodeReceivedPdu(read.pdu.c_str()).result) << c.name;
    }
}

// Unsolicited result codes as phones send them (3GPP TS 27.007 RING and
// +CREG, 27.005 +CMTI, +CDSI and +CMT with its own PDU, and a maker's ^RSSI
// and ^BOOT) before, inside or after the answer: the slot's PDU is still
// the one read.
TEST(ReadSlotUnsolicitedCodeTest, PassesOverCodesAroundAndInsideTheAnswer) {
    const std::string header = slotHeader(30);
    const std::string rest = std::string(kRealDeliver) + "\r\n" + kOk;
    const struct {
        const char* name;
        std::string answer;
    } cases[] = {
        {"RingBefore", "\r\nRING\r\n" + header + rest},
        {"NewMessageBefore", "\r\n+CMTI: \"SM\",3\r\n" + header + rest},
        {"RingBetweenHeaderAndPdu", header + "\r\nRING\r\n" + rest},
        {"SignalLevelBetween", header + "^RSSI:17\r\n" + rest},
        {"BootReportBetween", header + "\r\n^BOOT:20952101,0,0,0,75\r\n" + rest},
        {"RegistrationBetween", header + "\r\n+CREG: 1\r\n" + rest},
        {"DeliveryWithItsOwnPduBetween",
         header + "\r\n+CMT: ,24\r\n" + kUcs2Deliver + "\r\n" + rest},
        {"ReportIndicationAfter", header + rest + "\r\n+CDSI: \"SM\",4\r\n"},
    };
    for (const auto& c : cases) {
        const SlotRead read = readSlotAnswered(c.answer);
        EXPECT_TRUE(read.found) << c.name;
        EXPECT_EQ(kRealDeliver, read.pdu) << c.name;
    }
}

// Slot 1 is answered after the read's time-out, slots 2 and 3 at once; the
// phone answers in order, so slot 2's answer follows slot 1's. Wherever the
// late answer falls (during the resynchronisation before the next command,
// or inside that command's exchange), slot 1's message is never taken for
// slot 2's, and the reads after it are not one answer behind.
TEST(LateAnswerTest, IsNeverTakenForTheNextCommand) {
    // The late answers come well inside the time-out of the read after them.
    const int kTimeoutMs = 500;
    const int kQuietMs = 150;
    const struct {
        const char* name;
        int delayMs;  // of slot 1's answer after its command; -1: never answered
        std::string answer;
    } cases[] = {
        {"WithinTheQuietPeriod", kTimeoutMs + 50, slotAnswer(30, kRealDeliver)},
        {"AfterTheQuietPeriod", kTimeoutMs + kQuietMs + 250, slotAnswer(30, kRealDeliver)},
        {"EmptySlotErrorAfterTheQuietPeriod", kTimeoutMs + kQuietMs + 250,
         "\r\n+CME ERROR: 22\r\n"},
        {"Never", -1, ""},
    };
    for (const auto& c : cases) {
        Phone phone;
        ASSERT_TRUE(phone.ready());
        phone.modem.timings.commandTimeoutMs = kTimeoutMs;
        phone.modem.timings.quietMs = kQuietMs;
        phone.peer.answerWith([c](const std::string& line) -> std::vector<Piece> {
            if (line == "AT+CMGR=1\r") {
                if (c.delayMs < 0) return {};
                return {{c.delayMs, c.answer}};
            }
            if (line == "AT+CMGR=2\r") return {{0, slotAnswer(24, kUcs2Deliver)}};
            return {{0, slotAnswer(25, kRealReport)}};
        });
        phone.openLine();

        EXPECT_FALSE(phone.modem.readSlot(1).found) << c.name;
        EXPECT_EQ(kUcs2Deliver, phone.modem.readSlot(2).pdu) << c.name;
        EXPECT_EQ(kRealReport, phone.modem.readSlot(3).pdu) << c.name;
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

TEST(SubmitPduTest, AnnouncesTheLengthThenSendsThePduAfterThePrompt) {
    Phone phone;
    ASSERT_TRUE(phone.ready());
    phone.answerCommandsAndPdus(kPrompt, kAccepted);
    phone.openLine();
    std::string written;
    for (const char* pdu : {kSubmitWithReport, kSubmitWithoutReport}) {
        EXPECT_EQ(17, phone.modem.submitPdu(pdu, kSubmitLength));
        written += kSubmitCommand + std::string(pdu) + "\x1a";
    }
    EXPECT_EQ(written, phone.peer.received());
}

// Only a prompt that answers this AT+CMGS lets the PDU go. Where the prompt
// may still come (no final result), Escape follows, so that nothing written
// later is taken as PDU text.
TEST(SubmitPduTest, WritesNoPduWithoutThePrompt) {
    const std::string cancelled = std::string(kSubmitCommand) + kEscape;
    const struct {
        const char* name;
        const char* before;  // on the line before the command
        const char* answer;
        std::string written;
    } cases[] = {
        {"NoAnswer", "", "", cancelled},
        {"HalfPrompt", "", "\r\n", cancelled},
        {"PromptWithoutLineFeed", "", ">", cancelled},
        {"UnsolicitedCodeOnly", "", "\r\n+CMTI: \"SM\",1\r\n", cancelled},
        {"Garbage", "", "\x01\x02\xff", cancelled},
        {"PromptFromBeforeTheCommand", kPrompt, "", cancelled},
        {"Error", "", kError, kSubmitCommand},
        {"SmsError", "", "\r\n+CMS ERROR: 302\r\n", kSubmitCommand},
    };
    for (const auto& c : cases) {
        Phone phone;
        ASSERT_TRUE(phone.ready());
        phone.peer.answerWith([c](const std::string& line) {
            bool isCommand = line.back() == '\r';
            return std::vector<Piece>{{0, isCommand ? c.answer : ""}};
        });
        phone.openLine();
        phone.peer.say(c.before);
        EXPECT_EQ(-1, sendHello(phone.modem)) << c.name;
        EXPECT_EQ(c.written, phone.peer.received()) << c.name;
    }
}

// A prompt that comes after the time-out puts the phone in PDU entry: the
// Escape written after the time-out ends it, and the commands that follow
// reach the phone as commands.
TEST(SubmitPduTest, CancelsThePduEntryOfALatePrompt) {
    // The late prompts come well inside the time-out of the command after them.
    const int kTimeoutMs = 600;
    const struct {
        const char* name;
        int promptDelayMs;  // -1: never
    } cases[] = {
        {"PromptJustAfterTheTimeOut", kTimeoutMs + 20},
        {"PromptLongAfterTheTimeOut", kTimeoutMs + 250},
        {"NoPrompt", -1},
    };
    for (const auto& c : cases) {
        PduEntryPhone pduEntry(false, c.promptDelayMs);
        Phone phone;
        ASSERT_TRUE(phone.ready());
        phone.modem.timings.commandTimeoutMs = kTimeoutMs;
        phone.peer.answerWith(pduEntry.responder());
        phone.openLine();
        EXPECT_EQ(-1, sendHello(phone.modem)) << c.name;
        phone.modem.deleteSlot(1);
        EXPECT_EQ(Ending::kFinalResult, phone.modem.lastEnding()) << c.name << ": answered";
        EXPECT_EQ((std::vector<std::string>{}), pduEntry.submitted()) << c.name;
        EXPECT_EQ(std::string(kSubmitCommand) + kEscape + "AT+CMGD=1\r", phone.peer.received())
            << c.name;
    }
}

// The command before the send timed out and its answer comes inside the
// send's exchange, the prompt after it: the send takes that answer for its
// own, writes no PDU, and ends the PDU entry the prompt opens. The OK to the
// Escape, late as well, is not taken for the next command's answer.
TEST(SubmitPduTest, CancelsThePromptThatFollowsALateAnswer) {
    const int kTimeoutMs = 600;
    const char kInvalidIndex[] = "\r\n+CMS ERROR: 321\r\n";
    Phone phone;
    ASSERT_TRUE(phone.ready());
    phone.modem.timings.commandTimeoutMs = kTimeoutMs;
    const int quietMs = phone.modem.timings.quietMs;
    phone.peer.answerWith(
        [kTimeoutMs, quietMs, kInvalidIndex](const std::string& line) -> std::vector<Piece> {
            if (line == "AT+CMGD=1\r") return {{kTimeoutMs + quietMs + 200, kOk}};
            if (line == kSubmitCommand) return {{quietMs + 200, kPrompt}};
            if (line == kEscape) return {{0, kOk}};
            return {{0, kInvalidIndex}};
        });
    phone.openLine();
    phone.modem.deleteSlot(1);
    EXPECT_EQ(-1, sendHello(phone.modem));
    phone.modem.deleteSlot(2);
    EXPECT_NE(std::string::npos, std::string(phone.modem.replyText()).find(kInvalidIndex))
        << phone.modem.replyText();
    EXPECT_EQ(std::string("AT+CMGD=1\r") + kSubmitCommand + kEscape + "AT+CMGD=2\r",
              phone.peer.received());
}

// The reference is read from the "+CMGS:" line of the phone's answer to the
// PDU, wherever unsolicited result codes fall around the prompt and the answer.
TEST(SubmitPduTest, ReadsTheReferenceFromTheAnswerToThePdu) {
    const struct {
        const char* name;
        std::vector<Piece> toCommand;
        std::vector<Piece> toPdu;
        int reference;
    } cases[] = {
        {"Accepted", {{0, kPrompt}}, {{0, kAccepted}}, 17},
        {"SpacesAndSign", {{0, kPrompt}}, {{0, "\r\n+CMGS:   +5\r\n\r\nOK\r\n"}}, 5},
        {"NoNumber", {{0, kPrompt}}, {{0, "\r\n+CMGS: \r\n\r\nOK\r\n"}}, 0},
        {"NumberTooLong",
         {{0, kPrompt}},
         {{0, "\r\n+CMGS: 99999999999999\r\n\r\nOK\r\n"}},
         2147483647},
        {"CodeBeforeThePrompt", {{0, "\r\n^RSSI:17\r\n"}, {0, kPrompt}}, {{0, kAccepted}}, 17},
        {"CodeJustAfterThePrompt",
         {{0, kPrompt}, {0, "\r\n+CMTI: \"SM\",2\r\n"}},
         {{0, kAccepted}},
         17},
        {"CodeLaterAfterThePrompt", {{0, kPrompt}, {50, "\r\nRING\r\n"}}, {{0, kAccepted}}, 17},
        {"CodesAroundTheAnswer",
         {{0, kPrompt}},
         {{0, "\r\n+CDSI: \"SM\",4\r\n\r\n+CMGS: 17\r\n\r\nOK\r\n\r\nRING\r\n"}},
         17},
        {"SmsError", {{0, kPrompt}}, {{0, "\r\n+CMS ERROR: 500\r\n"}}, -1},
        {"OkWithoutReference", {{0, kPrompt}}, {{0, kOk}}, -1},
        {"NoAnswer", {{0, kPrompt}}, {}, SmsPhone::kSendUnanswered},
    };
    for (const auto& c : cases) {
        Phone phone;
        ASSERT_TRUE(phone.ready());
        phone.answerCommandsAndPdus(c.toCommand, c.toPdu);
        phone.openLine();
        EXPECT_EQ(c.reference, sendHello(phone.modem)) << c.name;
        EXPECT_EQ(kSubmitCommand + std::string(kSubmitWithReport) + "\x1a", phone.peer.received())
            << c.name;
    }
}

// An answer to the PDU that comes after its time-out leaves the send
// unanswered, and is recognised in whatever input the link takes later, here
// the reads that follow: an accepted message is not taken for a failed one
// (and sent again). The reads get their own answers.
TEST(SubmitPduTest, RecognisesALateAnswerToThePdu) {
    const int kPduTimeoutMs = 300;
    using State = LateSendAnswer::State;
    const struct {
        const char* name;
        int delayMs;  // of the answer after the PDU; -1: never
        const char* answer;
        State state;
        int reference;
        int code;
    } cases[] = {
        {"AcceptedLate", kPduTimeoutMs + 100, kAccepted, State::kAccepted, 17, -1},
        {"RefusedLate", kPduTimeoutMs + 100, "\r\n+CMS ERROR: 42\r\n", State::kRefused, -1, 42},
        {"AcceptedLongAfter", 4 * kPduTimeoutMs, kAccepted, State::kAccepted, 17, -1},
        {"NoAnswer", -1, "", State::kAwaited, -1, -1},
    };
    for (const auto& c : cases) {
        Phone phone;
        ASSERT_TRUE(phone.ready());
        phone.modem.timings.pduTimeoutMs = kPduTimeoutMs;
        phone.modem.timings.commandTimeoutMs = 1000;
        phone.peer.answerWith([c](const std::string& line) -> std::vector<Piece> {
            if (line.back() == GsmModem::kCtrlZ) {
                if (c.delayMs < 0) return {};
                return {{c.delayMs, c.answer}};
            }
            if (line == kSubmitCommand) return {{0, kPrompt}};
            return {{0, slotAnswer(30, kRealDeliver)}};
        });
        phone.openLine();
        auto start = Clock::now();
        EXPECT_EQ(SmsPhone::kSendUnanswered, sendHello(phone.modem)) << c.name;
        EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(kPduTimeoutMs + 200))
            << c.name << ": the send's wait is pduTimeoutMs";
        EXPECT_EQ(State::kAwaited, phone.modem.lateSendAnswer().state) << c.name;
        for (int read = 0; read < 6; ++read) {
            EXPECT_EQ(kRealDeliver, phone.modem.readSlot(1).pdu) << c.name;
        }
        const LateSendAnswer late = phone.modem.lateSendAnswer();
        EXPECT_EQ(c.state, late.state) << c.name;
        EXPECT_EQ(c.reference, late.reference) << c.name;
        EXPECT_EQ(c.code, late.code) << c.name;
        if (c.state == State::kAwaited) {
            phone.modem.disconnect();
            EXPECT_EQ(State::kLost, phone.modem.lateSendAnswer().state)
                << c.name << ": a closed line never brings it";
        } else {
            EXPECT_EQ(State::kNone, phone.modem.lateSendAnswer().state) << c.name << ": taken once";
        }
    }
}

// A late answer that comes while the link runs no exchange is taken when the
// answer is asked for, without a command.
TEST(SubmitPduTest, LateAnswerBetweenExchangesIsSeenWhenAskedFor) {
    Phone phone;
    ASSERT_TRUE(phone.ready());
    phone.modem.timings.pduTimeoutMs = 200;
    phone.answerCommandsAndPdus(std::vector<Piece>{{0, kPrompt}},
                                std::vector<Piece>{{400, kAccepted}});
    phone.openLine();
    ASSERT_EQ(SmsPhone::kSendUnanswered, sendHello(phone.modem));
    LateSendAnswer late;
    const auto deadline = Clock::now() + std::chrono::seconds(3);
    while (late.state == LateSendAnswer::State::kAwaited || late.state == LateSendAnswer::State::kNone) {
        late = phone.modem.lateSendAnswer();
        if (Clock::now() > deadline) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(LateSendAnswer::State::kAccepted, late.state);
    EXPECT_EQ(17, late.reference);
    EXPECT_EQ(kSubmitCommand + std::string(kSubmitWithReport) + "\x1a", phone.peer.received())
        << "no command was needed";
}

// While the phone works on a PDU it took, the send-wait hook keeps the
// server's heartbeat moving; a phone that gave no prompt, or answers nothing
// after the send's wait, calls nothing.
TEST(SubmitPduTest, SendWaitHookBeatsOnlyWhileThePhoneWorksOnThePdu) {
    const struct {
        const char* name;
        std::vector<Piece> toCommand;
        std::vector<Piece> toPdu;
        int fewestCalls;
        int mostCalls;
    } cases[] = {
        {"SlowAnswer", {{0, kPrompt}}, {{650, kAccepted}}, 2, 7},
        {"QuickAnswer", {{0, kPrompt}}, {{0, kAccepted}}, 0, 0},
        {"NoPrompt", {}, {}, 0, 0},
        {"NoAnswer", {{0, kPrompt}}, {}, 3, 9},
    };
    for (const auto& c : cases) {
        Phone phone;
        ASSERT_TRUE(phone.ready());
        phone.modem.timings.pduTimeoutMs = 900;
        phone.modem.timings.commandTimeoutMs = 300;
        phone.modem.timings.sendBeatMs = 100;
        phone.answerCommandsAndPdus(c.toCommand, c.toPdu);
        phone.openLine();
        int calls = 0;
        phone.modem.setSendWaitHook([&calls] { ++calls; });
        sendHello(phone.modem);
        phone.modem.readSlot(1);
        phone.modem.readSlot(2);
        EXPECT_GE(calls, c.fewestCalls) << c.name;
        EXPECT_LE(calls, c.mostCalls) << c.name;
    }
}

TEST(PauseTest, PausesInConnectAndAfterASend) {
    Phone phone;
    ASSERT_TRUE(phone.ready());
    phone.modem.timings.pauseMs = 150;
    phone.modem.timings.sendPauseMs = 400;
    phone.peer.answerAlways(kOk);
    auto start = Clock::now();
    ASSERT_EQ(1, phone.connect());
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(300));
    for (const char* answerToThePdu : {"\r\n+CMGS: 1\r\n\r\nOK\r\n", "\r\n+CMS ERROR: 500\r\n"}) {
        phone.answerCommandsAndPdus(kPrompt, answerToThePdu);
        start = Clock::now();
        sendHello(phone.modem);
        phone.modem.pauseAfterSend();
        // The send pause, not connect's.
        EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(400)) << answerToThePdu;
    }
}

// The hook moves the server's heartbeat: once for every exchange the phone
// answered and at the end of the pause after every send, never for an
// exchange that timed out nor for connect's pauses.
TEST(AnswerHookTest, CountsEveryAnswerAndEveryPause) {
    const struct {
        const char* name;
        std::vector<Piece> toCommand;
        std::vector<Piece> toPdu;
        std::function<void(Phone&)> operation;
        int calls;
    } cases[] = {
        // Thirteen answered commands (AT, AT, ATE0, AT+CMEE=1, AT+CGSN, AT+CPIN?,
        // AT+CMGF=0, three initialisations, AT+CPMS=?, AT+CPMS?, AT+CSMS?).
        {"ConnectAnswered", {{0, kOk}}, {}, [](Phone& p) { p.connect(); }, 13},
        {"ConnectSilent", {}, {}, [](Phone& p) { p.connect(); }, 0},
        {"SendAccepted",
         {{0, kPrompt}},
         {{0, kAccepted}},
         [](Phone& p) {
             sendHello(p.modem);
             p.modem.pauseAfterSend();
         },
         2 + 1},
        {"SendRefused",
         {{0, kPrompt}},
         {{0, "\r\n+CMS ERROR: 500\r\n"}},
         [](Phone& p) {
             sendHello(p.modem);
             p.modem.pauseAfterSend();
         },
         2 + 1},
        {"SendWithoutPrompt", {}, {}, [](Phone& p) { sendHello(p.modem); }, 0},
        {"ReadAnswered",
         {{0, slotAnswer(30, kRealDeliver)}},
         {},
         [](Phone& p) { p.modem.readSlot(1); },
         1},
        {"ReadUnanswered", {}, {}, [](Phone& p) { p.modem.readSlot(1); }, 0},
    };
    for (const auto& c : cases) {
        Phone phone;
        ASSERT_TRUE(phone.ready());
        phone.answerCommandsAndPdus(c.toCommand, c.toPdu);
        phone.openLine();
        int calls = 0;
        phone.modem.setAnswerHook([&calls] { ++calls; });
        c.operation(phone);
        EXPECT_EQ(c.calls, calls) << c.name;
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

    EXPECT_FALSE(phone.modem.readSlot(1).found);
    EXPECT_EQ(-1, sendHello(phone.modem));
    phone.modem.deleteSlot(1);
    EXPECT_EQ(beforeClosing, phone.peer.received()) << "nothing reached the phone";

    ASSERT_EQ(1, phone.connect());
    EXPECT_EQ(kRealDeliver, phone.modem.readSlot(1).pdu) << "the line works once reopened";
}

}  // namespace
