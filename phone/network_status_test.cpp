// GsmModem's network check over a real pseudo-terminal against a scripted
// modem: which commands one check sends, what it makes of the answers, and
// that a command the modem refuses is not sent again until the line is
// opened anew.
#include "phone/network_status.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "phone/gsm_modem.h"
#include "phone/testing/pty_peer.h"
#include "phone/testing/test_timings.h"

namespace {

using Piece = PtyPeer::Piece;

// Final results as the modem ends a reply, with line ends on both sides.
const char kOk[] = "\r\nOK\r\n";
const char kError[] = "\r\nERROR\r\n";

// A modem answering each command from `answers` ("" no answer), others OK.
struct Modem {
    // Keys are commands without the carriage return that ends each one on the line.
    explicit Modem(std::map<std::string, std::string> answers)
        : script(std::make_shared<Script>()) {
        script->answers = std::move(answers);
        modem.timings = testTimings(300);
        // The callback keeps its own share of the script and locks it, because answer() may change
        // the answers between checks.
        peer.answerWith([script = script](const std::string& line) {
            std::lock_guard<std::mutex> hold(script->lock);
            // Drops the last character, the carriage return that ends every command sent.
            auto found = script->answers.find(line.substr(0, line.size() - 1));
            // Unlisted commands get a bare OK. An empty answer sends nothing, so that command goes
            // unanswered.
            if (found == script->answers.end()) return std::vector<Piece>{{0, kOk}};
            if (found->second.empty()) return std::vector<Piece>{};
            return std::vector<Piece>{{0, found->second}};
        });
        modem.openPort(peer.device().c_str(), 19200);
    }
    void answer(const std::string& command, const std::string& text) {
        std::lock_guard<std::mutex> hold(script->lock);
        script->answers[command] = text;
    }
    // The commands the modem received since the last call.
    std::string sent() {
        std::string all = peer.received();
        // Only what came after the last call: seen remembers how far the log was read, so calling
        // sent() and dropping the result skips the earlier commands.
        std::string fresh = all.substr(seen);
        seen = all.size();
        return fresh;
    }

