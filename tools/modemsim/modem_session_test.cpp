#include "tools/modemsim/modem_session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tools/modemsim/testing/modem_session_fixture.h"

namespace modemsim {
namespace {

using ModemSessionTest = ModemSessionFixture;

const char kSubmit[] = "04912143F5210005912143F5000005E8329BFD06";  // 15 TPDU octets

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
        {"\033AT\r", "\033AT\r\r\nOK\r\n"},  // control characters (ESC) are ignored
        {"\033\r", "\033\r"},                // so this line is empty
        {"\r", "\r"},                        // an empty line is echoed but not answered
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

    // Refused deletes leave the slot; the count goes down with each.
    dir.storeSlot(4, 0, "00");
    settings({"refuse-deletes=2"});
    for (const char* answer : {"AT+CMGD=4\r\r\n+CMS ERROR: 500\r\n",
                               "AT+CMGD=4\r\r\n+CMS ERROR: 500\r\n", "AT+CMGD=4\r\r\nOK\r\n"}) {
        EXPECT_TRUE(dir.readSlot(4, &stat, &pdu));
        EXPECT_EQ(answer, send("AT+CMGD=4\r"));
    }
    EXPECT_FALSE(dir.readSlot(4, &stat, &pdu));
    EXPECT_TRUE(logged("REFUSED DELETE 4"));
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

// An accepted PDU is logged with the reference it got and what it carries
// (submit_reader.h), a refused one with the error it got.
TEST_F(ModemSessionTest, LogsEachAcceptedAndRefusedSubmit) {
    setFlags({"no-echo"});
    const std::string submit = std::string(kSubmit) + "\x1A";
    send("AT+CMGS=15\r");
    EXPECT_EQ("\r\n+CMGS: 1\r\n\r\nOK\r\n", send(submit));
    setFlags({"no-echo", "fail-send", "send-error=38"});
    send("AT+CMGS=15\r");
    EXPECT_EQ("\r\n+CMS ERROR: 38\r\n", send(submit));
    send("AT+CMGS=2\r");
    EXPECT_EQ("\r\n+CMS ERROR: 304\r\n", send("0001\x1A"));
    std::vector<std::string> expected = {
        std::string("PDU ") + kSubmit,
        "ACCEPTED mr=1 to=+12345 coding=gsm7 text=hello",
        std::string("PDU ") + kSubmit,
        "REFUSED err=38 to=+12345 coding=gsm7 text=hello",
        "PDU 0001",
        "WARN AT+CMGS=2 but the TPDU has 1 octets",
    };
    std::vector<std::string> log = logLines();
    log.erase(std::remove_if(log.begin(), log.end(),
                             [](const std::string& line) { return line.rfind("CMD ", 0) == 0; }),
              log.end());
    EXPECT_EQ(expected, log);
}

// refuse-send=K refuses the K-th next PDU of the announced length, once, and
// leaves the mode file; the references go on without a gap.
TEST_F(ModemSessionTest, RefuseSendRefusesTheKthNextPduOnce) {
    setFlags({"no-echo", "refuse-send=2", "send-error=38"});
    const std::string submit = std::string(kSubmit) + "\x1A";
    send("AT+CMGS=2\r");
    EXPECT_EQ("\r\n+CMS ERROR: 304\r\n", send("0001\x1A")) << "a malformed PDU does not count";
    send("AT+CMGS=15\r");
    EXPECT_EQ("\r\n+CMGS: 1\r\n\r\nOK\r\n", send(submit));
    EXPECT_EQ("no-echo\nrefuse-send=1\nsend-error=38\n", readFileText(temp.at("mode")));
    send("AT+CMGS=15\r");
    EXPECT_EQ("\r\n+CMS ERROR: 38\r\n", send(submit));
    EXPECT_EQ("no-echo\nsend-error=38\n", readFileText(temp.at("mode")));
    for (const char* answer : {"\r\n+CMGS: 2\r\n\r\nOK\r\n", "\r\n+CMGS: 3\r\n\r\nOK\r\n"}) {
        send("AT+CMGS=15\r");
        EXPECT_EQ(answer, send(submit));
    }
    setFlags({"no-echo", "refuse-send=1"});
    send("AT+CMGS=15\r");
    EXPECT_EQ("\r\n+CMS ERROR: 500\r\n", send(submit)) << "unknown error by default";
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

// 27.005 leaves open what a read of an empty slot answers, and modems differ:
// OK alone, ERROR, +CMS ERROR: 321 (invalid memory index) or +CME ERROR: 22
// (not found). A filled slot and a slot out of range answer as always.
TEST_F(ModemSessionTest, EmptySlotAnswerFollowsTheFlag) {
    dir.storeSlot(2, 0, "0011AA");
    const struct {
        const char* flag;
        const char* answer;
    } cases[] = {
        {"empty=ok", "\r\nOK\r\n"},
        {"empty=error", "\r\nERROR\r\n"},
        {"empty=cms", "\r\n+CMS ERROR: 321\r\n"},
        {"empty=cme", "\r\n+CME ERROR: 22\r\n"},
    };
    for (const auto& c : cases) {
        setFlags({"no-echo", c.flag});
        EXPECT_EQ(c.answer, send("AT+CMGR=1\r")) << c.flag;
        EXPECT_EQ("\r\n+CMGR: 0,,2\r\n0011AA\r\n\r\nOK\r\n", send("AT+CMGR=2\r")) << c.flag;
        EXPECT_EQ("\r\n+CMS ERROR: 321\r\n", send("AT+CMGR=6\r")) << c.flag;
    }
}

TEST_F(ModemSessionTest, SlotsFromZeroNumberTheSimFromZero) {
    setFlags({"no-echo", "slots-from-zero"});
    dir.storeSlot(0, 0, "0011AA");
    EXPECT_EQ("\r\n+CMGR: 0,,2\r\n0011AA\r\n\r\nOK\r\n", send("AT+CMGR=0\r"));
    EXPECT_EQ("\r\nOK\r\n", send("AT+CMGR=4\r")) << "the last of five";
    EXPECT_EQ("\r\n+CMS ERROR: 321\r\n", send("AT+CMGR=5\r"));
    EXPECT_EQ("\r\nOK\r\n", send("AT+CMGD=0\r"));
    int stat = 0;
    std::string pdu;
    EXPECT_FALSE(dir.readSlot(0, &stat, &pdu));
    setFlags({"no-echo"});
    EXPECT_EQ("\r\n+CMS ERROR: 321\r\n", send("AT+CMGR=0\r")) << "from one again";
}

// The modem checks the PDU text against the TPDU length AT+CMGS announced and
// refuses a mismatch or text that is not hex octets with +CMS ERROR: 304
// (invalid PDU mode parameter); a refused PDU takes no message reference.
// Line ends inside the PDU text are ignored.
TEST_F(ModemSessionTest, SubmitRefusesAPduThatIsNotTheAnnouncedOctets) {
    const std::string valid = kSubmit;
    const char kRefused[] = "\r\n+CMS ERROR: 304\r\n";
    const struct {
        const char* command;
        std::string text;
        std::string answer;
    } cases[] = {
        {"AT+CMGS=15\r", valid, "\r\n+CMGS: 1\r\n\r\nOK\r\n"},
        {"AT+CMGS=16\r", valid, kRefused},
        {"AT+CMGS=14\r", valid, kRefused},
        {"AT+CMGS=15\r", valid + "0", kRefused},                // half an octet more
        {"AT+CMGS=15\r", valid.substr(0, 39) + "G", kRefused},  // not hex
        {"AT+CMGS=1\r", "", kRefused},                          // no text at all
        {"AT+CMGS=2\r", "ATAT+CMGF=0", kRefused},               // commands typed blind
        {"AT+CMGS=15\r", valid.substr(0, 20) + "\r\n" + valid.substr(20),
         "\r\n+CMGS: 2\r\n\r\nOK\r\n"},
    };
    setFlags({"no-echo"});
    for (const auto& c : cases) {
        ASSERT_EQ("\r\n> ", send(c.command)) << c.command;
        EXPECT_EQ(c.answer, send(c.text + "\x1A")) << c.command << " " << c.text;
    }
}

// A host that died after the prompt leaves the modem in PDU entry. The next
// host's flush of its own input never reaches a real modem: what it types is
// PDU text until Ctrl-Z or ESC.
TEST_F(ModemSessionTest, PduEntrySurvivesTheLineBeingOpenedAgain) {
    EXPECT_EQ("AT+CMGS=23\r\r\n> ", send("AT+CMGS=23\r"));
    session.lineOpened();
    EXPECT_EQ("", send("AT\r"));
    EXPECT_EQ("", send("AT+CMGF=0\r\n"));
    EXPECT_EQ("\r\n+CMS ERROR: 304\r\n", send("\x1A"));
    EXPECT_TRUE(logged("PDU ATAT+CMGF=0"));
    EXPECT_EQ("AT\r\r\nOK\r\n", send("AT\r")) << "back to commands after Ctrl-Z";

    send("AT+CMGS=23\r");
    session.lineOpened();
    EXPECT_EQ("\r\nOK\r\n", send("AT\r\x1B"));
    EXPECT_EQ("AT\r\r\nOK\r\n", send("AT\r")) << "back to commands after ESC";

    send("AT+CMGS=15\r");
    session.lineOpened();
    EXPECT_EQ("\r\n+CMGS: 1\r\n\r\nOK\r\n", send(std::string(kSubmit) + "\x1A"));
}

TEST_F(ModemSessionTest, NoPromptEntersPduEntrySilently) {
    setFlags({"no-prompt"});
    EXPECT_EQ("AT+CMGS=15\r", send("AT+CMGS=15\r"));
    EXPECT_EQ("\r\n+CMGS: 1\r\n\r\nOK\r\n", send(std::string(kSubmit) + "\x1A"));
    EXPECT_EQ("AT+CMGS=0\r\r\nERROR\r\n", send("AT+CMGS=0\r")) << "a bad length is still refused";
}

// Like a real modem, it handles one command at a time: a host that gives up
// waiting and sends more sees the late answer first, then what came after,
// in order (here: a half command, the next host's flush, a new command).
TEST_F(ModemSessionTest, LateAnswerHoldsTheInputThatFollows) {
    dir.storeSlot(2, 1, "0011AA");
    ASSERT_TRUE(late.add("AT+CMGR=2", 1000));
    EXPECT_EQ("AT+CMGR=2\r", send("AT+CMGR=2\r")) << "the echo comes at once";
    EXPECT_EQ(1000, session.msUntilLateAnswer());
    EXPECT_EQ("", send("AT+CM"));
    session.lineOpened();
    EXPECT_EQ("", send("AT\r"));
    EXPECT_EQ("", wait(999));
    EXPECT_EQ(
        "\r\n+CMGR: 1,,2\r\n0011AA\r\n\r\nOK\r\n"
        "AT\r\r\nOK\r\n",
        wait(1));
    EXPECT_EQ(-1, session.msUntilLateAnswer());
    EXPECT_TRUE(logged("LATE AT+CMGR=2 1000"));
    EXPECT_EQ("AT+CMGR=2\r\r\n+CMGR: 1,,2\r\n0011AA\r\n\r\nOK\r\n", send("AT+CMGR=2\r"))
        << "used up";
}

// An entry names a command line (letter case aside) or the answer to a PDU;
// a late prompt keeps the PDU text sent meanwhile as PDU text.
TEST_F(ModemSessionTest, LateEntryNamesOneCommandOrThePdu) {
    setFlags({"no-echo"});
    ASSERT_TRUE(late.add("at+cmgs=15", 200));
    ASSERT_TRUE(late.add("PDU", 300));
    EXPECT_EQ("\r\nOK\r\n", send("AT\r"));
    EXPECT_EQ("", send("AT+CMGS=15\r" + std::string(kSubmit) + "\x1A" + "AT\r"));
    EXPECT_EQ("\r\n> ", wait(200));
    EXPECT_EQ(300, session.msUntilLateAnswer());
    EXPECT_EQ("\r\n+CMGS: 1\r\n\r\nOK\r\n\r\nOK\r\n", wait(300));
    EXPECT_TRUE(logged(std::string("PDU ") + kSubmit)) << "the text sent before the prompt";
}

// Where an unsolicited result code goes, for each place an entry can name.
TEST_F(ModemSessionTest, UrcGoesWhereItsEntrySays) {
    dir.storeSlot(2, 1, "0011AA");
    const std::string ring = "\r\nRING\r\n";
    const std::string send15 = "AT+CMGS=15\r" + std::string(kSubmit) + "\x1A";
    const struct {
        const char* where;
        std::string input;
        std::string answer;
    } cases[] = {
        {"before=AT+CMGR=2", "AT+CMGR=2\r",
         "AT+CMGR=2\r" + ring + "\r\n+CMGR: 1,,2\r\n0011AA\r\n\r\nOK\r\n"},
        {"inside=AT+CMGR=2", "AT+CMGR=2\r",
         "AT+CMGR=2\r\r\n+CMGR: 1,,2\r\n" + ring + "0011AA\r\n\r\nOK\r\n"},
        {"inside=AT+CMGR=1", "AT+CMGR=1\r", "AT+CMGR=1\r" + ring + "\r\nOK\r\n"},
        {"inside=AT+CMGR=9", "AT+CMGR=9\r", "AT+CMGR=9\r" + ring + "\r\n+CMS ERROR: 321\r\n"},
        {"after=AT", "AT\r", "AT\r\r\nOK\r\n" + ring},
        {"prompt", "AT+CMGS=15\r\x1B", "AT+CMGS=15\r\r\n> " + ring + "\r\nOK\r\n"},
        {"inside=PDU", send15, "AT+CMGS=15\r\r\n> \r\n+CMGS: 1\r\n" + ring + "\r\nOK\r\n"},
        {"after=PDU", send15, "AT+CMGS=15\r\r\n> \r\n+CMGS: 2\r\n\r\nOK\r\n" + ring},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(urcs.add("RING", c.where, 1));
        EXPECT_EQ(c.answer, send(c.input)) << c.where;
    }
    std::vector<std::string> log = logLines();
    EXPECT_EQ(8, std::count(log.begin(), log.end(), "URC RING"));
}

TEST_F(ModemSessionTest, UrcTimesCountOnlyItsOwnPlaces) {
    setFlags({"no-echo"});
    const std::string ring = "\r\nRING\r\n";
    const std::string creg = "\r\n+CREG: 1\r\n";
    ASSERT_TRUE(urcs.add("RING", "before=AT+CMGF=0", 2));
    ASSERT_TRUE(urcs.add("+CREG: 1", "after=AT", 0));
    EXPECT_EQ("\r\nOK\r\n" + creg, send("AT\r"));
    EXPECT_EQ("\r\nOK\r\n", send("ATI\r")) << "another command uses none";
    EXPECT_EQ(ring + "\r\nOK\r\n", send("AT+CMGF=0\r"));
    EXPECT_EQ(ring + "\r\nOK\r\n", send("at+cmgf=0\r")) << "letter case does not count";
    EXPECT_EQ("\r\nOK\r\n", send("AT+CMGF=0\r")) << "two times, used up";
    EXPECT_EQ("\r\nOK\r\n" + creg, send("AT\r")) << "times 0: every time";
    ASSERT_TRUE(urcs.clear());
    EXPECT_EQ("\r\nOK\r\n", send("AT\r"));
}

// "now" goes at once (its times in a row), except from a silent modem, and
// while an answer is pending it follows that answer, before held input.
TEST_F(ModemSessionTest, NowUrcWaitsOnlyForAPendingAnswer) {
    ASSERT_TRUE(urcs.add("+CMTI: \"SM\",3", "now", 1));
    EXPECT_EQ("\r\n+CMTI: \"SM\",3\r\n", sendWaitingUrcs());
    EXPECT_EQ("", sendWaitingUrcs()) << "used up";
    EXPECT_TRUE(logged("URC +CMTI: \"SM\",3"));

    ASSERT_TRUE(urcs.add("RING", "now", 2));
    setFlags({"silent"});
    EXPECT_EQ("", sendWaitingUrcs());
    setFlags({"no-echo"});
    ASSERT_TRUE(late.add("AT", 100));
    EXPECT_EQ("", send("AT\rATI\r"));
    EXPECT_EQ("", sendWaitingUrcs());
    EXPECT_EQ("\r\nOK\r\n\r\nRING\r\n\r\nRING\r\n\r\nOK\r\n", wait(100));
}

TEST(ModemFlagsTest, RoundTripsThroughText) {
    ModemFlags flags;
    for (const char* name :
         {"silent", "fail-send", "no-echo", "ignore-first-at", "cmgf-error", "latency=25",
          "slots-from-zero", "no-prompt", "empty=cme", "refuse-send=3", "send-error=38"}) {
        ASSERT_TRUE(flags.set(name)) << name;
    }
    const char kText[] =
        "silent\nfail-send\nno-echo\nignore-first-at\ncmgf-error\nslots-from-zero\nno-prompt\n"
        "latency=25\nrefuse-send=3\nsend-error=38\nempty=cme\n";
    EXPECT_EQ(kText, flags.toText());
    ModemFlags again;
    for (const char* name : {"empty=error", "empty=cms", "empty=ok"}) {
        ASSERT_TRUE(again.set(name)) << name;
        EXPECT_EQ(std::string(name) == "empty=ok" ? "" : std::string(name) + "\n", again.toText());
    }
    for (const char* bad : {"latency=-1", "latency=x", "loud", "empty=", "empty=never",
                            "refuse-send=x", "send-error=512", "send-error="}) {
        EXPECT_FALSE(flags.set(bad)) << bad;
    }
}

// DIR/settings: every send answered late, the next N refused, those to one
// recipient refused.
TEST_F(ModemSessionTest, SlowAndRefusedSends) {
    setFlags({"no-echo"});
    const std::string submit = std::string(kSubmit) + "\x1A";
    settings({"send-delay=31000"});
    send("AT+CMGS=15\r");
    EXPECT_EQ("", send(submit));
    EXPECT_EQ("", wait(30999));
    EXPECT_EQ("\r\n+CMGS: 1\r\n\r\nOK\r\n", wait(1));
    EXPECT_TRUE(logged("LATE PDU 31000"));
    late.add("PDU", 200);
    send("AT+CMGS=15\r");
    EXPECT_EQ("", send(submit));
    EXPECT_EQ("\r\n+CMGS: 2\r\n\r\nOK\r\n", wait(200)) << "DIR/late names its own delay";

    settings({"send-delay=", "refuse-sends=2", "refuse-error=42"});
    for (const char* answer : {"\r\n+CMS ERROR: 42\r\n", "\r\n+CMS ERROR: 42\r\n",
                               "\r\n+CMGS: 3\r\n\r\nOK\r\n"}) {
        send("AT+CMGS=15\r");
        EXPECT_EQ(answer, send(submit));
    }
    settings({"refuse-to=+12345"});  // kSubmit's recipient
    for (int i = 0; i < 2; ++i) {
        send("AT+CMGS=15\r");
        EXPECT_EQ("\r\n+CMS ERROR: 42\r\n", send(submit));
    }
    settings({"refuse-to=+12346"});
    send("AT+CMGS=15\r");
    EXPECT_EQ("\r\n+CMGS: 4\r\n\r\nOK\r\n", send(submit));
    EXPECT_TRUE(logged("REFUSED err=42 to=+12345 coding=gsm7 text=hello"));
}

}  // namespace
}  // namespace modemsim
