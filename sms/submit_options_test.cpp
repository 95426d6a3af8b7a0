// The relative validity period and the SMS-SUBMIT octets the options change.
//
// The periods come from the relative form's table (3GPP TS 23.040, TP-VP
// relative format): each row's octet was worked out by hand from it. The
// PDUs were written by hand from the encoder's plain PDU for "hello"
// (pdu_encoder_test.cpp) and checked once with python3-gammu 3.2
// (gammu.DecodePDU): the class, the validity and the text it reads are in
// each row's comment.
#include "sms/submit_options.h"

#include <gtest/gtest.h>

#include <string>

#include "sms/gsm_charset.h"
#include "sms/pdu_encoder.h"
#include "sms/text_parts.h"

namespace {

constexpr long kHour = 60;
constexpr long kDay = 24 * kHour;
constexpr long kWeek = 7 * kDay;

TEST(SubmitOptionsTest, PeriodsRoundUpToTheNextStep) {
    struct Case {
        long minutes;
        int octet;
    } const cases[] = {
        {1, 0},  // below the first step: 5 minutes
        {5, 0},
        {6, 1},  // 10 minutes
        {30, 5},
        {12 * kHour, 143},       // last 5-minute step
        {12 * kHour + 1, 144},   // 12 h 30 min
        {12 * kHour + 30, 144},
        {12 * kHour + 31, 145},
        {kDay, 167},             // last 30-minute step
        {kDay + 1, 168},         // 2 days
        {2 * kDay, 168},
        {2 * kDay + 1, 169},
        {7 * kDay, 173},
        {30 * kDay, 196},        // last day step
        {30 * kDay + 1, 197},    // 5 weeks
        {5 * kWeek, 197},
        {5 * kWeek + 1, 198},
        {63 * kWeek, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.minutes);
        EXPECT_EQ(c.octet, relativeValidityPeriod(c.minutes));
    }
}

TEST(SubmitOptionsTest, PeriodsOutsideTheFormAreRefused) {
    for (long minutes : {0L, -1L, 63 * kWeek + 1, 100 * kWeek}) {
        SCOPED_TRACE(minutes);
        EXPECT_EQ(-1, relativeValidityPeriod(minutes));
    }
}

TEST(SubmitOptionsTest, OctetsStandForTheirPeriods) {
    struct Case {
        int octet;
        long minutes;
    } const cases[] = {
        {0, 5},           {143, 12 * kHour}, {144, 12 * kHour + 30}, {167, kDay},
        {168, 2 * kDay},  {196, 30 * kDay},  {197, 5 * kWeek},       {255, 63 * kWeek},
        {-1, -1},         {256, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.octet);
        EXPECT_EQ(c.minutes, relativeValidityMinutes(c.octet));
    }
}

SubmitOptions optionsOf(bool statusReport, bool flash, int validityPeriod) {
    SubmitOptions options;
    options.statusReport = statusReport;
    options.flash = flash;
    options.validityPeriod = validityPeriod;
    return options;
}

struct OptionsCase {
    const char* name;
    SubmitOptions options;
    const char* pdu;
    int tpduLength;
};

TEST(SubmitOptionsTest, SevenBitSubmitCarriesTheOptions) {
    const OptionsCase cases[] = {
        // gammu: class -1, validity NA, "hello"
        {"no status report", optionsOf(false, false, -1),
         "04912143F5010005912143F5000005E8329BFD06", 15},
        // gammu: class 0, validity NA
        {"flash", optionsOf(true, true, -1), "04912143F5210005912143F5001005E8329BFD06", 15},
        // gammu: class -1, validity 1440M
        {"validity of one day", optionsOf(true, false, 167),
         "04912143F5310005912143F50000A705E8329BFD06", 16},
        // gammu: class 0, validity 720M
        {"all three", optionsOf(false, true, 143), "04912143F5110005912143F500108F05E8329BFD06",
         16},
    };
    GsmCharset charset;
    for (const OptionsCase& c : cases) {
        SCOPED_TRACE(c.name);
        char pdu[GsmCharset::kPduSize];
        int tpduLength = -1;
        ASSERT_EQ(pdu, encodeSubmit(charset, "+12345", "+12345", "hello", c.options, tpduLength,
                                    pdu, sizeof pdu));
        EXPECT_EQ(c.pdu, std::string(pdu));
        EXPECT_EQ(c.tpduLength, tpduLength);

        SubmitPdu part;
        ASSERT_TRUE(encodeSubmitPart("+12345", "+12345", planParts("hello"), 0, 0, c.options,
                                     part));
        EXPECT_EQ(c.pdu, part.hex);
        EXPECT_EQ(c.tpduLength, part.tpduLength);
    }
}

TEST(SubmitOptionsTest, Ucs2FlashPartWithValidity) {
    // gammu: class 0, validity 1440M, Unicode_No_Compression, U+4F60.
    SubmitPdu part;
    ASSERT_TRUE(encodeSubmitPart("+12345", "+12345", planParts("\xE4\xBD\xA0"), 0, 0,
                                 optionsOf(true, true, 167), part));
    EXPECT_EQ("04912143F5310005912143F50018A7024F60", part.hex);
    EXPECT_EQ(13, part.tpduLength);
}

TEST(SubmitOptionsTest, EveryPartOfALongMessageCarriesTheOptions) {
    // 161 characters make two 7-bit parts; each has TP-UDHI, TP-VPF 10 and no
    // TP-SRR (first octet 0x51), class 0 (TP-DCS 0x10) and the period 0xAD.
    const PartPlan plan = planParts(std::string(161, 'a'));
    ASSERT_EQ(2u, plan.parts.size());
    for (size_t index = 0; index < 2; ++index) {
        SCOPED_TRACE(index);
        SubmitPdu part;
        ASSERT_TRUE(encodeSubmitPart("", "+12345", plan, index, 7, optionsOf(false, true, 0xAD),
                                     part));
        EXPECT_EQ("00510005912143F50010AD", part.hex.substr(0, 22));
        EXPECT_EQ(index == 0 ? "050003070201" : "050003070202", part.hex.substr(24, 12));
    }
}

}  // namespace