    struct Script {
        std::mutex lock;
        std::map<std::string, std::string> answers;
    };
    std::shared_ptr<Script> script;
    PtyPeer peer;
    GsmModem modem;
    size_t seen = 0;
};

TEST(NetworkCheckTest, GsmModemRegisteredAtHome) {
    Modem m({{"AT+CREG?", "\r\n+CREG: 0,1\r\n\r\nOK\r\n"},
             {"AT+CEREG?", kError},
             {"AT+CSQ", "\r\n+CSQ: 20,99\r\n\r\nOK\r\n"},
             {"AT+COPS?", "\r\n+COPS: 0,0,\"Simulated\",0\r\n\r\nOK\r\n"}});
    ASSERT_TRUE(m.peer.isOpen());
    NetworkStatus status = m.modem.checkNetwork();
    EXPECT_EQ(status.registration, Registration::kHome);
    // +CSQ 20 gives -113 + 2 * 20 = -73 dBm.
    EXPECT_EQ(status.signalDbm, -73);
    EXPECT_EQ(status.operatorName, "Simulated");
    EXPECT_FALSE(status.knownUnregistered());
    // Home already: AT+CEREG? is not needed.
    EXPECT_EQ(m.sent(), "AT+COPS=3,0\rAT+CREG?\rAT+CSQ\rAT+COPS?\r");

    // Later checks: the registration and the signal; the operator is known.
    EXPECT_EQ(m.modem.checkNetwork(), status);
    // AT+COPS=3,0 is sent once per line. AT+COPS? is not due, because the registration is
    // unchanged and the name is known.
    EXPECT_EQ(m.sent(), "AT+CREG?\rAT+CSQ\r");
}

TEST(NetworkCheckTest, NotRegisteredOnEitherAndTheBetterOfTwo) {
    // Each case gives CREG and CEREG answers. Neither query says home first, so both are asked;
    // ERROR on one leaves the other's state, and e.g. searching with roaming gives roaming.
    const struct {
        const char* creg;
        const char* cereg;
        Registration expected;
    } cases[] = {
        {"\r\n+CREG: 0,2\r\n\r\nOK\r\n", "\r\n+CEREG: 0,3\r\n\r\nOK\r\n", Registration::kSearching},
        {"\r\n+CREG: 0,0\r\n\r\nOK\r\n", "\r\n+CEREG: 0,4\r\n\r\nOK\r\n",
         Registration::kNotRegistered},
        {"\r\n+CREG: 0,2\r\n\r\nOK\r\n", "\r\n+CEREG: 0,5\r\n\r\nOK\r\n", Registration::kRoaming},
        {"\r\n+CREG: 0,3\r\n\r\nOK\r\n", kError, Registration::kDenied},
        {kError, "\r\n+CEREG: 0,1\r\n\r\nOK\r\n", Registration::kHome},
    };
    for (const auto& c : cases) {
        Modem m({{"AT+CREG?", c.creg},
                 {"AT+CEREG?", c.cereg},
                 {"AT+CSQ", "\r\n+CSQ: 99,99\r\n\r\nOK\r\n"},
                 {"AT+COPS?", "\r\n+COPS: 0\r\n\r\nOK\r\n"}});
        ASSERT_TRUE(m.peer.isOpen());
        NetworkStatus status = m.modem.checkNetwork();
        EXPECT_EQ(status.registration, c.expected) << c.creg << c.cereg;
        EXPECT_EQ(status.knownUnregistered(), !isRegistered(c.expected));
        // +CSQ 99 is the not-known value, so no signal is given; "+COPS: 0" names no operator.
        EXPECT_EQ(status.signalDbm, std::nullopt);
        EXPECT_EQ(status.operatorName, "");
        EXPECT_EQ(m.sent(), "AT+COPS=3,0\rAT+CREG?\rAT+CEREG?\rAT+CSQ\rAT+COPS?\r");
    }
}

TEST(NetworkCheckTest, TheQueryThatSaidRegisteredIsAskedFirst) {
    Modem m({{"AT+CREG?", "\r\n+CREG: 0,2\r\n\r\nOK\r\n"},
             {"AT+CEREG?", "\r\n+CEREG: 0,1\r\n\r\nOK\r\n"},
             {"AT+CSQ", "\r\n+CSQ: 31,0\r\n\r\nOK\r\n"},
             {"AT+COPS?", "\r\n+COPS: 0,0,\"LTE Net\",7\r\n\r\nOK\r\n"}});
    ASSERT_TRUE(m.peer.isOpen());
    // AT+CREG? says searching, so AT+CEREG? is asked and says home; from now on it is asked first.
    EXPECT_EQ(m.modem.checkNetwork().registration, Registration::kHome);
    EXPECT_EQ(m.sent(), "AT+COPS=3,0\rAT+CREG?\rAT+CEREG?\rAT+CSQ\rAT+COPS?\r");
    NetworkStatus status = m.modem.checkNetwork();
    EXPECT_EQ(status.registration, Registration::kHome);
    // +CSQ 31 gives -113 + 2 * 31 = -51 dBm.
    EXPECT_EQ(status.signalDbm, -51);
    EXPECT_EQ(status.operatorName, "LTE Net");
    // AT+CEREG? comes first and says home, so AT+CREG? is skipped. AT+COPS? is not due, since
    // nothing changed.
    EXPECT_EQ(m.sent(), "AT+CEREG?\rAT+CSQ\r");
}

TEST(NetworkCheckTest, RefusedCommandsAreNotSentAgainUntilTheLineIsOpenedAnew) {
    const char* refusals[] = {kError, "\r\nCOMMAND NOT SUPPORT\r\n", "\r\n+CME ERROR: 4\r\n",
                              "\r\n+CME ERROR: operation not supported\r\n"};
    // Each of the forms lastAnswer treats as a refusal.
    for (const char* refusal : refusals) {
        Modem m({{"AT+COPS=3,0", refusal},
                 {"AT+CREG?", refusal},
                 {"AT+CEREG?", refusal},
                 {"AT+CSQ", refusal},
                 {"AT+COPS?", refusal}});
        ASSERT_TRUE(m.peer.isOpen());
        // Even the refused AT+COPS=3,0 counts as answered, so it too is not sent again.
        EXPECT_EQ(m.modem.checkNetwork(), NetworkStatus{}) << refusal;
        EXPECT_EQ(m.sent(), "AT+COPS=3,0\rAT+CREG?\rAT+CEREG?\rAT+CSQ\rAT+COPS?\r");
        EXPECT_EQ(m.modem.checkNetwork(), NetworkStatus{});
        // Every query was refused, so a second check sends nothing at all.
        EXPECT_EQ(m.sent(), "");
        m.modem.closePort();
        // The expectation below holds only if openPort starts from fresh NetworkQueries.
        m.modem.openPort(m.peer.device().c_str(), 19200);
        m.modem.checkNetwork();
        EXPECT_EQ(m.sent(), "AT+COPS=3,0\rAT+CREG?\rAT+CEREG?\rAT+CSQ\rAT+COPS?\r");
    }
}

TEST(NetworkCheckTest, PassingErrorsAreAskedAgain) {
    const char* busy = "\r\n+CME ERROR: 14\r\n";  // SIM busy
    // "+CME ERROR: 14" is not on the refusal list, so each query is kOther; AT+COPS=3,0 gets the
    // default OK.
    Modem m({{"AT+CREG?", busy}, {"AT+CEREG?", busy}, {"AT+CSQ", busy}, {"AT+COPS?", busy}});
    ASSERT_TRUE(m.peer.isOpen());
    EXPECT_EQ(m.modem.checkNetwork(), NetworkStatus{});
    m.sent();
    m.modem.checkNetwork();
    // All but AT+COPS? are sent again. AT+COPS? is not due: the registration was unknown both
    // times, so it is unchanged and not registered.
    EXPECT_EQ(m.sent(), "AT+CREG?\rAT+CEREG?\rAT+CSQ\r");
}

TEST(NetworkCheckTest, AnUnansweredCommandEndsTheCheck) {
    // When AT+CSQ is the silent one, the registration is already known: CREG 2 and CEREG 4 give
    // searching.
    const struct {
        const char* silentOn;
        const char* firstCheck;
        const char* secondCheck;
        NetworkStatus found;
    } cases[] = {
        {"AT+COPS=3,0", "AT+COPS=3,0\r", "AT+COPS=3,0\r", NetworkStatus{}},
        {"AT+CREG?", "AT+COPS=3,0\rAT+CREG?\r", "AT+CREG?\r", NetworkStatus{}},
        {"AT+CEREG?", "AT+COPS=3,0\rAT+CREG?\rAT+CEREG?\r", "AT+CREG?\rAT+CEREG?\r",
         NetworkStatus{}},
        {"AT+CSQ", "AT+COPS=3,0\rAT+CREG?\rAT+CEREG?\rAT+CSQ\r", "AT+CREG?\rAT+CEREG?\rAT+CSQ\r",
         NetworkStatus{Registration::kSearching, std::nullopt, ""}},
    };
    // A check stops at the silent command. The next check sends AT+COPS=3,0 again only when that
    // was the silent one, and it stops at the same command.
    for (const auto& c : cases) {
        std::map<std::string, std::string> answers = {
            {"AT+CREG?", "\r\n+CREG: 0,2\r\n\r\nOK\r\n"},
            {"AT+CEREG?", "\r\n+CEREG: 0,4\r\n\r\nOK\r\n"},
            {"AT+CSQ", "\r\n+CSQ: 5,99\r\n\r\nOK\r\n"},
            {"AT+COPS?", "\r\n+COPS: 0\r\n\r\nOK\r\n"}};
        answers[c.silentOn] = "";
        Modem m(answers);
        ASSERT_TRUE(m.peer.isOpen());
        EXPECT_EQ(m.modem.checkNetwork(), c.found) << c.silentOn;
        EXPECT_EQ(m.sent(), c.firstCheck);
        m.modem.checkNetwork();
        EXPECT_EQ(m.sent(), c.secondCheck) << c.silentOn;
    }
}

TEST(NetworkCheckTest, OperatorAskedAgainWhenTheRegistrationChanges) {
    std::map<std::string, std::string> answers = {
        {"AT+CREG?", "\r\n+CREG: 0,2\r\n\r\nOK\r\n"},
        {"AT+CEREG?", kError},
        {"AT+CSQ", "\r\n+CSQ: 10,0\r\n\r\nOK\r\n"},
        {"AT+COPS?", "\r\n+COPS: 0\r\n\r\nOK\r\n"}};
    Modem m(answers);
    ASSERT_TRUE(m.peer.isOpen());
    // CREG 2 with CEREG refused gives searching, a known state that is not registered.
    EXPECT_TRUE(m.modem.checkNetwork().knownUnregistered());
    m.sent();
    // Not registered still: the operator is not asked again.
    EXPECT_EQ(m.modem.checkNetwork().operatorName, "");
    // AT+CEREG? was refused by ERROR, and AT+COPS? is not due while the registration stays the
    // same.
    EXPECT_EQ(m.sent(), "AT+CREG?\rAT+CSQ\r");

    m.answer("AT+CREG?", "\r\n+CREG: 0,5\r\n\r\nOK\r\n");
    m.answer("AT+COPS?", "\r\n+COPS: 0,0,\"Partner\",0\r\n\r\nOK\r\n");
    // Searching to roaming is a change, so AT+COPS? is due again and gives the new name.
    NetworkStatus roaming = m.modem.checkNetwork();
    EXPECT_EQ(roaming.registration, Registration::kRoaming);
    EXPECT_EQ(roaming.operatorName, "Partner");
    EXPECT_EQ(m.sent(), "AT+CREG?\rAT+CSQ\rAT+COPS?\r");
}

TEST(SendRefusalTest, CodeOfTheLastAnswer) {
    Modem m({{"AT+CMGS=12", "\r\n+CMS ERROR: 331\r\n"}, {"AT+CMGS=13", "\r\n+CMGS: 7\r\n\r\nOK\r\n"}});
    ASSERT_TRUE(m.peer.isOpen());
    m.modem.sendCommand("AT+CMGS=12");
    EXPECT_EQ(m.modem.lastSendRefusal(), 331);
    // AT+CMGS=13 succeeds, so after it the earlier +CMS ERROR is no longer reported.
    m.modem.sendCommand("AT+CMGS=13");
    EXPECT_EQ(m.modem.lastSendRefusal(), -1);
}

}  // namespace
