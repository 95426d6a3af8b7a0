// The network answers read from modems' own words: the examples of 3GPP TS
// 27.007 (7.2 +CREG, 7.3 +COPS, 8.5 +CSQ, 10.1.22 +CEREG) and of the SIMCom,
// Quectel and Huawei AT manuals, whole replies with echo and OK as a modem
// sends them, and the forms that say nothing.
#include "phone/network_replies.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

TEST(RegistrationReplyTest, StateOfQueryAnswersAndUnsolicitedLines) {
    const std::optional<Registration> none;
    const struct {
        const char* reply;
        bool eps;
        bool query;
        std::optional<Registration> expected;
    } cases[] = {
        // Query answers: "<n>,<stat>[,<lac>,<ci>[,<AcT>]]".
        {"AT+CREG?\r\r\n+CREG: 0,1\r\n\r\nOK\r\n", false, true, Registration::kHome},
        {"\r\n+CREG: 0,5\r\n\r\nOK\r\n", false, true, Registration::kRoaming},
        {"\r\n+CREG: 0,2\r\n\r\nOK\r\n", false, true, Registration::kSearching},  // SIM800, no network yet
        {"\r\n+CREG: 1,3\r\n\r\nOK\r\n", false, true, Registration::kDenied},
        {"\r\n+CREG: 0,0\r\n\r\nOK\r\n", false, true, Registration::kNotRegistered},
        {"\r\n+CREG: 0,4\r\n\r\nOK\r\n", false, true, Registration::kUnknown},
        {"\r\n+CREG: 2,1,\"1A2B\",\"3C4D\"\r\n\r\nOK\r\n", false, true, Registration::kHome},
        {"\r\n+CREG: 2,5,\"00C3\",\"0000A13F\",7\r\n\r\nOK\r\n", false, true,
         Registration::kRoaming},  // SIM7600 with the access technology
        {"\r\n+CEREG: 0,1\r\n\r\nOK\r\n", true, true, Registration::kHome},  // Quectel EC25
        {"\r\n+CEREG: 2,1,\"1A2B\",\"01A2B3C4\",7\r\n\r\nOK\r\n", true, true, Registration::kHome},
        {"\r\n+CEREG: 0,2\r\n\r\nOK\r\n", true, true, Registration::kSearching},
        // The SMS-only and emergency states of E-UTRAN.
        {"\r\n+CEREG: 0,6\r\n\r\nOK\r\n", true, true, Registration::kHome},
        {"\r\n+CEREG: 0,7\r\n\r\nOK\r\n", true, true, Registration::kRoaming},
        {"\r\n+CEREG: 0,8\r\n\r\nOK\r\n", true, true, Registration::kNotRegistered},
        // Unsolicited: "<stat>[,<lac>,<ci>]".
        {"\r\n+CREG: 1\r\n", false, false, Registration::kHome},
        {"\r\n+CREG: 5,\"1A2B\",\"3C4D\"\r\n", false, false, Registration::kRoaming},
        {"+CEREG: 3", true, false, Registration::kDenied},
        // Unsolicited lines before the answer are other lines.
        {"\r\nRING\r\n\r\n+CREG: 0,1\r\n\r\nOK\r\n", false, true, Registration::kHome},
        // What tells nothing.
        {"\r\n+CREG: 0,1\r\n\r\nOK\r\n", true, true, none},  // asked the other one
        {"\r\nERROR\r\n", false, true, none},
        {"\r\n+CREG: 0\r\n\r\nOK\r\n", false, true, none},
        {"\r\n+CREG: 0,11\r\n\r\nOK\r\n", false, true, none},
        {"\r\n+CREG: 0,x\r\n\r\nOK\r\n", false, true, none},
        {"\r\n+CREG: ,\r\n\r\nOK\r\n", false, true, none},
        {"", false, true, none},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parseRegistration(c.reply, c.eps, c.query), c.expected) << c.reply;
    }
}

TEST(RegistrationReplyTest, BetterOfTwoPrefersRegisteredAndHome) {
    using R = Registration;
    const struct {
        R first, second, better;
    } cases[] = {
        {R::kSearching, R::kHome, R::kHome},   {R::kHome, R::kDenied, R::kHome},
        {R::kRoaming, R::kHome, R::kHome},     {R::kRoaming, R::kSearching, R::kRoaming},
        {R::kDenied, R::kRoaming, R::kRoaming}, {R::kDenied, R::kSearching, R::kDenied},
        {R::kNotRegistered, R::kUnknown, R::kNotRegistered},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(betterRegistration(c.first, c.second), c.better)
            << static_cast<int>(c.first) << " " << static_cast<int>(c.second);
    }
    EXPECT_TRUE(isRegistered(R::kHome));
    EXPECT_TRUE(isRegistered(R::kRoaming));
    for (R r : {R::kNotRegistered, R::kSearching, R::kDenied, R::kUnknown}) {
        EXPECT_FALSE(isRegistered(r));
    }
}

