// The serial line of GsmModem over a real pseudo-terminal, with a scripted
// far end that answers what each case needs, garbage included.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "phone/gsm_modem.h"
#include "util/testing/recording_log.h"
#include "phone/testing/pty_peer.h"
#include "phone/testing/test_timings.h"

namespace {

using Clock = std::chrono::steady_clock;
using Piece = PtyPeer::Piece;

const char kLate[] = "LATE";

long long msSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

std::set<int> openDescriptors() {
    std::set<int> fds;
    DIR* dir = opendir("/proc/self/fd");
    while (struct dirent* entry = dir ? readdir(dir) : nullptr) {
        if (entry->d_name[0] != '.') fds.insert(std::atoi(entry->d_name));
    }
    if (dir) closedir(dir);
    return fds;
}

// Writes `command`, awaiting the PDU prompt or not, and gives the reply.
std::string sendAwaiting(GsmModem& modem, const char* command, bool promptAwaited) {
    return promptAwaited ? modem.sendCommandAwaitingPrompt(command) : modem.sendCommand(command);
}

struct termios settingsOf(const std::string& device) {
    struct termios settings;
    std::memset(&settings, 0, sizeof settings);
    int fd = open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd >= 0) {
        tcgetattr(fd, &settings);
        close(fd);
    }
    return settings;
}

class SerialLineTest : public testing::Test {
  protected:
    SerialLineTest() { modem.timings = testTimings(1500); }
    void SetUp() override {
        ASSERT_TRUE(peer.isOpen());
        modem.openPort(peer.device().c_str(), 19200);
    }

    PtyPeer peer;
    GsmModem modem;
};

TEST(SpeedCodeTest, MapsTheTableAndEverythingElseTo38400) {
    const struct {
        int speed;
        speed_t code;
    } cases[] = {
        {50, B50},       {75, B75},        {110, B110},   {134, B134},     {150, B150},
        {200, B200},     {300, B300},      {600, B600},   {1200, B1200},   {1800, B1800},
        {2400, B2400},   {4800, B4800},    {9600, B9600}, {19200, B19200}, {38400, B38400},
        {57600, B38400}, {115200, B38400}, {0, B38400},   {-9600, B38400}, {9601, B38400},
    };
    for (const auto& c : cases) EXPECT_EQ(c.code, GsmModem::speedCode(c.speed)) << c.speed;
}

