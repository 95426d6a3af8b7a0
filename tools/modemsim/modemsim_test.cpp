// The simulated modem as a program: over its pseudo-terminal, and through its
// client commands.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>

#include "tools/modemsim/testing/sim_process.h"

namespace {

// A plain raw-mode client of the modem's terminal.
class Line {
  public:
    // O_NONBLOCK lets open() and read() return at once, and collect() waits with poll() instead.
    // O_NOCTTY keeps the test process from taking the terminal as its controlling one. Raw mode
    // stops the line discipline from translating "\r" or echoing on this side. tcflush drops input
    // queued before this opening. When open fails, fd stays -1 and isOpen() reports it.
    explicit Line(const std::string& device) {
        fd = open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        struct termios raw;
        if (fd >= 0 && tcgetattr(fd, &raw) == 0) {
            cfmakeraw(&raw);
            tcsetattr(fd, TCSANOW, &raw);
            tcflush(fd, TCIFLUSH);
        }
    }
    ~Line() {
        if (fd >= 0) close(fd);
    }
    bool isOpen() const { return fd >= 0; }

    // Writes `text` and collects the answer until it holds `until` (or the wait is over).
    std::string exchange(const std::string& text, const std::string& until, int waitMs = 2000) {
        // A short or failed write returns "" at once, which fails the caller's comparison instead
        // of waiting out the deadline.
        if (write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) return "";
        return collect(until, waitMs);
    }

    // True when the other side went away within `waitMs`: poll() tells
    // POLLHUP, or a read fails with EIO.
    bool hungUp(int waitMs) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
        while (std::chrono::steady_clock::now() < deadline) {
            struct pollfd ready = {fd, POLLIN, 0};
            // The wait goes in 50 ms slices until the deadline. Readable data is drained by the
            // read, so the next poll can report the hang-up.
            if (poll(&ready, 1, 50) > 0) {
                if (ready.revents & POLLHUP) return true;
                char buffer[256];
                if (read(fd, buffer, sizeof buffer) < 0 && errno == EIO) return true;
            }
        }
        return false;
    }

    // Everything read is kept, including text after `until` that arrived in the same read. The
    // time left is recomputed each round, so the whole call takes at most about waitMs. An empty
    // result means nothing arrived in time.
    std::string collect(const std::string& until, int waitMs) {
        std::string reply;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
        while (reply.find(until) == std::string::npos) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                            deadline - std::chrono::steady_clock::now())
                            .count();
            struct pollfd ready = {fd, POLLIN, 0};
            if (left <= 0 || poll(&ready, 1, static_cast<int>(left)) <= 0) break;
            char buffer[256];
            // A read that returns nothing (for example EAGAIN on the non-blocking descriptor) is
            // ignored, and the loop polls again.
            ssize_t n = read(fd, buffer, sizeof buffer);
            if (n > 0) reply.append(buffer, static_cast<size_t>(n));
        }
        return reply;
    }

  private:
    int fd = -1;
};

// The first line of DIR/sim/<slot>, or an empty string when that file does not exist.
std::string slotFile(const SimProcess& sim, int slot) {
    std::ifstream in(sim.dir() + "/sim/" + std::to_string(slot));
    std::string line;
    std::getline(in, line);
    return line;
}

TEST(ModemSimTest, AnswersOnItsTerminalAndLogs) {
    SimProcess sim;
    ASSERT_TRUE(sim.start());
    // Only the prefix is checked: the device must be a pseudo-terminal under /dev/pts/.
    EXPECT_EQ(0, sim.device().compare(0, 9, "/dev/pts/")) << sim.device();
    std::ifstream deviceFile(sim.dir() + "/device");
    std::string written;
    std::getline(deviceFile, written);
    EXPECT_EQ(sim.device(), written);

    Line line(sim.device());
    ASSERT_TRUE(line.isOpen());
    // Echo is on by default: the command comes back with its "\r" ahead of "\r\nOK\r\n".
    EXPECT_EQ("AT\r\r\nOK\r\n", line.exchange("AT\r", "OK\r\n"));
    // AT+CMGS answers "> " and then takes PDU hex up to Ctrl-Z (\x1A).
    EXPECT_EQ("AT+CMGS=15\r\r\n> ", line.exchange("AT+CMGS=15\r", "> "));
    EXPECT_EQ("\r\n+CMGS: 1\r\n\r\nOK\r\n",
              line.exchange("04912143F5210005912143F5000005E8329BFD06\x1A", "OK\r\n"));
    // Commands and PDUs are logged apart, and the PDU is logged without its Ctrl-Z.
    EXPECT_EQ((std::vector<std::string>{"AT", "AT+CMGS=15"}), sim.commands());
    EXPECT_EQ(std::vector<std::string>{"04912143F5210005912143F5000005E8329BFD06"}, sim.pdus());
    EXPECT_EQ(0, sim.stop());
}