TEST(SignalReplyTest, RssiToDbmAsTs27007Says) {
    const std::optional<int> none;
    const struct {
        const char* reply;
        std::optional<int> dbm;
    } cases[] = {
        {"\r\n+CSQ: 0,0\r\n\r\nOK\r\n", -113},  // -113 dBm or less
        {"\r\n+CSQ: 1,0\r\n\r\nOK\r\n", -111},
        {"\r\n+CSQ: 2,0\r\n\r\nOK\r\n", -109},
        {"AT+CSQ\r\r\n+CSQ: 28,0\r\n\r\nOK\r\n", -57},  // Quectel EC25 manual
        {"\r\n+CSQ: 20,99\r\n\r\nOK\r\n", -73},
        {"\r\n+CSQ: 30,99\r\n\r\nOK\r\n", -53},
        {"\r\n+CSQ: 31,99\r\n\r\nOK\r\n", -51},  // -51 dBm or more
        {"\r\n+CSQ: 99,99\r\n\r\nOK\r\n", none},  // not known or not detectable
        {"\r\n+CSQ: 32,0\r\n\r\nOK\r\n", none},
        {"\r\n+CSQ: 100,99\r\n\r\nOK\r\n", none},  // TD-SCDMA's 100-191 are another scale
        {"\r\n+CSQ: -1,0\r\n\r\nOK\r\n", none},
        {"\r\n+CSQ: 17\r\n\r\nOK\r\n", none},
        {"\r\n^RSSI:18\r\n", none},  // Huawei's unsolicited signal line is no +CSQ answer
        {"\r\nERROR\r\n", none},
    };
    for (const auto& c : cases) EXPECT_EQ(parseSignalDbm(c.reply), c.dbm) << c.reply;
}

TEST(OperatorReplyTest, NameOfTheOperatorWhenThereIsOne) {
    const std::optional<std::string> none;
    const struct {
        const char* reply;
        std::optional<std::string> name;
    } cases[] = {
        {"\r\n+COPS: 0,0,\"CHINA MOBILE\",7\r\n\r\nOK\r\n", std::string("CHINA MOBILE")},  // Quectel
        {"AT+COPS?\r\r\n+COPS: 0,0,\"CHINA MOBILE CMCC\"\r\n\r\nOK\r\n",
         std::string("CHINA MOBILE CMCC")},  // SIM800
        {"\r\n+COPS: 1,0,\"Vodafone.de\",2\r\n\r\nOK\r\n", std::string("Vodafone.de")},
        {"\r\n+COPS: 0,2,\"46000\",7\r\n\r\nOK\r\n", std::string("46000")},  // numeric form, as given
        {"\r\n+COPS: 0,0,\"AT&T, Inc\",2\r\n\r\nOK\r\n", std::string("AT&T, Inc")},
        {"\r\n+COPS: 0\r\n\r\nOK\r\n", none},  // not registered: only the mode
        {"\r\n+COPS: 2\r\n\r\nOK\r\n", none},  // deregistered
        {"\r\n+COPS: 0,0,Simulated\r\n\r\nOK\r\n", none},  // unquoted
        {"\r\nCOMMAND NOT SUPPORT\r\n", none},
    };
    for (const auto& c : cases) EXPECT_EQ(parseOperatorName(c.reply), c.name) << c.reply;
}

TEST(CmsErrorReplyTest, CodeOfARefusal) {
    const struct {
        const char* reply;
        int code;
    } cases[] = {
        {"\r\n+CMS ERROR: 331\r\n", 331},  // no network service
        {"\r\n+CMS ERROR: 332\r\n", 332},  // network time-out
        {"0011000B91...\x1a\r\n+CMS ERROR: 500\r\n", 500},
        {"\r\n+CMS ERROR: 38\r\n", 38},
        {"\r\n+CMS ERROR: unknown error\r\n", -1},
        {"\r\nERROR\r\n", -1},
        {"\r\n+CMGS: 4\r\n\r\nOK\r\n", -1},
    };
    for (const auto& c : cases) EXPECT_EQ(parseCmsError(c.reply), c.code) << c.reply;
}

}  // namespace
