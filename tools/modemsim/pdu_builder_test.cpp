#include "tools/modemsim/pdu_builder.h"

#include <gtest/gtest.h>

namespace modemsim {
namespace {

// The service-centre part of every PDU the simulated modem builds.
const std::string kSca = "07915155000001F0";

PduTime sampleTime(int zoneQuarters = 0) {
    PduTime time;
    time.year = 2003;
    time.month = 4;
    time.day = 17;
    time.hour = 15;
    time.minute = 23;
    time.second = 52;
    time.zoneQuarters = zoneQuarters;
    return time;
}

struct DeliverCase {
    const char* name;
    const char* number;
    const char* text;
    TextCoding coding;
    const char* tpdu;  // everything after the service-centre part
};

void PrintTo(const DeliverCase& c, std::ostream* os) { *os << c.name; }

class DeliverTest : public testing::TestWithParam<DeliverCase> {};

TEST_P(DeliverTest, BuildsTheExpectedPdu) {
    const DeliverCase& c = GetParam();
    std::string pdu, error;
    ASSERT_TRUE(buildDeliver(c.number, c.text, c.coding, sampleTime(), &pdu, &error)) << error;
    EXPECT_EQ(kSca + c.tpdu, pdu);
    EXPECT_EQ(static_cast<int>(std::string(c.tpdu).size() / 2), tpduLength(pdu));
}

INSTANTIATE_TEST_SUITE_P(
    Texts, DeliverTest,
    testing::Values(DeliverCase{"Gsm7", "+12345", "hello", TextCoding::kGsm7,
                                "0405912143F500003040715132250005E8329BFD06"},
                    DeliverCase{"NationalNumberEvenDigits", "1234", "hello", TextCoding::kGsm7,
                                "040481214300003040715132250005E8329BFD06"},
                    // "[" costs two septets: escape 1B and 3C.
                    DeliverCase{"EscapedCharacter", "+12345", "a[b", TextCoding::kGsm7,
                                "0405912143F500003040715132250004E10D4F0C"},
                    DeliverCase{"EuroSign", "+12345", "\xE2\x82\xAC", TextCoding::kGsm7,
                                "0405912143F5000030407151322500029B32"},
                    // "@" is septet 0, which must not be taken for the end of the text.
                    DeliverCase{"AtSignIsSeptetZero", "+12345", "@", TextCoding::kGsm7,
                                "0405912143F500003040715132250001"
                                "00"},
                    DeliverCase{"EmptyText", "+12345", "", TextCoding::kGsm7,
                                "0405912143F500003040715132250000"},
                    DeliverCase{"Ucs2", "+12345", "H\xC5\x91", TextCoding::kUcs2,
                                "0405912143F5000830407151322500040048"
                                "0151"}),
    [](const testing::TestParamInfo<DeliverCase>& info) { return info.param.name; });

TEST(PduTimeTest, ZoneIsQuartersInSwappedDigitsWithSignBit) {
    std::string east, west, error;
    ASSERT_TRUE(buildDeliver("+1", "", TextCoding::kGsm7, sampleTime(8), &east, &error));
    ASSERT_TRUE(buildDeliver("+1", "", TextCoding::kGsm7, sampleTime(-20), &west, &error));
    // The time stamp is the 7 octets before the user-data length.
    EXPECT_EQ("30407151322580", east.substr(east.size() - 16, 14));
    EXPECT_EQ("3040715132250A", west.substr(west.size() - 16, 14));
}

TEST(DeliverLimitsTest, OneMessageHoldsAtMost160SeptetsOr70Ucs2Characters) {
    std::string pdu, error;
    EXPECT_TRUE(
        buildDeliver("+1", std::string(160, 'x'), TextCoding::kGsm7, sampleTime(), &pdu, &error));
    EXPECT_FALSE(
        buildDeliver("+1", std::string(161, 'x'), TextCoding::kGsm7, sampleTime(), &pdu, &error));
    EXPECT_FALSE(buildDeliver("+1", std::string(159, 'x') + "[", TextCoding::kGsm7, sampleTime(),
                              &pdu, &error));
    EXPECT_TRUE(
        buildDeliver("+1", std::string(70, 'x'), TextCoding::kUcs2, sampleTime(), &pdu, &error));
    EXPECT_FALSE(
        buildDeliver("+1", std::string(71, 'x'), TextCoding::kUcs2, sampleTime(), &pdu, &error));
}

TEST(DeliverLimitsTest, RefusesWhatCannotBeSent) {
    const struct {
        const char* number;
        const char* text;
        TextCoding coding;
    } cases[] = {
        {"+12a45", "hi", TextCoding::kGsm7},                  // not a number
        {"+", "hi", TextCoding::kGsm7},                       // no digits
        {"+123456789012345678901", "hi", TextCoding::kGsm7},  // 21 digits
        {"+1", "\xE6\x97\xA5", TextCoding::kGsm7},            // no GSM 7-bit form
        {"+1", "\xF0\x9F\x98\x80", TextCoding::kUcs2},        // outside UCS-2
        {"+1", "\xC3", TextCoding::kGsm7},                    // cut UTF-8 sequence
        {"+1", "\xC0\xAF", TextCoding::kUcs2},                // overlong UTF-8
    };
    for (const auto& c : cases) {
        std::string pdu, error;
        EXPECT_FALSE(buildDeliver(c.number, c.text, c.coding, sampleTime(), &pdu, &error))
            << c.number << " " << c.text;
        EXPECT_FALSE(error.empty());
    }
}

TEST(StatusReportTest, CarriesReferenceRecipientTimesAndStatus) {
    std::string pdu, error;
    ASSERT_TRUE(buildStatusReport("+12345", 42, 0, false, sampleTime(), &pdu, &error)) << error;
    EXPECT_EQ(kSca +
                  "062A05912143F5"
                  "30407151322500"
                  "30407151322500"
                  "00",
              pdu);
    ASSERT_TRUE(buildStatusReport("+12345", 42, 32, true, sampleTime(), &pdu, &error)) << error;
    EXPECT_EQ(kSca +
                  "062A05912143F5"
                  "30407151322500"
                  "00000000000000"
                  "20",
              pdu);
    EXPECT_FALSE(buildStatusReport("+12345", 256, 0, false, sampleTime(), &pdu, &error));
}

TEST(TpduLengthTest, CountsOctetsAfterTheServiceCentrePart) {
    EXPECT_EQ(15, tpduLength("04912143F5210005912143F5000005E8329BFD06"));
    EXPECT_EQ(2, tpduLength("00ABCD"));
    EXPECT_EQ(0, tpduLength("01AB"));
    EXPECT_EQ(-1, tpduLength("05AB"));   // shorter than its service-centre part
    EXPECT_EQ(-1, tpduLength("04912"));  // odd
    EXPECT_EQ(-1, tpduLength("04G1"));   // not hex
    EXPECT_EQ(-1, tpduLength(""));
}

}  // namespace
}  // namespace modemsim