TEST(ModemSimTest, SlotsFilledWhileRunningAreReadAndDeleted) {
    SimProcess sim;
    ASSERT_TRUE(sim.start({"--no-echo"}));
    // Each call returns the slot it used: deliver takes the first free slot (1), report the next
    // one (2), and storePdu the slot it was given (5).
    EXPECT_EQ(1, sim.deliver("+12345", "hello"));
    EXPECT_EQ(2, sim.report("+12345", 42, 0));
    EXPECT_EQ(5, sim.storePdu("0011", 5));
    std::string first = slotFile(sim, 1);
    // A slot file's line is the stat, a space, then the PDU hex.
    ASSERT_EQ(0u, first.find("0 07915155000001F00405912143F50000")) << first;

    Line line(sim.device());
    std::string reply = line.exchange("AT+CMGR=1\r", "OK\r\n");
    // The +CMGR answer carries the slot's stat 0, and its PDU is the file line without its leading
    // "0 ".
    EXPECT_EQ("\r\n+CMGR: 0,,21\r\n" + first.substr(2) + "\r\n\r\nOK\r\n", reply);
    EXPECT_EQ("\r\nOK\r\n", line.exchange("AT+CMGD=1\r", "OK\r\n"));
    EXPECT_FALSE(sim.slotFilled(1));
    EXPECT_TRUE(sim.slotFilled(2));
    // Reading the slot just deleted gives a plain OK with no +CMGR line.
    EXPECT_EQ("\r\nOK\r\n", line.exchange("AT+CMGR=1\r", "OK\r\n"));
    // The lowest free slot is taken again, even though slot 2 is still filled.
    EXPECT_EQ(1, sim.deliver("+12345", "again")) << "a freed slot is used again";
}

TEST(ModemSimTest, ModeChangesTakeEffectAtTheNextCommand) {
    SimProcess sim;
    ASSERT_TRUE(sim.start({"--no-echo"}));
    Line line(sim.device());
    ASSERT_TRUE(sim.setMode({"silent"}));
    // In silent mode nothing comes back; the short 300 ms wait keeps the test quick.
    EXPECT_EQ("", line.exchange("AT\r", "OK", 300));
    ASSERT_TRUE(sim.setMode({"fail-send", "no-echo"}));
    EXPECT_EQ("\r\n> ", line.exchange("AT+CMGS=1\r", "> "));
    // fail-send answers the PDU with +CMS ERROR: 500 and no OK.
    EXPECT_EQ("\r\n+CMS ERROR: 500\r\n", line.exchange("0001\x1A", "500\r\n"));
    ASSERT_TRUE(sim.setMode({}));
    // An empty mode brings back normal behaviour, and that includes echo even though the modem was
    // started with --no-echo.
    EXPECT_EQ("AT\r\r\nOK\r\n", line.exchange("AT\r", "OK\r\n")) << "no flag = normal";
}

// refuse-send=K set while the modem runs: the K-th next PDU gets the error
// once; the log tells what each PDU carried (here part 2 of 2, reference 87,
// as python3-gammu encoded it).
TEST(ModemSimTest, RefusesOneSendAndLogsWhatWasAccepted) {
    const std::string part2 =
        "018151000B915155214365F70000001505000357020236287A38CDA687D36C7A38CD06";
    SimProcess sim;
    ASSERT_TRUE(sim.start({"--no-echo"}));
    // The second PDU from now is refused, with error 38 instead of the default.
    ASSERT_TRUE(sim.setMode({"refuse-send=2", "send-error=38"}));
    Line line(sim.device());
    const std::vector<std::string> answers = {
        "\r\n+CMGS: 1\r\n\r\nOK\r\n", "\r\n+CMS ERROR: 38\r\n", "\r\n+CMGS: 2\r\n\r\nOK\r\n"};
    // The same PDU is sent three times. The first and third are accepted with message references 1
    // and 2, so the refused send used no reference.
    for (const std::string& answer : answers) {
        ASSERT_EQ("AT+CMGS=33\r\r\n> ", line.exchange("AT+CMGS=33\r", "> "));
        EXPECT_EQ(answer, line.exchange(part2 + "\x1A", answer));
    }
    // The accepted log holds the fields decoded from each PDU, not only its hex.
    std::vector<SubmittedPdu> accepted = sim.accepted();
    ASSERT_EQ(2u, accepted.size());
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(i + 1, accepted[i].mr);
        EXPECT_TRUE(accepted[i].decodable);
        EXPECT_EQ("+15551234567", accepted[i].to);
        EXPECT_EQ(87, accepted[i].reference);
        EXPECT_FALSE(accepted[i].reference16);
        EXPECT_EQ(2, accepted[i].part);
        EXPECT_EQ(2, accepted[i].count);
        EXPECT_EQ("gsm7", accepted[i].coding);
        EXPECT_EQ("{tailtailtail", accepted[i].text);
    }
    std::vector<SubmittedPdu> refused = sim.refused();
    ASSERT_EQ(1u, refused.size());
    EXPECT_EQ(38, refused[0].error);
    EXPECT_EQ(2, refused[0].part);
    // Once used, refuse-send=2 is removed from DIR/mode, and send-error stays.
    EXPECT_EQ("send-error=38\n", readFileText(sim.dir() + "/mode")) << "refuse-send used up";
}

