// The set-up dialogue on a scripted modem: the SIM's states (busy, PIN, PUK),
// busy refusals sent again, refusals in a row, restart lines, a hung-up line
// and another modem behind the same device.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "phone/gsm_modem.h"
#include "phone/testing/pty_peer.h"
#include "phone/testing/test_timings.h"
#include "util/testing/recording_log.h"

namespace {

// Each answer is framed as a modem sends it: every line sits between CR LF pairs, and a final
// result line such as OK or an error ends it.
const char kOk[] = "\r\nOK\r\n";
const char kReady[] = "\r\n+CPIN: READY\r\n\r\nOK\r\n";
const char kNotReady[] = "\r\n+CPIN: NOT READY\r\n\r\nOK\r\n";
const char kSimPin[] = "\r\n+CPIN: SIM PIN\r\n\r\nOK\r\n";
const char kSimPuk[] = "\r\n+CPIN: SIM PUK\r\n\r\nOK\r\n";
// On kCmeBusy the set-up asks for the SIM again, and on kCmsBusy it sends the refused command
// again, as the tests below expect.
const char kCmeBusy[] = "\r\n+CME ERROR: 14\r\n";
const char kCmsBusy[] = "\r\n+CMS ERROR: 314\r\n";
// kWrongPin is the scripted refusal of the PIN entry itself. kError, a bare ERROR, stands for a
// modem that does not take AT+CPIN?; after it the set-up goes on with an empty SIM state.
const char kWrongPin[] = "\r\n+CME ERROR: 16\r\n";
const char kError[] = "\r\nERROR\r\n";
// Compared between set-ups of the same device: a different number on a later set-up is logged as
// another modem.
const char kImei[] = "\r\n490154203237518\r\n\r\nOK\r\n";

using Script = std::map<std::string, std::vector<std::string>>;

// A modem that answers each command with its own answers in turn, the last
// one again and again; commands the script does not name get OK, Escape
// nothing. It records the command lines it got.
class ScriptedModem {
  public:
    // The script and the command record share one mutex because the answer callback changes them
    // while the test reads them through count(), commands() and rescript(). The callback reaches
    // them through its own copy of the shared pointer.
    explicit ScriptedModem(Script script) : state(std::make_shared<State>()) {
        state->script = std::move(script);
        std::shared_ptr<State> shared = state;
        peer.answerWith([shared](const std::string& line) {
            std::lock_guard<std::mutex> hold(shared->mutex);
            // Only a line ending in CR counts as a command; anything else is neither recorded nor
            // answered.
            if (line.back() != '\r') return std::vector<PtyPeer::Piece>{};
            const std::string command = line.substr(0, line.size() - 1);
            shared->commands.push_back(command);
            auto found = shared->script.find(command);
            if (found == shared->script.end()) return std::vector<PtyPeer::Piece>{{0, kOk}};
            std::vector<std::string>& answers = found->second;
            // The front answer is given and then removed, unless it is the last, which stays. So
            // {kCmeBusy, kReady} answers busy once and READY ever after, and {kCmeBusy} answers
            // busy forever.
            std::string answer = answers.front();
            if (answers.size() > 1) answers.erase(answers.begin());
            return std::vector<PtyPeer::Piece>{{0, answer}};
        });
        modem.timings = testTimings(500);
        modem.setLog(&log);
    }
    // Replaces the whole answer list of one command, so its next sending starts from the new first
    // answer.
    void rescript(const std::string& command, std::vector<std::string> answers) {
        std::lock_guard<std::mutex> hold(state->mutex);
        state->script[command] = std::move(answers);
    }
    int connect() {
        // The three texts after the speed are the initialisation texts. AT+X comes after
        // AT+CPMS="ME" and is counted as the sign that the set-up got as far as sending them.
        return modem.connect(peer.device().c_str(), 19200, "AT+CPMS=\"ME\"", "", "AT+X");
    }
    int reconnect() {
        return modem.reconnect(peer.device().c_str(), 19200, "AT+CPMS=\"ME\"", "", "AT+X");
    }
    // Counts exact matches of the recorded line without its CR, so AT+CPIN? and the PIN entry are
    // counted apart.
    int count(const std::string& command) {
        std::lock_guard<std::mutex> hold(state->mutex);
        int n = 0;
        for (const std::string& sent : state->commands) n += sent == command ? 1 : 0;
        return n;
    }
    std::vector<std::string> commands() {
        std::lock_guard<std::mutex> hold(state->mutex);
        return state->commands;
    }
    bool logged(const std::string& text) const {
        // The text plus a newline must occur in the log, so it has to end an event line; an event
        // that only begins with it does not match.
        return log.eventText().find(text + "\n") != std::string::npos;
    }