TEST(OpenPortTest, SetsTheLineRawWithTheSpeedAndRestoresItOnClose) {
    PtyPeer peer;
    ASSERT_TRUE(peer.isOpen());
    // Settings that differ from the link's in every part.
    int fd = open(peer.device().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
    struct termios before;
    ASSERT_EQ(0, tcgetattr(fd, &before));
    before.c_iflag = ICRNL | IXON;
    before.c_oflag = OPOST | ONLCR;
    before.c_lflag = ICANON | ISIG;
    before.c_cflag = CS7 | CREAD | PARENB;
    before.c_cc[VMIN] = 4;
    before.c_cc[VTIME] = 2;
    cfsetispeed(&before, B2400);
    cfsetospeed(&before, B2400);
    ASSERT_EQ(0, tcsetattr(fd, TCSANOW, &before));
    ASSERT_EQ(0, tcgetattr(fd, &before));
    close(fd);

    const struct {
        int speed;
        speed_t code;
    } speeds[] = {{9600, B9600}, {115200, B38400}};
    for (const auto& s : speeds) {
        GsmModem modem;
        modem.openPort(peer.device().c_str(), s.speed);
        EXPECT_TRUE(modem.isOpen());
        struct termios line = settingsOf(peer.device());
        EXPECT_EQ(s.code, cfgetospeed(&line)) << s.speed;
        EXPECT_EQ(s.code, cfgetispeed(&line)) << s.speed;
        EXPECT_EQ(static_cast<tcflag_t>(IGNPAR), line.c_iflag);
        EXPECT_EQ(0u, line.c_oflag);
        EXPECT_EQ(0u, line.c_lflag);
        EXPECT_EQ(static_cast<tcflag_t>(CS8 | CREAD | CLOCAL),
                  line.c_cflag & (CSIZE | CREAD | CLOCAL | PARENB | CSTOPB));
        EXPECT_EQ(1, line.c_cc[VMIN]);
        EXPECT_EQ(0, line.c_cc[VTIME]);

        modem.closePort();
        EXPECT_FALSE(modem.isOpen());
        struct termios after = settingsOf(peer.device());
        EXPECT_EQ(before.c_iflag, after.c_iflag);
        EXPECT_EQ(before.c_oflag, after.c_oflag);
        EXPECT_EQ(before.c_cflag, after.c_cflag);
        EXPECT_EQ(before.c_lflag, after.c_lflag);
        EXPECT_EQ(0, std::memcmp(before.c_cc, after.c_cc, sizeof before.c_cc));
        EXPECT_EQ(B2400, cfgetospeed(&after));
    }
}

// An exact rate overrides speed's mapping; flow control is RTS/CTS unless
// it is turned off. The line is read from the device, as another program
// opening it sees it.
TEST(OpenPortTest, SetsTheExactRateAndTheFlowControlOfTheLineOptions) {
    PtyPeer peer;
    ASSERT_TRUE(peer.isOpen());
    const struct {
        int speed;
        GsmModem::LineOptions options;
        speed_t code;
        bool rtsCts;
    } cases[] = {
        {19200, {}, B19200, true},
        {57600, {}, B38400, true},
        {19200, {115200, true}, B115200, true},
        {115200, {115200, false}, B115200, false},
        {9600, {921600, true}, B921600, true},
        {9600, {57600, false}, B57600, false},
        {9600, {0, false}, B9600, false},
        {4800, {14400, true}, B4800, true},  // no such rate: speed sets the line
    };
    for (const auto& c : cases) {
        GsmModem modem;
        modem.setLineOptions(c.options);
        modem.openPort(peer.device().c_str(), c.speed);
        ASSERT_TRUE(modem.isOpen());
        struct termios line = settingsOf(peer.device());
        EXPECT_EQ(c.code, cfgetospeed(&line)) << c.speed << " " << c.options.exactRate;
        EXPECT_EQ(c.code, cfgetispeed(&line)) << c.speed << " " << c.options.exactRate;
        EXPECT_EQ(c.rtsCts, (line.c_cflag & CRTSCTS) != 0) << c.options.exactRate;
        EXPECT_EQ(static_cast<tcflag_t>(CS8 | CREAD | CLOCAL),
                  line.c_cflag & (CSIZE | CREAD | CLOCAL | PARENB | CSTOPB));
        modem.closePort();
    }
}

TEST(OpenPortDeathTest, EndsTheProcessWhenTheDeviceCannotBeOpened) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    GsmModem modem;
    EXPECT_EXIT(modem.openPort("/nonexistent/ttyS9", 9600), testing::ExitedWithCode(255),
                "^/nonexistent/ttyS9: No such file or directory\n$");
}

TEST_F(SerialLineTest, TracesTheDialogueAndLogsTheClosing) {
    RecordingLog log;
    modem.setLog(&log);
    modem.closePort();
    modem.openPort(peer.device().c_str(), 9600);
    peer.answerAlways("\r\nOK\r\n");
    modem.sendCommand("AT");
    modem.sendPdu("00");
    modem.setLog(nullptr);
    modem.closePort();  // no longer logged
    using Kind = RecordingLog::Kind;
    const std::vector<std::pair<Kind, std::string>> expected = {
        {Kind::kEvent, "Closing connection..."},
        {Kind::kTrace, "Connecting to "},
        {Kind::kTrace, peer.device()},
        {Kind::kTrace, "... "},
        {Kind::kTrace, "port opened\n"},
        {Kind::kTrace, "> "},
        {Kind::kTrace, "AT"},
        {Kind::kTrace, "\n"},
        {Kind::kTrace, "< "},
        {Kind::kTrace, "\r\nOK\r\n"},
        {Kind::kTrace, "\n"},
        {Kind::kTrace, "> "},
        {Kind::kTrace, "00"},
        {Kind::kTrace, "\n"},
        {Kind::kTrace, "< "},
        {Kind::kTrace, "\r\nOK\r\n"},
        {Kind::kTrace, "\n"},
    };
    EXPECT_EQ(expected, log.entries);
}

TEST_F(SerialLineTest, WritesTheCommandAndACarriageReturnAndThePduAndCtrlZ) {
    peer.answerAlways("\r\nOK\r\n");
    modem.sendCommand("AT+CMGF=0");
    modem.sendCommand("");
    modem.sendPdu("0011AA");
    EXPECT_EQ(std::string("AT+CMGF=0\r\r0011AA\x1A"), peer.received());
}

// What the far end answers, and whether the wait ends on it. A piece marked
// late arrives 500 ms after the answer: it is in the reply only when the wait
// went on to its time-out.
struct FinalResultCase {
    const char* name;
    std::vector<Piece> answer;
    bool ends;
    const char* reply;           // the reply when the wait ends on the answer
    bool promptAwaited = false;  // the command announces a PDU (AT+CMGS)
};