TEST(ModemSimTest, IgnoresTheFirstAtEachTimeTheLineIsOpened) {
    SimProcess sim;
    ASSERT_TRUE(sim.start({"--ignore-first-at", "--no-echo"}));
    // Each round builds a new Line, and its destructor closes the descriptor, so the second round
    // is a fresh opening: its first AT is again swallowed and its second is answered.
    for (int opening = 0; opening < 2; ++opening) {
        Line line(sim.device());
        EXPECT_EQ("", line.exchange("AT\r", "OK\r\n", 300)) << "opening " << opening;
        EXPECT_EQ("\r\nOK\r\n", line.exchange("AT\r", "OK\r\n")) << "opening " << opening;
    }
}

TEST(ModemSimTest, LinkPointsAtTheDeviceWhileRunning) {
    SimProcess sim;
    std::string link = sim.dir() + "/modem";
    // A dangling link already sits at the path, and start() must put its own in its place.
    ASSERT_EQ(0, symlink("/nonexistent", link.c_str()));  // an old link is replaced
    ASSERT_TRUE(sim.start({"--link", link}));
    char target[256] = {};
    // The buffer is zeroed and one byte is held back, because readlink() writes no terminating
    // NUL.
    ASSERT_GT(readlink(link.c_str(), target, sizeof target - 1), 0);
    EXPECT_EQ(sim.device(), target);
    Line line(link);
    EXPECT_EQ("AT\r\r\nOK\r\n", line.exchange("AT\r", "OK\r\n"));
    EXPECT_EQ(0, sim.stop());
    struct stat info;
    // lstat() checks the link itself, so a failure means it was removed rather than left dangling.
    EXPECT_NE(0, lstat(link.c_str(), &info)) << "the link goes with the modem";
}

// The echo comes on its own, before the answer (not with it); the answer
// comes no sooner than the latency after the command was written. Only lower
// bounds: a loaded machine may make either later still.
TEST(ModemSimTest, LatencyDelaysTheAnswerNotTheEcho) {
    SimProcess sim;
    ASSERT_TRUE(sim.start({"--latency", "300"}));
    Line line(sim.device());
    // The clock starts before the write; the first exchange waits only for the echo, and the
    // answer is collected afterwards.
    auto written = std::chrono::steady_clock::now();
    EXPECT_EQ("AT\r", line.exchange("AT\r", "AT\r", 5000)) << "the echo waited for the answer";
    EXPECT_EQ("\r\nOK\r\n", line.collect("OK\r\n", 5000));
    EXPECT_GE(std::chrono::steady_clock::now() - written, std::chrono::milliseconds(250));
}

// A host that gives up on a late answer and sends the next command gets the
// late answer first, then the next command's echo and answer. Lower bound
// only on the delay: a loaded machine may make it later still.
TEST(ModemSimTest, LateAnswerComesFirstAndLate) {
    SimProcess sim;
    ASSERT_TRUE(sim.start());
    // The next answer to AT+CMGR=1 is held back by 300 ms.
    ASSERT_TRUE(sim.late("AT+CMGR=1", 300));
    Line line(sim.device());
    auto written = std::chrono::steady_clock::now();
    // Only the echo comes at once, and collecting stops at its "\r".
    EXPECT_EQ("AT+CMGR=1\r", line.exchange("AT+CMGR=1\r", "\r", 5000));
    // AT is written while the late answer is still pending; that OK arrives first, and then AT's
    // echo and its own OK.
    EXPECT_EQ("\r\nOK\r\nAT\r\r\nOK\r\n", line.exchange("AT\r", "AT\r\r\nOK\r\n", 5000));
    EXPECT_GE(std::chrono::steady_clock::now() - written, std::chrono::milliseconds(250));
    EXPECT_TRUE(sim.waitForLog("LATE AT+CMGR=1 300", 0));
    // The late entry holds only once: the same command is now answered at once.
    EXPECT_EQ("AT+CMGR=1\r\r\nOK\r\n", line.exchange("AT+CMGR=1\r", "OK\r\n")) << "used up";
}

