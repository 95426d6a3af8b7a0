// The simulated modem's SIM, error forms and restart once DIR/settings asks
// for them; the answers as 3GPP TS 27.007 8.3 / 9.1 and TS 27.005 3.2.5 give
// them (and as SIMCom and Quectel manuals show them in their examples).
#include <gtest/gtest.h>

#include "tools/modemsim/testing/modem_session_fixture.h"

namespace modemsim {
namespace {

using SimCommandsTest = ModemSessionFixture;

// Without any DIR/settings lines the modem still has echo on, so each listed command comes back
// echoed and then rejected with a plain ERROR, while the +CSMS and +CPMS set forms still get OK.
TEST_F(SimCommandsTest, WithoutSettingsTheNewCommandsAreUnknownAsBefore) {
    for (const char* command : {"AT+CPIN?\r", "AT+CGSN\r", "AT+CMGF=1\r", "AT+CMEE?\r",
                                "AT+CREG?\r", "AT+CSQ\r", "AT+COPS?\r", "AT+CNMA\r"}) {
        EXPECT_EQ(std::string(command) + "\r\nERROR\r\n", send(command));
    }
    EXPECT_EQ("AT+CSMS=1\r\r\nOK\r\n", send("AT+CSMS=1\r"));
    EXPECT_EQ("AT+CPMS=\"ME\"\r\r\nOK\r\n", send("AT+CPMS=\"ME\"\r"));
}

TEST_F(SimCommandsTest, SimBusyAfterPowerOn) {
    // sim-busy=10 keeps the SIM busy for 10 s after power-on, and powerOnWith() restarts the modem
    // so that this window begins at the fixture's clock.
    powerOnWith({"sim-busy=10"});
    setFlags({"no-echo"});
    const struct {
        const char* command;
        const char* answer;
    } busy[] = {
        {"AT+CPIN?\r", "\r\n+CME ERROR: 14\r\n"},
        {"AT+CMGL=4\r", "\r\n+CMS ERROR: 314\r\n"},
        {"AT+CPMS?\r", "\r\n+CMS ERROR: 314\r\n"},
        {"AT+CMGS=23\r", "\r\n+CMS ERROR: 314\r\n"},
        {"AT+CIMI\r", "\r\n+CME ERROR: 14\r\n"},
        {"AT+CPIN=1234\r", "\r\n+CME ERROR: 14\r\n"},
        {"AT\r", "\r\nOK\r\n"},  // the modem itself answers
    };
    // While the SIM is busy, SIM commands answer +CME ERROR: 14 and SMS commands answer +CMS
    // ERROR: 314. Plain AT needs no SIM, so it still gets OK.
    for (const auto& c : busy) EXPECT_EQ(c.answer, send(c.command)) << c.command;
    // The window is 10 × 1000 = 10000 ms. After 9999 ms it is still running, and the one further
    // millisecond at the next tick ends it.
    tick(9999);
    EXPECT_EQ("\r\n+CMS ERROR: 314\r\n", send("AT+CMGL=4\r")) << "still busy";
    tick(1);
    EXPECT_EQ("\r\n+CPIN: READY\r\n\r\nOK\r\n", send("AT+CPIN?\r"));
    EXPECT_EQ("\r\nOK\r\n", send("AT+CMGL=4\r"));
}

TEST_F(SimCommandsTest, BusySimMayAnswerNotReadyInstead) {
    // With cpin-busy=not-ready, AT+CPIN? reports NOT READY with OK during the window instead of an
    // error. Echo is still on here, so the command comes back first.
    powerOnWith({"sim-busy=10", "cpin-busy=not-ready"});
    EXPECT_EQ("AT+CPIN?\r\r\n+CPIN: NOT READY\r\n\r\nOK\r\n", send("AT+CPIN?\r"));
}

TEST_F(SimCommandsTest, PinLocksTheSmsCommandsUntilEntered) {
    // pin=1234 locks the SIM from power-on. SMS commands answer 311 and SIM commands answer 11
    // until the PIN is entered, and a wrong PIN gets 16. The PIN is accepted both quoted and bare.
    powerOnWith({"pin=1234"});
    setFlags({"no-echo"});
    EXPECT_EQ("\r\n+CPIN: SIM PIN\r\n\r\nOK\r\n", send("AT+CPIN?\r"));
    EXPECT_EQ("\r\n+CMS ERROR: 311\r\n", send("AT+CMGR=1\r"));
    EXPECT_EQ("\r\n+CME ERROR: 11\r\n", send("AT+CIMI\r"));
    EXPECT_EQ("\r\n+CME ERROR: 16\r\n", send("AT+CPIN=\"0000\"\r"));
    EXPECT_EQ("\r\nOK\r\n", send("AT+CPIN=\"1234\"\r"));
    EXPECT_EQ("\r\n+CPIN: READY\r\n\r\nOK\r\n", send("AT+CPIN?\r"));
    EXPECT_EQ("\r\nOK\r\n", send("AT+CMGR=1\r"));
    // Once the SIM is unlocked, no PIN is being asked for, so a further AT+CPIN is refused with 3
    // even when it carries the right PIN.
    EXPECT_EQ("\r\n+CME ERROR: 3\r\n", send("AT+CPIN=1234\r")) << "no PIN asked for";
}

TEST_F(SimCommandsTest, ThreeWrongPinsAskForThePuk) {
    powerOnWith({"pin=1234", "puk=87654321"});
    setFlags({"no-echo"});
    // Each wrong PIN gets 16, and the third one switches the SIM to SIM PUK. From then on SMS
    // commands get 316, SIM commands get 12, and even the right PIN is refused with 12.
    for (const char* pin : {"1111", "2222", "3333"}) {
        EXPECT_EQ("\r\n+CME ERROR: 16\r\n", send(std::string("AT+CPIN=") + pin + "\r"));
    }
    EXPECT_EQ("\r\n+CPIN: SIM PUK\r\n\r\nOK\r\n", send("AT+CPIN?\r"));
    EXPECT_EQ("\r\n+CMS ERROR: 316\r\n", send("AT+CMGL=4\r"));
    EXPECT_EQ("\r\n+CME ERROR: 12\r\n", send("AT+CIMI\r"));
    EXPECT_EQ("\r\n+CME ERROR: 12\r\n", send("AT+CPIN=1234\r"));
    // The two-argument form gives the PUK and then a new PIN. This unlocks the SIM and replaces
    // 1234 with 4321.
    EXPECT_EQ("\r\nOK\r\n", send("AT+CPIN=\"87654321\",\"4321\"\r"));
    EXPECT_EQ("\r\n+CPIN: READY\r\n\r\nOK\r\n", send("AT+CPIN?\r"));

    // The new PIN is the SIM's from now on.
    session.restart({});
    setFlags({"no-echo"});
    // The restart keeps the SIM's PIN: the old PIN fails with 16 and the new one unlocks the SIM.
    EXPECT_EQ("\r\n+CME ERROR: 16\r\n", send("AT+CPIN=1234\r"));
    EXPECT_EQ("\r\nOK\r\n", send("AT+CPIN=4321\r"));
}

TEST_F(SimCommandsTest, CmeeChoosesTheFormOfCmeErrorsOnly) {
    powerOnWith({"pin=1234"});
    setFlags({"no-echo"});
    const struct {
        const char* cmee;
        const char* simError;
    } forms[] = {
        {"AT+CMEE=0\r", "\r\nERROR\r\n"},
        {"AT+CMEE=1\r", "\r\n+CME ERROR: 11\r\n"},
        {"AT+CMEE=2\r", "\r\n+CME ERROR: SIM PIN required\r\n"},
    };
    // Each +CMEE value is checked by both a SIM command and an SMS command. Only the +CME error
    // changes form (plain ERROR, number, or words), while the +CMS error stays numeric.
    for (const auto& form : forms) {
        EXPECT_EQ("\r\nOK\r\n", send(form.cmee));
        EXPECT_EQ(form.simError, send("AT+CIMI\r")) << form.cmee;
        EXPECT_EQ("\r\n+CMS ERROR: 311\r\n", send("AT+CMGR=1\r")) << form.cmee;
    }
    EXPECT_EQ("\r\n+CMEE: 2\r\n\r\nOK\r\n", send("AT+CMEE?\r"));
    // +CMEE? reports 2, the last value set, and the out-of-range value 3 is refused.
    EXPECT_EQ("\r\nERROR\r\n", send("AT+CMEE=3\r"));
}

TEST_F(SimCommandsTest, CmeeIsHonouredWithoutSettingsToo) {
    // The empty=cme flag makes reading an empty slot answer a +CME error. Its form follows +CMEE
    // even though DIR/settings is never written, and the +CMEE sends are only there to change that
    // form.
    setFlags({"no-echo", "empty=cme"});
    EXPECT_EQ("\r\n+CME ERROR: 22\r\n", send("AT+CMGR=1\r"));
    send("AT+CMEE=2\r");
    EXPECT_EQ("\r\n+CME ERROR: not found\r\n", send("AT+CMGR=1\r"));
    send("AT+CMEE=0\r");
    EXPECT_EQ("\r\nERROR\r\n", send("AT+CMGR=1\r"));
}

TEST_F(SimCommandsTest, ImeiAndTextMode) {
    settings({"imei=356938035643809"});
    EXPECT_EQ("AT+CGSN\r\r\n356938035643809\r\n\r\nOK\r\n", send("AT+CGSN\r"));
    EXPECT_EQ("AT+CMGF?\r\r\n+CMGF: 0\r\n\r\nOK\r\n", send("AT+CMGF?\r"));
    EXPECT_EQ("AT+CMGF=1\r\r\nOK\r\n", send("AT+CMGF=1\r"));
    // Once +CMGF=1 switches to text mode, a PDU-mode command is refused with 302 and a WARN line
    // is logged.
    EXPECT_EQ("AT+CMGL=4\r\r\n+CMS ERROR: 302\r\n", send("AT+CMGL=4\r"));
    EXPECT_TRUE(logged("WARN PDU-mode command in text mode: +CMGL=4"));
}

TEST_F(SimCommandsTest, RestartForgetsTheSessionAndSendsItsLines) {
    settings({"pin=1234"});
    // An empty flag list leaves echo on, so the state built up below can be seen to reset.
    setFlags({});
    send("AT+CPIN=1234\r");
    send("ATE0\r");
    send("AT+CMEE=2\r");
    send("AT+CNMI=2,1,0,2,0\r");
    // Echo is off since ATE0, and the state from here on is meant to be lost: the PIN entry, ATE0,
    // +CMEE=2, +CNMI and the open +CMGS prompt.
    send("AT+CMGS=23\r");  // a PDU entry under way is lost
    output.clear();
    // Each restart line is written framed in CR LF, in the order given.
    session.restart({"RDY", "+CPIN: SIM PIN", "SMS Ready"});
    EXPECT_EQ("\r\nRDY\r\n\r\n+CPIN: SIM PIN\r\n\r\nSMS Ready\r\n", output);
    const struct {
        const char* command;
        const char* answer;
    } after[] = {
        {"AT\r", "AT\r\r\nOK\r\n"},  // echo on again
        {"AT+CPIN?\r", "AT+CPIN?\r\r\n+CPIN: SIM PIN\r\n\r\nOK\r\n"},
        {"AT+CMEE?\r", "AT+CMEE?\r\r\n+CMEE: 1\r\n\r\nOK\r\n"},
        {"AT+CMGF?\r", "AT+CMGF?\r\r\n+CMGF: 1\r\n\r\nOK\r\n"},
        {"AT+CNMI?\r", "AT+CNMI?\r\r\n+CNMI: 2,0,0,0,0\r\n\r\nOK\r\n"},
    };
    // After the restart, echo is on again, the PIN is asked for again, and +CMEE and +CNMI are
    // back at 1 and all zeros. The modem is in text mode, because nothing sends +CMGF=0 here.
    for (const auto& c : after) EXPECT_EQ(c.answer, send(c.command)) << c.command;
    EXPECT_TRUE(logged("RESTART"));
}

TEST_F(SimCommandsTest, RestartAskedForInTheControlDirectory) {
    // There is no DIR/restart file, so no restart is asked for.
    EXPECT_FALSE(session.restartIfAsked());
    dir.writeFile("restart", "");
    output.clear();
    // An empty restart file gives the default start-up lines. A file with lines replaces them, and
    // each request is consumed.
    EXPECT_TRUE(session.restartIfAsked());
    EXPECT_EQ("\r\nRDY\r\n\r\n+CFUN: 1\r\n\r\n+CPIN: READY\r\n\r\nCall Ready\r\n\r\nSMS Ready\r\n",
              output);
    dir.writeFile("restart", "^SYSSTART\n");
    output.clear();
    EXPECT_TRUE(session.restartIfAsked());
    EXPECT_EQ("\r\n^SYSSTART\r\n", output);
    EXPECT_FALSE(session.restartIfAsked()) << "used up";
}

TEST_F(SimCommandsTest, RestartStartsTheBusyWindowAgain) {
    settings({"sim-busy=3"});
    // sim-busy is set with settings(), not at power-on, so the 5000 ms have already passed the 3 s
    // window.
    tick(5000);
    setFlags({"no-echo"});
    EXPECT_EQ("\r\nOK\r\n", send("AT+CMGL=4\r")) << "the start-up window is over";
    // The restart starts a new 3000 ms busy window from the current clock.
    session.restart({});
    EXPECT_EQ("\r\n+CMS ERROR: 314\r\n", send("AT+CPMS?\r"));
    tick(3000);
    EXPECT_EQ("\r\n+CPIN: READY\r\n\r\nOK\r\n", send("AT+CPIN?\r"));
}

TEST_F(SimCommandsTest, AnswersInARowThenNormalAgain) {
    setFlags({"no-echo"});
    // errors=2 makes the next two commands answer with error-answer in place of their result.
    // AT+CMGS then gets no prompt, and the third command is answered normally.
    settings({"errors=2", "error-answer=+CMS ERROR: 500"});
    EXPECT_EQ("\r\n+CMS ERROR: 500\r\n", send("AT\r"));
    EXPECT_EQ("\r\n+CMS ERROR: 500\r\n", send("AT+CMGS=23\r")) << "no prompt";
    EXPECT_EQ("\r\nOK\r\n", send("AT\r"));
    // When the count is used up, the errors= line is removed from DIR/settings.
    EXPECT_EQ(std::string::npos, readFileText(temp.at("settings")).find("errors=")) << "used up";

    send("AT+CMEE=2\r");
    settings({"errors=all", "error-answer=+CME ERROR: 100"});
    // With errors=all, every command gets the error. Under +CMEE=2, code 100 is written as
    // "unknown". An empty errors= value ends the errors.
    for (int i = 0; i < 3; ++i) EXPECT_EQ("\r\n+CME ERROR: unknown\r\n", send("AT\r"));
    settings({"errors=", "error-answer=ERROR"});
    EXPECT_EQ("\r\nOK\r\n", send("AT\r"));
}

TEST_F(SimCommandsTest, OtherFinalResultsForChosenCommands) {
    FinalResults finals(dir);
    const struct {
        const char* command;
        const char* result;
    } cases[] = {
        {"AT+CSCS=\"GSM\"", "COMMAND NOT SUPPORT"},
        {"ATD+4912345;", "NO CARRIER"},
        {"ATD+4967890;", "BUSY"},
        {"ATA", "NO ANSWER"},
        {"ATD123", "NO DIALTONE"},
    };
    // FinalResults accepts only result names it knows, so "MAYBE" is refused.
    for (const auto& c : cases) ASSERT_TRUE(finals.add(c.command, c.result));
    EXPECT_FALSE(finals.add("AT", "MAYBE"));
    for (const auto& c : cases) {
        EXPECT_EQ(std::string(c.command) + "\r\r\n" + c.result + "\r\n",
                  send(std::string(c.command) + "\r"));
    }
    // The command is matched regardless of case, and the result is given again on every send until
    // clear().
    EXPECT_EQ("at+cscs=\"GSM\"\r\r\nCOMMAND NOT SUPPORT\r\n", send("at+cscs=\"GSM\"\r"))
        << "named as DIR/late names commands, again and again";
    finals.clear();
    EXPECT_EQ("AT+CSCS=\"GSM\"\r\r\nOK\r\n", send("AT+CSCS=\"GSM\"\r"));
}

}  // namespace
}  // namespace modemsim