class FinalResultTest : public SerialLineTest, public testing::WithParamInterface<FinalResultCase> {
  protected:
    // A long tick: a result code in pieces must be waited for beyond one tick.
    FinalResultTest() {
        modem.timings.tickMs = 250;
        modem.timings.commandTimeoutMs = 900;
    }
};

void PrintTo(const FinalResultCase& c, std::ostream* os) { *os << c.name; }

TEST_P(FinalResultTest, EndsTheWaitOnlyOnAFinalResult) {
    const FinalResultCase& c = GetParam();
    std::vector<Piece> answer = c.answer;
    answer.push_back({500, kLate});
    peer.answerWith([answer](const std::string&) { return answer; });
    auto start = Clock::now();
    std::string reply = sendAwaiting(modem, "AT", c.promptAwaited);
    if (c.ends) {
        EXPECT_EQ(c.reply, reply);
        EXPECT_EQ(static_cast<int>(reply.size()), modem.replyTextLength());
        EXPECT_NE(Ending::kNone, modem.lastEnding());
    } else {
        EXPECT_NE(std::string::npos, reply.find(kLate)) << reply;
        EXPECT_GE(msSince(start), modem.timings.commandTimeoutMs);
        EXPECT_EQ(Ending::kNone, modem.lastEnding());
    }
}

// The result codes of V.250 and 3GPP TS 27.005/27.007 as phones send them,
// with command echo or without.
INSTANTIATE_TEST_SUITE_P(
    Answers, FinalResultTest,
    testing::Values(
        FinalResultCase{"EchoAndOk", {{0, "AT\r\r\nOK\r\n"}}, true, "AT\r\r\nOK\r\n"},
        FinalResultCase{"OkAfterCarriageReturnOnly", {{0, "AT\rOK\r"}}, true, "AT\rOK\r"},
        FinalResultCase{"Error", {{0, "\r\nERROR\r\n"}}, true, "\r\nERROR\r\n"},
        FinalResultCase{
            "SmsError", {{0, "\r\n+CMS ERROR: 321\r\n"}}, true, "\r\n+CMS ERROR: 321\r\n"},
        // Several phones answer AT+CMGR on an empty slot so.
        FinalResultCase{
            "EquipmentError", {{0, "\r\n+CME ERROR: 22\r\n"}}, true, "\r\n+CME ERROR: 22\r\n"},
        FinalResultCase{"VerboseEquipmentError",
                        {{0, "\r\n+CME ERROR: not found\r\n"}},
                        true,
                        "\r\n+CME ERROR: not found\r\n"},
        // Huawei modems refuse a command they do not know so.
        FinalResultCase{"CommandNotSupported",
                        {{0, "\r\nCOMMAND NOT SUPPORT\r\n"}},
                        true,
                        "\r\nCOMMAND NOT SUPPORT\r\n"},
        // The other final result codes of V.250 (section 5.7.1).
        FinalResultCase{"NoCarrier", {{0, "\r\nNO CARRIER\r\n"}}, true, "\r\nNO CARRIER\r\n"},
        FinalResultCase{"Busy", {{0, "\r\nBUSY\r\n"}}, true, "\r\nBUSY\r\n"},
        FinalResultCase{"NoAnswer", {{0, "\r\nNO ANSWER\r\n"}}, true, "\r\nNO ANSWER\r\n"},
        FinalResultCase{"NoDialtone", {{0, "\r\nNO DIALTONE\r\n"}}, true, "\r\nNO DIALTONE\r\n"},
        FinalResultCase{"PromptWhereAwaited", {{0, "\r\n> "}}, true, "\r\n> ", true},
        FinalResultCase{"OkInPieces", {{0, "\r\nO"}, {30, "K"}, {30, "\r\n"}}, true, "\r\nOK\r\n"},
        // The error number comes more than a tick after the rest of the line.
        FinalResultCase{"SmsErrorInPieces",
                        {{0, "\r\n+CMS ERROR"}, {300, ": 500\r\n"}},
                        true,
                        "\r\n+CMS ERROR: 500\r\n"},
        FinalResultCase{"UnsolicitedCodesAround",
                        {{0, "\r\nRING\r\n\r\n+CSQ: 17,99\r\n\r\nOK\r\n\r\n^RSSI:17\r\n"}},
                        true,
                        "\r\nRING\r\n\r\n+CSQ: 17,99\r\n\r\nOK\r\n\r\n^RSSI:17\r\n"},
        FinalResultCase{"NulBytesAreDropped",
                        {{0, std::string("\0AT\r\0\r\nOK\r\n\0", 13)}},
                        true,
                        "AT\r\r\nOK\r\n"},
        FinalResultCase{"OkWithoutLineEnds", {{0, "OK"}}, false, ""},
        FinalResultCase{"OkWithoutLineFeedBefore", {{0, "OK\r\n"}}, false, ""},
        FinalResultCase{"OkWithoutCarriageReturnAfter", {{0, "\r\nOK\n"}}, false, ""},
        FinalResultCase{"OkInsideALine", {{0, "\r\n+COPS: 0,0,\"OK\"\r\n"}}, false, ""},
        FinalResultCase{"BusyInsideALine", {{0, "\r\n+CPIN: BUSY\r\n"}}, false, ""},
        FinalResultCase{"SmsErrorWithoutLineEnd", {{0, "\r\n+CMS ERROR: 500"}}, false, ""},
        FinalResultCase{
            "UnsolicitedCodesOnly", {{0, "\r\nRING\r\n\r\n+CMTI: \"SM\",3\r\n"}}, false, ""},
        FinalResultCase{"PromptNotAwaited", {{0, "\r\n> "}}, false, ""},
        FinalResultCase{"HalfPrompt", {{0, ">"}}, false, "", true},
        FinalResultCase{"NothingAtAll", {}, false, ""}),
    [](const testing::TestParamInfo<FinalResultCase>& info) { return info.param.name; });