TEST(ModemSimTest, UrcGoesAtOnceOrAtItsPlace) {
    SimProcess sim;
    ASSERT_TRUE(sim.start({"--no-echo"}));
    Line line(sim.device());
    // A URC with no position is sent at once on the idle line.
    ASSERT_TRUE(sim.urc("+CMTI: \"SM\",3"));
    EXPECT_EQ("\r\n+CMTI: \"SM\",3\r\n", line.collect("3\r\n", 5000)) << "on an idle line";
    ASSERT_TRUE(sim.urc("^RSSI:18", "before=AT", 0));
    // With "before=AT", the URC comes ahead of the answer to each AT; two rounds show it repeats
    // until clearUrcs().
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ("\r\n^RSSI:18\r\n\r\nOK\r\n", line.exchange("AT\r", "OK\r\n")) << i;
    }
    ASSERT_TRUE(sim.clearUrcs());
    EXPECT_EQ("\r\nOK\r\n", line.exchange("AT\r", "OK\r\n"));
    // The urcs log has one line for each time a URC was sent: one +CMTI and two ^RSSI.
    EXPECT_EQ((std::vector<std::string>{"+CMTI: \"SM\",3", "^RSSI:18", "^RSSI:18"}), sim.urcs());
}

// A host died after the prompt; the next one opens the line (flushing its
// input) and types commands, which the modem takes as PDU text up to Ctrl-Z.
TEST(ModemSimTest, PduEntryOutlivesTheHostThatStartedIt) {
    SimProcess sim;
    ASSERT_TRUE(sim.start());
    // type() writes to the terminal without a Line. Waiting for the log entry makes sure the modem
    // is already in PDU entry before the new client opens and flushes.
    ASSERT_TRUE(sim.type("AT+CMGS=23\r"));
    ASSERT_TRUE(sim.waitForLog("CMD AT+CMGS=23"));
    Line line(sim.device());
    const std::string refused = "\r\n+CMS ERROR: 304\r\n";
    // "AT\r" and Ctrl-Z are taken as PDU text, and the modem answers +CMS ERROR: 304 rather than
    // OK.
    std::string reply = line.exchange("AT\r\x1A", refused, 5000);
    // The prompt may still be on its way when the line is flushed; the
    // answer to what was typed is what counts.
    ASSERT_GE(reply.size(), refused.size()) << reply;
    EXPECT_EQ(refused, reply.substr(reply.size() - refused.size()));
    EXPECT_EQ(std::string::npos, reply.find("OK")) << reply;
    EXPECT_EQ(std::vector<std::string>{"AT"}, sim.pdus());
    // Ctrl-Z ended the entry, so AT is a command again and is echoed.
    EXPECT_EQ("AT\r\r\nOK\r\n", line.exchange("AT\r", "OK\r\n"));
}

TEST(ModemSimTest, SlotsFromZeroReachTheClientCommands) {
    SimProcess sim;
    // Three slots numbered 0 to 2. With --empty=cme, reading an empty slot answers +CME ERROR.
    ASSERT_TRUE(sim.start({"--slots", "3", "--slots-from-zero", "--empty=cme", "--no-echo"}));
    EXPECT_EQ(0, sim.deliver("+12345", "first"));
    EXPECT_EQ(0, SimProcess::runTool({"pdu", sim.dir(), "0011", "2"}, nullptr));
    // Slot 3 lies outside 0 to 2, so the tool refuses it with status 2 and stores nothing.
    EXPECT_EQ(2, SimProcess::runTool({"pdu", sim.dir(), "0011", "3"}, nullptr));
    Line line(sim.device());
    // find() returning 0 means the reply begins with the +CMGR header.
    EXPECT_EQ(0u, line.exchange("AT+CMGR=0\r", "OK\r\n").find("\r\n+CMGR: 0,,"));
    EXPECT_EQ("\r\n+CME ERROR: 22\r\n", line.exchange("AT+CMGR=1\r", "22\r\n"));
    // Slot 3 is out of range, which gives +CMS ERROR: 321 whatever --empty says.
    EXPECT_EQ("\r\n+CMS ERROR: 321\r\n", line.exchange("AT+CMGR=3\r", "321\r\n"));
}

