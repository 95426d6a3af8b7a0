#include "tools/modemsim/modem_session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "util/testing/temp_dir.h"

namespace modemsim {
namespace {

class ModemSessionTest : public testing::Test {
  protected:
    ModemSessionTest()
        : dir(temp.path()), session(dir, [this](const std::string& text) { output += text; }) {
        std::string error;
        dir.create(&error);
        dir.writeSlotCount(5);
    }

    // Sends `input` and returns what the modem answered to it.
    std::string send(const std::string& input) {
        output.clear();
        session.receive(input.data(), input.size());
        return output;
    }

    void setFlags(const std::vector<std::string>& names) {
        ModemFlags flags;
        for (const std::string& name : names) ASSERT_TRUE(flags.set(name)) << name;
        dir.writeFlags(flags);
    }

    std::vector<std::string> logLines() {
        std::vector<std::string> lines;
        std::ifstream log(temp.at("log"));
        for (std::string line; std::getline(log, line);) lines.push_back(line);
        return lines;
    }

    TempDir temp;
    ControlDir dir;
    std::string output;
    ModemSession session;
};

TEST_F(ModemSessionTest, AnswersCommandsLikeAModem) {
    dir.storeSlot(2, 1, "0011AA");
    const struct {
        const char* input;
        const char* answer;
    } cases[] = {
        {"AT\r", "AT\r\r\nOK\r\n"},
        {"at\r\n", "at\r\r\nOK\r\n"},
        {"AT+CMGF=0\r", "AT+CMGF=0\r\r\nOK\r\n"},
        {"AT+CNMI=2,0\r", "AT+CNMI=2,0\r\r\nOK\r\n"},
        {"AT+BOGUS\r", "AT+BOGUS\r\r\nERROR\r\n"},
        {"hello\r", "hello\r\r\nERROR\r\n"},
        {"\r", "\r"},  // an empty line is echoed but not answered
        {"AT+CMGR=1\r", "AT+CMGR=1\r\r\nOK\r\n"},
        {"AT+CMGR=2\r", "AT+CMGR=2\r\r\n+CMGR: 1,,2\r\n0011AA\r\n\r\nOK\r\n"},
        {"AT+CMGR=6\r", "AT+CMGR=6\r\r\n+CMS ERROR: 321\r\n"},
        {"AT+CMGR=x\r", "AT+CMGR=x\r\r\n+CMS ERROR: 321\r\n"},
        {"AT+CMGS=abc\r", "AT+CMGS=abc\r\r\nERROR\r\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.answer, send(c.input)) << c.input;
}

TEST_F(ModemSessionTest, EchoFollowsAteAndTheNoEchoFlag) {
    EXPECT_EQ("ATE0\r\r\nOK\r\n", send("ATE0\r"));
    EXPECT_EQ("\r\nOK\r\n", send("AT\r"));
    EXPECT_EQ("\r\nOK\r\n", send("ATE1\r"));
    EXPECT_EQ("AT\r\r\nOK\r\n", send("AT\r"));
    setFlags({"no-echo"});
    EXPECT_EQ("\r\nOK\r\n", send("AT\r"));
}

TEST_F(ModemSessionTest, CommandSplitAcrossReadsIsOneCommand) {
    EXPECT_EQ("", send("AT+CM"));
    EXPECT_EQ("AT+CMGF=0\r\r\nOK\r\n", send("GF=0\r"));
}

TEST_F(ModemSessionTest, DeleteRemovesTheSlot) {
    dir.storeSlot(3, 0, "00");
    EXPECT_EQ("AT+CMGD=3\r\r\nOK\r\n", send("AT+CMGD=3\r"));
    int stat = 0;
    std::string pdu;
    EXPECT_FALSE(dir.readSlot(3, &stat, &pdu));
    EXPECT_EQ("AT+CMGD=9\r\r\n+CMS ERROR: 321\r\n", send("AT+CMGD=9\r"));
}

TEST_F(ModemSessionTest, SendTakesThePduUpToCtrlZAndCountsReferences) {
    const std::string pdu = "04912143F5210005912143F5000005E8329BFD06";
    EXPECT_EQ("AT+CMGS=15\r\r\n> ", send("AT+CMGS=15\r"));
    EXPECT_EQ("", send(pdu.substr(0, 10)));
    EXPECT_EQ("\r\n+CMGS: 1\r\n\r\nOK\r\n", send(pdu.substr(10) + "\x1A"));
    send("AT+CMGS=15\r");
    EXPECT_EQ("\r\n+CMGS: 2\r\n\r\nOK\r\n", send(pdu + "\x1A"));
    std::vector<std::string> log = logLines();
    EXPECT_EQ(2, std::count(log.begin(), log.end(), "PDU " + pdu));
    for (const std::string& line : log) EXPECT_NE(0u, line.find("WARN")) << line;
}

TEST_F(ModemSessionTest, WarnsWhenTheAnnouncedLengthIsNotTheTpduLength) {
    send("AT+CMGS=16\r");
    send("04912143F5210005912143F5000005E8329BFD06\x1A");
    std::vector<std::string> log = logLines();
    EXPECT_NE(log.end(),
              std::find(log.begin(), log.end(), "WARN AT+CMGS=16 but the TPDU has 15 octets"));
}

TEST_F(ModemSessionTest, FailSendAnswersAnSmsError) {
    setFlags({"fail-send"});
    send("AT+CMGS=1\r");
    EXPECT_EQ("\r\n+CMS ERROR: 500\r\n", send("0001\x1A"));
}

TEST_F(ModemSessionTest, EscapeCancelsThePdu) {
    send("AT+CMGS=1\r");
    EXPECT_EQ("\r\nOK\r\n", send("00\x1B"));
    EXPECT_EQ("AT\r\r\nOK\r\n", send("AT\r"));
}

TEST_F(ModemSessionTest, SilentModeAnswersNothingButStillLogs) {
    setFlags({"silent"});
    EXPECT_EQ("", send("AT\r"));
    EXPECT_EQ("", send("AT+CMGR=1\r"));
    EXPECT_EQ("", send("AT+CMGS=5\r"));
    EXPECT_EQ(3u, logLines().size());
    setFlags({});
    EXPECT_EQ("AT\r\r\nOK\r\n", send("AT\r")) << "not left waiting for a PDU";
}

TEST_F(ModemSessionTest, FlagsAreReadBeforeEveryCommand) {
    setFlags({"cmgf-error"});
    EXPECT_EQ("AT+CMGF=0\r\r\nERROR\r\n", send("AT+CMGF=0\r"));
    setFlags({});
    EXPECT_EQ("AT+CMGF=0\r\r\nOK\r\n", send("AT+CMGF=0\r"));
}

TEST_F(ModemSessionTest, IgnoresTheFirstAtAfterEveryOpening) {
    setFlags({"ignore-first-at"});
    EXPECT_EQ("AT+CMGF=0\r\r\nOK\r\n", send("AT+CMGF=0\r")) << "only a bare AT is ignored";
    EXPECT_EQ("AT\r", send("AT\r"));
    EXPECT_EQ("AT\r\r\nOK\r\n", send("AT\r"));
    session.lineOpened();
    EXPECT_EQ("AT\r", send("AT\r"));
    EXPECT_EQ("AT\r\r\nOK\r\n", send("AT\r"));
}

TEST_F(ModemSessionTest, LineOpeningDropsAHalfCommand) {
    send("AT+CMG");
    session.lineOpened();
    EXPECT_EQ("AT\r\r\nOK\r\n", send("AT\r"));
}

TEST_F(ModemSessionTest, OverlongLineIsRefusedAndTheNextOneWorks) {
    EXPECT_EQ("\r\nERROR\r\n", send(std::string(5000, 'A') + "\r"));
    EXPECT_EQ("AT\r\r\nOK\r\n", send("AT\r"));
}

TEST_F(ModemSessionTest, LogKeepsOneLinePerCommand) {
    send(std::string("A\nT\x01\\") + '\0' + "\r");
    std::vector<std::string> log = logLines();
    ASSERT_EQ(1u, log.size());
    EXPECT_EQ("CMD AT\\x01\\x5C\\x00", log[0]);
}

TEST(ModemFlagsTest, RoundTripsThroughText) {
    ModemFlags flags;
    for (const char* name :
         {"silent", "fail-send", "no-echo", "ignore-first-at", "cmgf-error", "latency=25"}) {
        ASSERT_TRUE(flags.set(name)) << name;
    }
    EXPECT_EQ("silent\nfail-send\nno-echo\nignore-first-at\ncmgf-error\nlatency=25\n",
              flags.toText());
    EXPECT_FALSE(flags.set("latency=-1"));
    EXPECT_FALSE(flags.set("latency=x"));
    EXPECT_FALSE(flags.set("loud"));
}

}  // namespace
}  // namespace modemsim