// What came before the command was written answers earlier commands or none:
// it is neither the end nor a part of this command's answer.
TEST_F(SerialLineTest, SetsAsideWhatCameBeforeTheCommand) {
    const char kAnswer[] = "\r\n+CSQ: 17,99\r\n\r\nOK\r\n";
    const struct {
        const char* name;
        const char* before;
        bool promptAwaited;
    } cases[] = {
        {"Ok", "\r\nOK\r\n", false},
        {"Error", "\r\nERROR\r\n", false},
        {"EquipmentError", "\r\n+CME ERROR: 22\r\n", false},
        {"Prompt", "\r\n> ", true},
        {"UnsolicitedCode", "\r\n+CMTI: \"SM\",3\r\n", false},
    };
    peer.answerWith([kAnswer](const std::string&) { return std::vector<Piece>{{100, kAnswer}}; });
    for (const auto& c : cases) {
        peer.say(c.before);
        EXPECT_EQ(kAnswer, sendAwaiting(modem, "AT+CSQ", c.promptAwaited)) << c.name;
    }
}

TEST_F(SerialLineTest, ReplyKeepsAtMost1023CharactersUnderAFlood) {
    peer.flood("0123456789ABCDEF garbage without a final result ");
    auto start = Clock::now();
    const char* reply = modem.sendCommand("AT");
    long long elapsed = msSince(start);
    EXPECT_EQ(GsmModem::kReplySize - 1, modem.replyTextLength());
    EXPECT_EQ(static_cast<size_t>(GsmModem::kReplySize - 1), std::strlen(reply));
    EXPECT_EQ(0, std::strncmp(reply, "0123456789ABCDEF garbage", 24));
    EXPECT_GE(elapsed, modem.timings.commandTimeoutMs);
    EXPECT_LT(elapsed, modem.timings.commandTimeoutMs + 1000) << "no hang beyond the time-out";

    // The next exchange first waits for the line to fall quiet, which it never does.
    start = Clock::now();
    modem.sendCommand("AT");
    EXPECT_LT(msSince(start), 2 * modem.timings.commandTimeoutMs + 1000)
        << "no hang beyond a time-out for the resynchronisation and one for the exchange";
}

TEST_F(SerialLineTest, NextExchangeStartsWithAnEmptyReply) {
    peer.answerAlways("\r\nERROR\r\n");
    modem.sendCommand("AT+X");
    peer.answerAlways("\r\nOK\r\n");
    EXPECT_STREQ("\r\nOK\r\n", modem.sendCommand("AT"));
    modem.clearReply();
    EXPECT_EQ(0, modem.replyTextLength());
    EXPECT_STREQ("", modem.replyText());
}