// The device goes away under an open line (the reader sees a hang-up), and
// a new one comes behind the same link after the delay; the modem behind it
// starts afresh and may be another one (its IMEI).
TEST(ModemSimTest, HangsUpAndComesBackBehindTheSameLink) {
    SimProcess sim;
    std::string link = sim.dir() + "/by-id";
    ASSERT_TRUE(sim.start({"--link", link, "--set", "imei=356938035643809"}));
    {
        Line line(link);
        EXPECT_EQ("AT+CGSN\r\r\n356938035643809\r\n\r\nOK\r\n",
                  line.exchange("AT+CGSN\r", "OK\r\n"));
        EXPECT_EQ("ATE0\r\r\nOK\r\n", line.exchange("ATE0\r", "OK\r\n"));
        // The IMEI is changed before the hang-up, so the modem that comes back behind the link
        // answers with the other one.
        ASSERT_TRUE(sim.set({"imei=490154203237518"}));
        ASSERT_TRUE(sim.hangUp(1500));
        // The inner block ends here, and the Line is closed before the device returns.
        EXPECT_TRUE(line.hungUp(2000));
    }
    struct stat info;
    EXPECT_NE(0, lstat(link.c_str(), &info)) << "no link while the device is away";
    EXPECT_TRUE(sim.waitForLog("HANGUP 1500"));
    // Poll every 20 ms, for up to 5 s, until the link is back.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (lstat(link.c_str(), &info) != 0 && std::chrono::steady_clock::now() < deadline) {
        usleep(20 * 1000);
    }
    std::ifstream deviceFile(sim.dir() + "/device");
    std::string device;
    std::getline(deviceFile, device);
    char target[256] = {};
    ASSERT_GT(readlink(link.c_str(), target, sizeof target - 1), 0);
    // The new link must point at the device named in DIR/device, which can differ from the first
    // one.
    EXPECT_EQ(device, target);
    EXPECT_TRUE(sim.waitForLog("DEVICE " + device));
    Line again(link);
    EXPECT_EQ("AT+CGSN\r\r\n490154203237518\r\n\r\nOK\r\n",
              again.exchange("AT+CGSN\r", "OK\r\n"))
        << "echo on again: a modem fresh from power-on";
    EXPECT_EQ(0, sim.stop());
}

TEST(ModemSimTest, RestartAndRegistrationChangesReachTheOpenLine) {
    SimProcess sim;
    ASSERT_TRUE(sim.start({"--no-echo", "--set", "creg=1"}));
    Line line(sim.device());
    // AT+CREG=1 turns on unsolicited +CREG, so changing creg with set() while the modem runs sends
    // +CREG: 2 unasked.
    EXPECT_EQ("\r\nOK\r\n", line.exchange("AT+CREG=1\r", "OK\r\n"));
    ASSERT_TRUE(sim.set({"creg=2"}));
    EXPECT_EQ("\r\n+CREG: 2\r\n", line.collect("+CREG: 2\r\n", 2000));
    // restart() sends the given lines unasked, each one framed in "\r\n".
    ASSERT_TRUE(sim.restart({"RDY", "+CPIN: READY", "SMS Ready"}));
    EXPECT_EQ("\r\nRDY\r\n\r\n+CPIN: READY\r\n\r\nSMS Ready\r\n",
              line.collect("SMS Ready\r\n", 2000));
    EXPECT_EQ("\r\n+CMGF: 1\r\n\r\nOK\r\n", line.exchange("AT+CMGF?\r", "OK\r\n"));
    // From now on the final result of AT+CGMR is this text instead of OK.
    ASSERT_TRUE(sim.finalResult("AT+CGMR", "COMMAND NOT SUPPORT"));
    EXPECT_EQ("\r\nCOMMAND NOT SUPPORT\r\n",
              line.exchange("AT+CGMR\r", "SUPPORT\r\n"));
    EXPECT_EQ(0, sim.stop());
}

TEST(ModemSimTest, MessagesGoIntoTheChosenStore) {
    SimProcess sim;
    // The ME store has 3 slots numbered from 0; the SR store has 2 slots numbered from the default
    // base 1.
    ASSERT_TRUE(sim.start({"--no-echo", "--set", "me-slots=3", "--set", "me-base=0",
                           "--set", "sr-slots=2"}));
    Line line(sim.device());
    EXPECT_EQ("\r\nOK\r\n", line.exchange("AT+CMGF=0\r", "OK\r\n"));
    // <mt> 1 and <ds> 2 store messages and report them with +CMTI / +CDSI instead of delivering
    // them directly.
    EXPECT_EQ("\r\nOK\r\n", line.exchange("AT+CNMI=2,1,0,2,0\r", "OK\r\n"));
    std::string out;
    // The tool prints the slot it used, here 0 in ME.
    EXPECT_EQ(0, SimProcess::runTool({"deliver", sim.dir(), "+12345", "hi", "--store", "ME"}, &out));
    EXPECT_EQ("0\n", out);
    EXPECT_EQ("\r\n+CMTI: \"ME\",0\r\n", line.collect("\r\n+CMTI: \"ME\",0\r\n", 2000));
    // The report goes into SR and takes its first slot, 1.
    EXPECT_EQ(0, SimProcess::runTool({"report", sim.dir(), "+12345", "7", "0", "--store", "SR"},
                                     &out));
    EXPECT_EQ("1\n", out);
    EXPECT_EQ("\r\n+CDSI: \"SR\",1\r\n", line.collect("\r\n+CDSI: \"SR\",1\r\n", 2000));
    // A recycled SIM's stored, unsent SUBMIT (row mm-stored-submit of sms/testdata/real-pdus.tsv).
    const std::string submit =
        "002100098136397339F70008224F60597D4F60597D4F60597D4F60597D4F60597D4F60597D4F60597D"
        "4F60597D4F60";
    // --stat 2 stores the PDU with stat 2, which +CMGR shows back.
    EXPECT_EQ(0, SimProcess::runTool({"pdu", sim.dir(), submit, "2", "--stat", "2"}, &out));
    EXPECT_EQ("\r\n+CMGR: 2,,46\r\n" + submit + "\r\n\r\nOK\r\n",
              line.exchange("AT+CMGR=2\r", "OK\r\n"));
    // Both --stat 4 and --store BM are refused with status 2.
    EXPECT_EQ(2, SimProcess::runTool({"pdu", sim.dir(), submit, "--stat", "4"}, &out));
    EXPECT_EQ(2, SimProcess::runTool({"pdu", sim.dir(), submit, "--store", "BM"}, &out));
    EXPECT_EQ(0, sim.stop());
}