    // Members are destroyed in reverse order, so the modem goes before the log it writes to and
    // the peer it talks to.
    PtyPeer peer;
    RecordingLog log;
    GsmModem modem;

  private:
    struct State {
        std::mutex mutex;
        Script script;
        std::vector<std::string> commands;
    };
    std::shared_ptr<State> state;
};

TEST(ModemSetUpTest, WaitsForTheSimEntersThePinOnlyWhenAskedAndSendsNothingToALockedSim) {
    const struct {
        const char* name;
        std::string pin;
        Script script;
        int result;
        const char* simState;
        int pinEntries;  // AT+CPIN="1234" sent
        bool initSent;   // the initialisation texts went out
        const char* logged;
    } cases[] = {
        {"ReadyAtOnce", "", {{"AT+CPIN?", {kReady}}}, 1, "READY", 0, true, ""},
        {"BusyThenReady", "", {{"AT+CPIN?", {kCmeBusy, kCmeBusy, kReady}}}, 1, "READY", 0, true,
         "The SIM is not ready yet (+CME ERROR: 14): asking again"},
        {"NotReadyThenReady", "", {{"AT+CPIN?", {kNotReady, kReady}}}, 1, "READY", 0, true,
         "The SIM is not ready yet (NOT READY): asking again"},
        {"StaysBusy", "", {{"AT+CPIN?", {kCmeBusy}}}, 0, "NOT READY", 0, false,
         "The SIM is still not ready: the set-up is tried again later"},
        {"PinAskedAndTaken", "1234", {{"AT+CPIN?", {kSimPin, kReady}}}, 1, "READY", 1, true,
         "The PIN was entered"},
        {"PinAskedNoneSet", "", {{"AT+CPIN?", {kSimPin}}}, 0, "SIM PIN", 0, false,
         "The SIM asks for its PIN (SIM PIN) and no pin is set: the SIM is checked again later"},
        {"PinRefused", "1234", {{"AT+CPIN?", {kSimPin}}, {"AT+CPIN=\"1234\"", {kWrongPin}}}, 0,
         "SIM PIN", 1, false,
         "The SIM refused the PIN (+CME ERROR: 16): it is not entered again until the daemon is "
         "restarted"},
        {"PukNeverGetsThePin", "1234", {{"AT+CPIN?", {kSimPuk}}}, 0, "SIM PUK", 0, false,
         "The SIM is locked (SIM PUK): nothing is entered; unlock it by hand. The SIM is checked "
         "again later"},
        {"NoSimCommand", "1234", {{"AT+CPIN?", {kError}}}, 1, "", 0, true, ""},
    };
    // Each case gets a fresh modem, so no script state or count carries over. In BusyThenReady,
    // AT+CPIN? answers busy, busy, then READY: the SIM is asked three times, the retry is logged,
    // and connect() returns 1 with the state READY.
    for (const auto& c : cases) {
        ScriptedModem phone(c.script);
        ASSERT_TRUE(phone.peer.isOpen());
        phone.modem.setPin(c.pin);
        EXPECT_EQ(c.result, phone.connect()) << c.name;
        EXPECT_EQ(c.simState, phone.modem.simState()) << c.name;
        // Only the entry of 1234 is counted. PinRefused sends it once; a PUK-locked SIM and a SIM
        // with no PIN set never get it.
        EXPECT_EQ(c.pinEntries, phone.count("AT+CPIN=\"1234\"")) << c.name;
        EXPECT_EQ(c.initSent, phone.count("AT+X") == 1) << c.name;
        // Every case expects PDU mode set exactly once, even the ones where the set-up gives up on
        // the SIM.
        EXPECT_EQ(1, phone.count("AT+CMGF=0")) << c.name << ": PDU mode is set whatever the SIM";
        if (*c.logged != '\0') {
            EXPECT_TRUE(phone.logged(c.logged)) << c.name << phone.log.eventText();
        }
        // The health report's setUp flag agrees with connect() having returned 1.
        EXPECT_EQ(c.result == 1, phone.modem.takeHealth().setUp) << c.name;
    }
}

// One connect() and two reconnect()s on the same modem object query the SIM in all three set-ups.
// The refused PIN is remembered and entered only in the first.
TEST(ModemSetUpTest, RefusedPinIsNeverEnteredAgainByTheSameModem) {
    ScriptedModem phone({{"AT+CPIN?", {kSimPin}}, {"AT+CPIN=\"1234\"", {kWrongPin}}});
    phone.modem.setPin("1234");
    EXPECT_EQ(0, phone.connect());
    EXPECT_EQ(0, phone.reconnect());
    EXPECT_EQ(0, phone.reconnect());
    EXPECT_EQ(1, phone.count("AT+CPIN=\"1234\"")) << "a wrong PIN burns a try each time";
    EXPECT_EQ(3, phone.count("AT+CPIN?")) << "the SIM is still checked";
}

TEST(ModemSetUpTest, CommandsRefusedWhileTheSimIsBusyAreSentAgainOthersAreLogged) {
    const struct {
        const char* name;
        Script script;
        int result;
        int cpmsSent;
        const char* logged;
    } cases[] = {
        {"BusyThenTaken", {{"AT+CPMS=\"ME\"", {kCmsBusy, kCmsBusy, kOk}}}, 1, 3,
         "The modem refused AT+CPMS=\"ME\" while the SIM is busy (+CMS ERROR: 314): sending it "
         "again"},
        {"BusyThroughout", {{"AT+CPMS=\"ME\"", {kCmsBusy}}}, 0, -1,
         "The modem still refused AT+CPMS=\"ME\" (+CMS ERROR: 314): the set-up is tried again "
         "later"},
        {"RefusedForGood", {{"AT+CPMS=\"ME\"", {"\r\n+CMS ERROR: 302\r\n"}}}, 1, 1,
         "The modem refused AT+CPMS=\"ME\" (+CMS ERROR: 302)"},
        {"PduModeBusyThenTaken", {{"AT+CMGF=0", {kCmsBusy, kOk}}}, 1, 1,
         "The modem refused AT+CMGF=0 while the SIM is busy (+CMS ERROR: 314): sending it again"},
    };
    // In BusyThenTaken, AT+CPMS="ME" is refused as busy twice and taken the third time, so it is
    // sent 3 times and the result is 1. In RefusedForGood, another refusal is logged but not
    // resent, and the set-up still counts as done.
    for (const auto& c : cases) {
        ScriptedModem phone(c.script);
        EXPECT_EQ(c.result, phone.connect()) << c.name;
        // BusyThroughout has -1, so its number of resends is left open; only that it went out at
        // least once is checked.
        if (c.cpmsSent >= 0) {
            EXPECT_EQ(c.cpmsSent, phone.count("AT+CPMS=\"ME\"")) << c.name;
        }
        EXPECT_GE(phone.count("AT+CPMS=\"ME\""), 1) << c.name;
        // Even when AT+CPMS="ME" stays refused and connect() returns 0, the later AT+X still goes
        // out once.
        EXPECT_EQ(1, phone.count("AT+X")) << c.name << ": the next text goes out all the same";
        EXPECT_TRUE(phone.logged(c.logged)) << c.name << phone.log.eventText();
    }
}

// The stop check of the next test: true once the watched modem got
// stopCommand stopAfter times (0: at once).
ScriptedModem* stopWatched = nullptr;
// These are globals because the stop check is a bare function pointer, with no context to carry
// the phone, the command and the count.
const char* stopCommand = "";
int stopAfter = 0;
// With stopAfter 0, any command, even the empty one, satisfies the check at once, since a count is
// never below 0.
bool enoughOfTheCommand() { return stopWatched->count(stopCommand) >= stopAfter; }
bool neverStop() { return false; }

// A set-up given a stop check ends at its next wait once the check says
// stop, whatever it waits for (a busy SIM, a busy command, an answer), and
// says so; a check that never says stop changes nothing.
TEST(ModemSetUpTest, AStopCheckEndsTheSetUpAtItsNextWait) {
    // In SimBusy the check turns true after two busy AT+CPIN? answers: the result is stopped, with
    // no AT+CMGF=0 sent. StopBeforeTheFirstAnswer stops before either goes out. NeverStops runs as
    // if no check were set: busy, then READY, 2 queries, result 1. NoCheck gives up by itself with
    // 0.
    const struct {
        const char* name;
        Script script;
        bool (*check)();
        const char* stopCommand;
        int stopAfter;
        int result;
        int cpinSent;
        int cmgfSent;
    } cases[] = {
        {"SimBusy", {{"AT+CPIN?", {kCmeBusy}}}, enoughOfTheCommand, "AT+CPIN?", 2,
         GsmModem::kSetUpStopped, 2, 0},
        {"PduModeBusy", {{"AT+CMGF=0", {kCmsBusy}}}, enoughOfTheCommand, "AT+CMGF=0", 1,
         GsmModem::kSetUpStopped, 1, 1},
        {"StopBeforeTheFirstAnswer", {}, enoughOfTheCommand, "", 0, GsmModem::kSetUpStopped, 0, 0},
        {"NeverStops", {{"AT+CPIN?", {kCmeBusy, kReady}}}, neverStop, "", 0, 1, 2, 1},
        {"NoCheck", {{"AT+CPIN?", {kCmeBusy}}}, nullptr, "", 0, 0, -1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedModem phone(c.script);
        // Long enough that a set-up not cut short would take seconds.
        phone.modem.timings.setUpRetryMs = 400;
        // With a check the wait is 5000 ms, so a set-up that was not cut short would overrun the
        // 2000 ms bound checked below. NoCheck must give up on its own, so it gets a short wait.
        phone.modem.timings.setUpWaitMs = c.check == nullptr ? 200 : 5000;
        // Set so the check reads this case's phone, and cleared before that phone is destroyed at
        // the end of the iteration.
        stopWatched = &phone;
        stopCommand = c.stopCommand;
        stopAfter = c.stopAfter;
        phone.modem.setSetUpStop(c.check);
        const auto began = std::chrono::steady_clock::now();
        EXPECT_EQ(c.result, phone.connect());
        const auto tookMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                                std::chrono::steady_clock::now() - began)
                                .count();
        if (c.cpinSent >= 0) {
            EXPECT_EQ(c.cpinSent, phone.count("AT+CPIN?"));
        }
        EXPECT_EQ(c.cmgfSent, phone.count("AT+CMGF=0"));
        // A stopped set-up must end within 2000 ms and send none of the initialisation texts.
        if (c.result == GsmModem::kSetUpStopped) {
            EXPECT_LT(tookMs, 2000) << "not cut short";
            EXPECT_EQ(0, phone.count("AT+X")) << "nothing more is sent";
        }
        stopWatched = nullptr;
    }
}

// Refusals count only for commands the modem took before on this line, so
// that a modem answering empty slots with an error never looks broken.
// A phone of phase 2+ (AT+CSMS? service 1) waits for the acknowledgement of
// the message it handed over last, and of that one only.
TEST(DirectDeliveryAckTest, OnlyTheLastHandOverIsAcknowledgedAndOnlyOnce) {
    // An SMS-DELIVER from a real network (row ofono-simple-deliver of
    // sms/testdata/real-pdus.tsv), 30 octets without its service centre.
    const std::string handOver =
        "\r\n+CMT: ,30\r\n07911326040000F0040B911346610089F60000208062917314480CC8F71D14969741F977FD07"
        "\r\n";
    // Service 1 in the AT+CSMS? answer is what turns acknowledging on; with any other answer,
    // acknowledgeDelivery() sends nothing.
    ScriptedModem phone(Script{{"AT+CSMS?", {"\r\n+CSMS: 1,1,1,1\r\n\r\nOK\r\n"}}});
    ASSERT_EQ(1, phone.connect());
    // The phone hands `count` over, one after the other.
    const auto handedOver = [&](size_t count) {
        // Writes count copies of the indication back to back, then waits up to 50 rounds,
        // collecting deliveries until count are in.
        std::string bytes;
        for (size_t i = 0; i < count; ++i) bytes += handOver;
        phone.peer.say(bytes);
        std::vector<DirectDelivery> got;
        for (int wait = 0; wait < 50 && got.size() < count; ++wait) {
            phone.modem.awaitAnnouncement(100, -1);
            for (DirectDelivery& d : phone.modem.takeDirectDeliveries()) got.push_back(d);
        }
        return got;
    };
    // One, acknowledged once: a second acknowledgement of it is not sent.
    std::vector<DirectDelivery> first = handedOver(1);
    ASSERT_EQ(first.size(), 1u);
    phone.modem.acknowledgeDelivery(first[0]);
    // The second call finds this sequence already acknowledged and sends nothing.
    phone.modem.acknowledgeDelivery(first[0]);
    EXPECT_EQ(phone.count("AT+CNMA"), 1);
    // The phone gave up waiting for one and handed over the next: only the
    // next is acknowledged, whatever the order.
    std::vector<DirectDelivery> two = handedOver(2);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_LT(two[0].sequence, two[1].sequence);
    // two[0] is no longer the delivery handed over last, so it is skipped. two[1] is the last and
    // lies above the one acknowledged before, so AT+CNMA goes out a second time.
    phone.modem.acknowledgeDelivery(two[0]);
    EXPECT_EQ(phone.count("AT+CNMA"), 1) << "the earlier of the two is not acknowledged";
    phone.modem.acknowledgeDelivery(two[1]);
    EXPECT_EQ(phone.count("AT+CNMA"), 2);
}

TEST(ModemHealthTest, CountsRefusalsInARowOfCommandsTakenBefore) {
    ScriptedModem phone({{"AT+CMGR=1", {kOk, kError, kError, kError, kOk}},
                         {"AT+CMGR=2", {kError}}});
    ASSERT_EQ(1, phone.connect());
    // AT+CMGR=2 was never taken on this line, so its refusal leaves the row at 0.
    phone.modem.sendCommand("AT+CMGR=2");
    EXPECT_EQ(0, phone.modem.takeHealth().errorsInARow) << "never taken";
    // This AT+CMGR=1 gets OK, which marks the command as taken; its next three ERROR answers count
    // 1, 2 and 3.
    phone.modem.sendCommand("AT+CMGR=1");
    for (long expected : {1, 2, 3}) {
        phone.modem.sendCommand("AT+CMGR=1");
        EXPECT_EQ(expected, phone.modem.takeHealth().errorsInARow);
    }
    // takeHealth() does not reset the row: the 3 read in the loop is still 3 after this refusal of
    // a never-taken command.
    phone.modem.sendCommand("AT+CMGR=2");
    EXPECT_EQ(3, phone.modem.takeHealth().errorsInARow) << "a command never taken changes nothing";
    // The script's last answer, OK, repeats here and ends the row.
    phone.modem.sendCommand("AT+CMGR=1");
    EXPECT_EQ(0, phone.modem.takeHealth().errorsInARow) << "an OK ends the row";
}

TEST(ModemHealthTest, PowerOnLinesUnaskedTellARestartThoseOfTheSetUpDoNot) {
    ScriptedModem phone(Script{{"AT+CPIN?", {kReady}}});
    ASSERT_EQ(1, phone.connect());
    EXPECT_EQ("", phone.modem.takeHealth().restartLine) << "the set-up's own +CPIN: READY";
    for (const char* line : {"RDY", "+CPIN: SIM PIN", "SMS Ready", "^SYSSTART", "+CFUN: 1"}) {
        // Each line is put on the wire unasked, and a command follows so the modem reads it. The
        // line is reported by the first take and gone at the second.
        phone.peer.say(std::string("\r\n") + line + "\r\n");
        phone.modem.sendCommand("AT");
        EXPECT_EQ(line, phone.modem.takeHealth().restartLine);
        EXPECT_EQ("", phone.modem.takeHealth().restartLine) << line << ": taken once";
    }
    // +CFUN: 0 is not one of the lines that tell of a restart.
    phone.peer.say("\r\n+CFUN: 0\r\n");
    phone.modem.sendCommand("AT");
    EXPECT_EQ("", phone.modem.takeHealth().restartLine);
}

TEST(ModemHealthTest, HungUpLineIsClosedAtOnce) {
    ScriptedModem phone(Script{});
    ASSERT_EQ(1, phone.connect());
    phone.peer.hangUp();
    phone.modem.sendCommand("AT");
    EXPECT_FALSE(phone.modem.takeHealth().open);
    EXPECT_TRUE(phone.logged("The device hung up: the line is closed until it is back"))
        << phone.log.eventText();
    // The whole log is this one line: the hang-up is reported once, and nothing else was logged.
    EXPECT_EQ("The device hung up: the line is closed until it is back\n", phone.log.eventText())
        << "said once";
}

TEST(ModemHealthTest, ReconnectToAMissingDeviceFailsWithoutEndingTheProcess) {
    GsmModem modem;
    modem.timings = testTimings(100);
    // A bare GsmModem with no peer: the missing device makes reconnect() return -2 and leaves the
    // line closed.
    EXPECT_EQ(-2, modem.reconnect("/nonexistent/ttyUSB9", 19200, "AT", "AT", "AT"));
    EXPECT_FALSE(modem.isOpen());
}

TEST(ModemHealthTest, AnotherModemBehindTheSameDeviceIsLogged) {
    ScriptedModem phone(Script{{"AT+CGSN", {kImei}}});
    ASSERT_EQ(1, phone.connect());
    ASSERT_EQ(1, phone.reconnect());
    EXPECT_EQ("", phone.log.eventText()) << "the same modem";
    // The next set-up reads a different IMEI. The logged line names the device, the new IMEI and
    // then the old one.
    phone.rescript("AT+CGSN", {"\r\n356938035643809\r\n\r\nOK\r\n"});
    ASSERT_EQ(1, phone.reconnect());
    EXPECT_TRUE(phone.logged("The modem on " + phone.peer.device() +
                             " is another one: IMEI 356938035643809, before 490154203237518"))
        << phone.log.eventText();
}

}  // namespace
