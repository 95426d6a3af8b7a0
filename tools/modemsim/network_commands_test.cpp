// Registration, signal and operator once DIR/settings holds a setting, with
// the answers of 3GPP TS 27.007 7.2 (+CREG), 10.1.22 (+CEREG), 8.5 (+CSQ)
// and 7.3 (+COPS); and sends refused while the modem is not registered
// (TS 27.005 3.2.5: +CMS ERROR: 331 no network service).
#include <gtest/gtest.h>

#include "tools/modemsim/testing/modem_session_fixture.h"

namespace modemsim {
namespace {

// An SMS-SUBMIT to +46708251358, "hellohello" (row ofono-simple-submit of
// sms/testdata/real-pdus.tsv), 23 TPDU octets.
const char kSubmit[] = "0011000B916407281553F80000AA0AE8329BFD4697D9EC37";

using NetworkCommandsTest = ModemSessionFixture;

TEST_F(NetworkCommandsTest, QueriesAnswerTheSetStates) {
    setFlags({"no-echo"});
    const struct {
        std::vector<std::string> settings;
        const char* command;
        const char* answer;
    } cases[] = {
        {{"imei=356938035643809"}, "AT+CREG?\r", "\r\n+CREG: 0,1\r\n\r\nOK\r\n"},
        {{"creg=5"}, "AT+CREG?\r", "\r\n+CREG: 0,5\r\n\r\nOK\r\n"},
        {{"creg=2"}, "AT+CREG?\r", "\r\n+CREG: 0,2\r\n\r\nOK\r\n"},
        {{}, "AT+CEREG?\r", "\r\nERROR\r\n"},  // a modem without LTE
        {{"cereg=1"}, "AT+CEREG?\r", "\r\n+CEREG: 0,1\r\n\r\nOK\r\n"},
        {{}, "AT+CSQ\r", "\r\n+CSQ: 20,99\r\n\r\nOK\r\n"},
        {{"csq=31,0"}, "AT+CSQ\r", "\r\n+CSQ: 31,0\r\n\r\nOK\r\n"},
        {{"csq=99,99"}, "AT+CSQ\r", "\r\n+CSQ: 99,99\r\n\r\nOK\r\n"},
        {{"creg=1", "operator=Vodafone.de", "act=0"}, "AT+COPS?\r",
         "\r\n+COPS: 0,0,\"Vodafone.de\",0\r\n\r\nOK\r\n"},
        {{"act=7"}, "AT+COPS?\r", "\r\n+COPS: 0,0,\"Vodafone.de\",7\r\n\r\nOK\r\n"},
        {{"creg=3", "cereg=0"}, "AT+COPS?\r", "\r\n+COPS: 0\r\n\r\nOK\r\n"},  // not registered
    };
    for (const auto& c : cases) {
        if (!c.settings.empty()) settings(c.settings);
        EXPECT_EQ(c.answer, send(c.command)) << c.command;
    }
}

TEST_F(NetworkCommandsTest, LocationWithModeTwo) {
    setFlags({"no-echo"});
    settings({"creg=1", "cereg=1"});
    EXPECT_EQ("\r\nOK\r\n", send("AT+CREG=2\r"));
    EXPECT_EQ("\r\n+CREG: 2,1,\"1A2B\",\"3C4D\"\r\n\r\nOK\r\n", send("AT+CREG?\r"));
    EXPECT_EQ("\r\nOK\r\n", send("AT+CEREG=2\r"));
    EXPECT_EQ("\r\n+CEREG: 2,1,\"1A2B\",\"01A2B3C4\"\r\n\r\nOK\r\n", send("AT+CEREG?\r"));
    EXPECT_EQ("\r\nERROR\r\n", send("AT+CREG=3\r"));
}

TEST_F(NetworkCommandsTest, ChangesAreAnnouncedAfterCregOne) {
    setFlags({"no-echo"});
    settings({"creg=1"});
    EXPECT_EQ("", tick(200)) << "not asked for";
    settings({"creg=2"});
    EXPECT_EQ("", tick(200)) << "still not asked for";
    send("AT+CREG=1\r");
    EXPECT_EQ("", tick(200)) << "no change since";
    settings({"creg=1"});
    EXPECT_EQ("\r\n+CREG: 1\r\n", tick(200));
    EXPECT_EQ("", tick(200)) << "once";
    settings({"creg=0"});
    EXPECT_EQ("\r\n+CREG: 0\r\n", tick(200));
    EXPECT_TRUE(logged("URC +CREG: 0"));
    send("AT+CREG=0\r");
    settings({"creg=5"});
    EXPECT_EQ("", tick(200));
}

TEST_F(NetworkCommandsTest, SimReadinessShowsInTheRegistration) {
    setFlags({"no-echo"});
    powerOnWith({"sim-busy=2", "creg=1"});
    send("AT+CREG=1\r");
    EXPECT_EQ("\r\n+CREG: 1,0\r\n\r\nOK\r\n", send("AT+CREG?\r"));
    EXPECT_EQ("\r\n+CREG: 1\r\n", tick(2000)) << "registered once the SIM is ready";
}

TEST_F(NetworkCommandsTest, SendsAreRefusedWhileNotRegistered) {
    setFlags({"no-echo"});
    const struct {
        std::vector<std::string> settings;
        const char* answer;
    } cases[] = {
        {{"creg=0"}, "\r\n+CMS ERROR: 331\r\n"},
        {{"creg=2"}, "\r\n+CMS ERROR: 331\r\n"},
        {{"creg=3", "unregistered-error=38"}, "\r\n+CMS ERROR: 38\r\n"},
        {{"creg=4"}, "\r\n+CMS ERROR: 38\r\n"},
        {{"creg=5"}, "\r\n+CMGS: 1\r\n\r\nOK\r\n"},
        {{"creg=0", "cereg=1"}, "\r\n+CMGS: 2\r\n\r\nOK\r\n"},  // on LTE
        {{"creg=1", "cereg=0"}, "\r\n+CMGS: 3\r\n\r\nOK\r\n"},
    };
    for (const auto& c : cases) {
        settings(c.settings);
        EXPECT_EQ("\r\n> ", send("AT+CMGS=23\r"));
        EXPECT_EQ(c.answer, send(std::string(kSubmit) + "\x1A")) << c.settings[0];
    }
    EXPECT_TRUE(logged("REFUSED err=331 to=+46708251358 coding=gsm7 text=hellohello"));
}

}  // namespace
}  // namespace modemsim