TEST(ModemSimCommandsTest, SettingsAndFinalResultsAreChecked) {
    SimProcess sim;
    std::string out;
    const struct {
        std::vector<std::string> args;
        int status;
    } cases[] = {
        {{"set", sim.dir(), "pin=1234", "creg=2"}, 0},
        {{"set", sim.dir(), "pin="}, 0},
        {{"set", sim.dir(), "pin=12"}, 2},
        {{"set", sim.dir(), "colour=blue"}, 2},
        {{"set", sim.dir(), "creg"}, 2},
        {{"set", sim.dir()}, 2},
        {{"final", sim.dir(), "ATD1;", "NO CARRIER"}, 0},
        {{"final", sim.dir(), "ATD1;", "NO SIGNAL"}, 2},
        {{"restart", sim.dir(), "RDY", ""}, 2},
        {{"hangup", sim.dir(), "soon"}, 2},
        {{"run", sim.dir(), "--set", "creg=9"}, 2},
    };
    // Status 0 means accepted; 2 means a refused argument.
    for (const auto& c : cases) {
        EXPECT_EQ(c.status, SimProcess::runTool(c.args, &out)) << c.args[0] << " " << c.args.back();
    }
    // Only creg=2 is left: "pin=" removed the pin, and the refused calls wrote nothing.
    std::ifstream settings(sim.dir() + "/settings");
    std::string line;
    std::getline(settings, line);
    EXPECT_EQ("creg=2", line);
    EXPECT_EQ(0, SimProcess::runTool({"set", sim.dir(), "--clear"}, &out));
    EXPECT_EQ(0, SimProcess::runTool({"final", sim.dir(), "--clear"}, &out));
}

TEST(ModemSimCommandsTest, ClientCommandsWorkWithoutARunningModem) {
    SimProcess sim;
    std::string output;
    // Client commands work on the directory alone, without a running modem, with ten slots by
    // default.
    for (int slot = 1; slot <= 10; ++slot) {
        ASSERT_EQ(slot, sim.deliver("+12345", "x")) << "slot " << slot;
    }
    EXPECT_EQ(-1, sim.deliver("+12345", "full")) << "ten slots by default";
    // A full store gives exit status 1, which is not the 2 used for bad arguments.
    EXPECT_EQ(1, SimProcess::runTool({"deliver", sim.dir(), "+1", "y"}, &output));
    // An explicit slot that is already filled is overwritten.
    EXPECT_EQ(3, sim.storePdu("AB", 3)) << "an explicit slot is replaced";
    EXPECT_EQ("0 AB", slotFile(sim, 3));
}

// The concatenation header of a DELIVER from +12345 stored in a slot: it
// follows the first octet, the sender, PID, DCS, time stamp and UDL.
std::string concatHeader(const SimProcess& sim, int slot) {
    // The offsets add up to 50 characters into the line.
    const size_t headerAt = 2 + 16 + 2 + 10 + 4 + 14 + 2;  // "0 " and the hex before it
    std::string stored = slotFile(sim, slot);
    // Fewer than 14 characters from the header's start gives "".
    if (stored.size() < headerAt + 14) return "";
    // A header starting "0608" (the 16-bit reference form, as the test below shows) is 14 hex
    // characters; any other is 12.
    bool sixteen = stored.compare(headerAt, 4, "0608") == 0;
    return stored.substr(headerAt, sixteen ? 14 : 12);
}