// The hook is the link's sign that the phone answers: called once for every
// exchange that ended on a final result (or an awaited prompt), on the
// thread of the operation, and never for one that timed out.
TEST_F(SerialLineTest, CallsTheAnswerHookForEveryAnsweredExchange) {
    const struct {
        const char* name;
        const char* answer;
        bool promptAwaited;
        int calls;
    } cases[] = {
        {"Ok", "\r\nOK\r\n", false, 1},
        {"Error", "\r\nERROR\r\n", false, 1},
        {"EquipmentError", "\r\n+CME ERROR: 22\r\n", false, 1},
        {"Prompt", "\r\n> ", true, 1},
        {"NoAnswer", "", false, 0},
        {"UnsolicitedCodeOnly", "\r\nRING\r\n", false, 0},
        {"PromptNotAwaited", "\r\n> ", false, 0},
    };
    modem.timings.commandTimeoutMs = 200;
    int calls = 0;
    std::thread::id caller;
    modem.setAnswerHook([&calls, &caller] {
        ++calls;
        caller = std::this_thread::get_id();
    });
    for (const auto& c : cases) {
        peer.answerAlways(c.answer);
        calls = 0;
        sendAwaiting(modem, "AT+CMGS=15", c.promptAwaited);
        EXPECT_EQ(c.calls, calls) << c.name;
        if (calls > 0) {
            EXPECT_EQ(std::this_thread::get_id(), caller) << c.name;
        }
    }
    peer.answerAlways("\r\n+CMGS: 17\r\n\r\nOK\r\n");
    calls = 0;
    modem.sendPdu("00");
    EXPECT_EQ(1, calls) << "the answer to a PDU";
}

TEST_F(SerialLineTest, PduWaitUsesItsOwnTimeOut) {
    modem.timings.commandTimeoutMs = 100;
    modem.timings.pduTimeoutMs = 700;
    auto start = Clock::now();
    modem.sendPdu("00");
    EXPECT_GE(msSince(start), 700);
}

TEST_F(SerialLineTest, ClosedLineWritesAndReadsNothingAndWaitsItsTimeOut) {
    modem.closePort();
    std::set<int> before = openDescriptors();
    modem.openPort(peer.device().c_str(), 9600);
    int oldPort = -1;
    for (int fd : openDescriptors()) {
        if (!before.count(fd)) oldPort = fd;
    }
    ASSERT_GE(oldPort, 0);
    modem.closePort();
    modem.timings.commandTimeoutMs = 300;
    peer.answerAlways("\r\nOK\r\n");

    // The old descriptor number now belongs to a pipe's write end, then to a
    // read end with data waiting: the link must use neither.
    int pipeFds[2];
    ASSERT_EQ(0, pipe(pipeFds));
    ASSERT_EQ(oldPort, dup2(pipeFds[1], oldPort));
    auto start = Clock::now();
    EXPECT_STREQ("", modem.sendCommand("AT"));
    EXPECT_GE(msSince(start), 300);
    struct pollfd written = {pipeFds[0], POLLIN, 0};
    EXPECT_EQ(0, poll(&written, 1, 0)) << "something was written to the reused descriptor";

    ASSERT_EQ(1, write(pipeFds[1], "x", 1));
    ASSERT_EQ(oldPort, dup2(pipeFds[0], oldPort));
    EXPECT_STREQ("", modem.sendPdu("00"));
    char byte = 0;
    EXPECT_EQ(1, read(pipeFds[0], &byte, 1)) << "the reused descriptor was read";
    EXPECT_EQ("", peer.received());

    close(oldPort);
    close(pipeFds[0]);
    close(pipeFds[1]);
    modem.closePort();  // on a closed line only logs
}

// The input signal may go to any thread; the wait must wake all the same,
// not sleep out its tick (a whole second here).
TEST_F(SerialLineTest, WakesWhenTheInputSignalGoesToAnotherThread) {
    modem.timings.tickMs = 1000;
    modem.timings.commandTimeoutMs = 3000;
    peer.answerAlways("\r\nOK\r\n");
    sigset_t io;
    sigemptyset(&io);
    sigaddset(&io, SIGIO);
    std::atomic<bool> running{true};
    std::thread other([&running] {
        while (running) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    ASSERT_EQ(0, pthread_sigmask(SIG_BLOCK, &io, nullptr));
    auto start = Clock::now();
    for (int i = 0; i < 5; ++i) EXPECT_STREQ("\r\nOK\r\n", modem.sendCommand("AT"));
    long long elapsed = msSince(start);
    ASSERT_EQ(0, pthread_sigmask(SIG_UNBLOCK, &io, nullptr));
    EXPECT_LT(elapsed, 2500) << "five exchanges slept out their ticks";
    running = false;
    other.join();
}

}  // namespace