// 400 septets: three parts. Each named part goes into the first free slot, in
// the order named; a later call with the same reference adds the rest.
TEST(ModemSimCommandsTest, DeliverStoresTheNamedPartsInTheirOrder) {
    SimProcess sim;
    const std::string text(400, 'x');
    EXPECT_EQ((std::vector<int>{1, 2}),
              sim.deliverParts("+12345", text, {"--ref", "7", "--parts", "3,1"}));
    EXPECT_EQ(std::vector<int>{3},
              sim.deliverParts("+12345", text, {"--ref", "7", "--parts", "2"}));
    EXPECT_EQ("050003070303", concatHeader(sim, 1));
    EXPECT_EQ("050003070301", concatHeader(sim, 2));
    EXPECT_EQ("050003070302", concatHeader(sim, 3));
    // A part named twice is stored twice, in two slots.
    EXPECT_EQ((std::vector<int>{4, 5}),
              sim.deliverParts("+12345", text, {"--ref", "7", "--parts", "2,2"}))
        << "a part twice, as a network may send it";

    // Without --parts, all three parts are stored in order; 4660 is 0x1234, as the header shows.
    EXPECT_EQ((std::vector<int>{6, 7, 8}),
              sim.deliverParts("+12345", text, {"--ref16", "--ref", "4660"}));
    EXPECT_EQ(
        "0608041234"
        "0301",
        concatHeader(sim, 6));
    EXPECT_EQ(
        "0608041234"
        "0303",
        concatHeader(sim, 8));
}

TEST(ModemSimCommandsTest, DefaultReferenceDiffersBetweenLongMessages) {
    SimProcess sim;
    const std::string text(200, 'x');
    // 200 characters need two parts; no --ref is given, so each call picks its own reference.
    ASSERT_EQ((std::vector<int>{1, 2}), sim.deliverParts("+12345", text));
    ASSERT_EQ((std::vector<int>{3, 4}), sim.deliverParts("+12345", text));
    std::string first = concatHeader(sim, 1), second = concatHeader(sim, 3);
    ASSERT_EQ(12u, first.size());
    // The last six characters of part 1's header are the reference, count 02 and part 01, and part
    // 2 must carry the same reference at offset 6.
    EXPECT_EQ(first.substr(6), concatHeader(sim, 2).substr(6, 2) + "0201")
        << "both parts of one message share it";
    EXPECT_NE(first.substr(6, 2), second.substr(6, 2));
}

// A text of one part is one plain SMS-DELIVER, whatever the options; the
// coding is UCS-2 only when a character needs it (or --ucs2 says so).
TEST(ModemSimCommandsTest, DeliverOfOnePartTextFileTimeAndCoding) {
    SimProcess sim;
    const std::string time = "2003-04-17 15:23:52+02:00";
    std::string textFile = sim.dir() + "/text";
    {
        std::ofstream out(textFile);
        // The file is written with no trailing line feed.
        out << "two\nlines";
    }
    std::string output;
    ASSERT_EQ(0, SimProcess::runTool({"deliver", sim.dir(), "+12345", "--text-file", textFile,
                                      "--time", time, "--ref", "9"},
                                     &output));
    ASSERT_EQ("1\n", output);
    // The same text given as an argument must give the same slot line, so the file was read byte
    // for byte and --ref did not matter for one part.
    ASSERT_EQ(std::vector<int>{2}, sim.deliverParts("+12345", "two\nlines", {"--time", time}));
    EXPECT_EQ(slotFile(sim, 2), slotFile(sim, 1)) << "the file's text, line feed and all";
    // python3-gammu decodes these three to the texts given, from +12345 at
    // 2003-04-17 15:23:52; the zone +02:00 is 8 quarters, "80" (3GPP TS 23.040 9.2.3.11).
    EXPECT_EQ("0 07915155000001F00405912143F500003040715132258009F4FB5BC14EBBCB73",
              slotFile(sim, 1));
    ASSERT_EQ(std::vector<int>{3}, sim.deliverParts("+12345", "\xD0\x96", {"--time", time}));
    EXPECT_EQ("0 07915155000001F00405912143F5000830407151322580020416", slotFile(sim, 3));
    ASSERT_EQ(std::vector<int>{4}, sim.deliverParts("+12345", "A", {"--time", time, "--ucs2"}));
    EXPECT_EQ("0 07915155000001F00405912143F5000830407151322580020041", slotFile(sim, 4));
    // --gsm7 with a character that needs UCS-2 stores nothing, so no slot is returned.
    EXPECT_TRUE(sim.deliverParts("+12345", "\xD0\x96", {"--gsm7"}).empty());
}

TEST(ModemSimCommandsTest, RefusesBadArguments) {
    SimProcess sim;
    const std::vector<std::vector<std::string>> bad = {
        {},
        {"run"},
        {"explode", sim.dir()},
        {"run", sim.dir(), "--loud"},
        {"run", sim.dir(), "--latency"},
        {"run", sim.dir(), "--slots", "0"},
        {"deliver", sim.dir(), "+1"},
        {"report", sim.dir(), "+1", "300", "0"},
        {"pdu", sim.dir(), "AB CD"},
        {"pdu", sim.dir(), "AB", "11"},
        {"mode", sim.dir(), "latency=x"},
        {"mode", sim.dir(), "empty=never"},
        {"run", sim.dir(), "--empty=never"},
        {"late", sim.dir(), "AT"},
        {"late", sim.dir(), "AT", "soon"},
        {"late", sim.dir(), "AT", "600001"},
        {"late", sim.dir(), "", "10"},
        {"late", sim.dir(), "AT\r", "10"},
        {"urc", sim.dir()},
        {"urc", sim.dir(), "RING", "RING"},
        {"urc", sim.dir(), ""},
        {"urc", sim.dir(), "RI\tNG"},
        {"urc", sim.dir(), "RING", "--at", "later"},
        {"urc", sim.dir(), "RING", "--at", "before="},
        {"urc", sim.dir(), "RING", "--times", "0"},
        {"urc", sim.dir(), "RING", "--at", "after=AT", "--times", "-1"},
        {"deliver", sim.dir(), "+1", "hi", "--parts", "0"},
        {"deliver", sim.dir(), "+1", "hi", "--ref", "256"},
        {"deliver", sim.dir(), "+1", "--text-file"},
        {"deliver", sim.dir(), "+1", "hi", "--loud"},
        {"mode", sim.dir(), "send-error=512"},
        {"mode", sim.dir(), "refuse-send=x"},
        {"run", sim.dir(), "--refuse-send"},
        {"run", sim.dir(), "--send-error=x"},
    };
    // Every case must be refused with status 2, and the joined arguments name the failing case.
    for (const auto& args : bad) {
        std::string joined;
        for (const std::string& arg : args) joined += arg + " ";
        EXPECT_EQ(2, SimProcess::runTool(args, nullptr)) << joined;
    }
    // A malformed number, a part the text does not have, or a missing text file gives status 1.
    EXPECT_EQ(1, SimProcess::runTool({"deliver", sim.dir(), "+1x", "hi"}, nullptr));
    EXPECT_EQ(1, SimProcess::runTool({"deliver", sim.dir(), "+1", "hi", "--parts", "1,2"}, nullptr))
        << "a text of one part has no part 2";
    EXPECT_EQ(1, SimProcess::runTool({"deliver", sim.dir(), "+1", "--text-file", sim.dir() + "/no"},
                                     nullptr));
    // None of the refused calls left a slot, a late entry or a URC behind.
    EXPECT_FALSE(pathExists(sim.dir() + "/sim/1")) << "nothing refused was stored";
    EXPECT_FALSE(pathExists(sim.dir() + "/late")) << "nothing refused was written";
    EXPECT_FALSE(pathExists(sim.dir() + "/urc")) << "nothing refused was written";
}

TEST(ModemSimCommandsTest, LateAndUrcWriteOneEntryALine) {
    SimProcess sim;
    EXPECT_TRUE(sim.late("AT+CMGR=1", 300));
    EXPECT_TRUE(sim.late("PDU", 0));
    EXPECT_TRUE(sim.urc("+CMTI: \"SM\",3"));
    EXPECT_TRUE(sim.urc("RING", "inside=AT+CMGR=1", 0));
    // DIR/late holds "<ms>\t<command>" lines. DIR/urc holds "<position>\t<number>\t<text>" lines,
    // with "now" and 1 when nothing is given.
    EXPECT_EQ("300\tAT+CMGR=1\n0\tPDU\n", readFileText(sim.dir() + "/late"));
    EXPECT_EQ("now\t1\t+CMTI: \"SM\",3\ninside=AT+CMGR=1\t0\tRING\n",
              readFileText(sim.dir() + "/urc"));
    EXPECT_EQ(0, SimProcess::runTool({"late", sim.dir(), "--clear"}, nullptr));
    EXPECT_TRUE(sim.clearUrcs());
    // Clearing empties the files; it does not remove them.
    EXPECT_EQ("", readFileText(sim.dir() + "/late"));
    EXPECT_EQ("", readFileText(sim.dir() + "/urc"));
}

TEST(ModemSimCommandsTest, SlotCountComesFromTheRunningModem) {
    SimProcess sim;
    ASSERT_TRUE(sim.start({"--slots", "2"}));
    EXPECT_EQ(1, sim.deliver("+1", "a"));
    EXPECT_EQ(2, sim.report("+1", 1, 0, true));
    // The running modem has only two slots, and the client uses that count, so the third deliver
    // finds none free.
    EXPECT_EQ(-1, sim.deliver("+1", "c"));
    Line line(sim.device());
    // Slot 3 is beyond the two slots, so it answers +CMS ERROR: 321.
    EXPECT_EQ("AT+CMGR=3\r\r\n+CMS ERROR: 321\r\n", line.exchange("AT+CMGR=3\r", "321\r\n"));
}

}  // namespace
