/*
 * Checks the PDU builder against fixed hex PDUs: single SMS-DELIVERs in both codings, the class
 * rewrite, the time-zone octet, the size limits and refusals, multi-part messages compared with
 * Gammu's parts, codingFor, status reports and tpduLength. Every expected PDU is kSca followed by
 * the TPDU, since the builder always writes the same service centre. sampleTime fixes the stamp so
 * that the expected strings stay constant, and only its zone varies between cases.
 */
#include "tools/modemsim/pdu_builder.h"

#include <gtest/gtest.h>

#include <vector>

namespace modemsim {
namespace {

// The service-centre part of every PDU the simulated modem builds.
const std::string kSca = "07915155000001F0";

// Each field is written as two swapped digits, so hour 15 becomes "51" and minute 23 becomes "32";
// with zone 0 the seventh octet is "00".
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

// One single-message case: the sender, the UTF-8 text and coding passed to buildDeliver, and the
// TPDU it must produce.
struct DeliverCase {
    const char* name;
    const char* number;
    const char* text;
    TextCoding coding;
    const char* tpdu;  // everything after the service-centre part
};

// Lets gtest print a case by its name instead of dumping the struct's bytes.
void PrintTo(const DeliverCase& c, std::ostream* os) { *os << c.name; }

class DeliverTest : public testing::TestWithParam<DeliverCase> {};

// Besides the exact PDU, the length tpduLength reports must equal the TPDU's hex length divided by
// two.
TEST_P(DeliverTest, BuildsTheExpectedPdu) {
    const DeliverCase& c = GetParam();
    std::string pdu, error;
    ASSERT_TRUE(buildDeliver(c.number, c.text, c.coding, sampleTime(), &pdu, &error)) << error;
    EXPECT_EQ(kSca + c.tpdu, pdu);
    EXPECT_EQ(static_cast<int>(std::string(c.tpdu).size() / 2), tpduLength(pdu));
}

// In the first case "+12345" gives 05, 91 and 2143F5, then PID 00 and DCS 00, the stamp, and
// TP-UDL 05 for five septets; the national number gets type 81 and no F fill because it has an
// even digit count.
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
                                "0151"},
                    // U+1F600 in UTF-16: the surrogate pair D83D DE00.
                    DeliverCase{"EmojiIsASurrogatePair", "+12345", "a\xF0\x9F\x98\x80",
                                TextCoding::kUcs2,
                                "0405912143F5000830407151322500060061"
                                "D83DDE00"}),
    [](const testing::TestParamInfo<DeliverCase>& info) { return info.param.name; });

// The class bit (0x10) and the class in the data coding scheme, after
// 3GPP TS 23.038 4: class 2 (the SIM's) in GSM 7-bit is 0x12, class 1 in
// UCS-2 0x19, class 0 (shown at once) 0x10, class 3 0x13.
TEST(MessageClassTest, SetsTheClassInTheDataCodingScheme) {
    struct Case {
        const char* tpdu;
        int messageClass;
        const char* expected;  // nullptr: refused, the PDU unchanged
    };
    // Cases that succeed change only the DCS octet, from 00 to 12, 10 or 13, and from 08 to 19;
    // the short PDU stops before any DCS.
    const Case cases[] = {
        {"0405912143F500003040715132250005E8329BFD06", 2,
         "0405912143F500123040715132250005E8329BFD06"},
        {"0405912143F500003040715132250005E8329BFD06", 0,
         "0405912143F500103040715132250005E8329BFD06"},
        {"040481214300003040715132250005E8329BFD06", 3,  // an even number of digits
         "040481214300133040715132250005E8329BFD06"},
        {"0405912143F50008304071513225000400480151", 1,
         "0405912143F50019304071513225000400480151"},
        {"0405912143F500003040715132250005E8329BFD06", 4, nullptr},
        {"0405912143F500003040715132250005E8329BFD06", -1, nullptr},
        // Already a class: not a PDU this builder makes.
        {"0405912143F500123040715132250005E8329BFD06", 1, nullptr},
        {"0405912143F5", 2, nullptr},
    };
    for (const Case& c : cases) {
        // Labels every failure with the PDU and class, because all the cases run in one test.
        SCOPED_TRACE(std::string(c.tpdu) + " class " + std::to_string(c.messageClass));
        std::string pdu = kSca + c.tpdu;
        // A refusal must also leave the PDU byte for byte as it was, which the next line checks.
        EXPECT_EQ(c.expected != nullptr, setMessageClass(c.messageClass, &pdu));
        EXPECT_EQ(kSca + (c.expected != nullptr ? c.expected : c.tpdu), pdu);
    }
}

TEST(PduTimeTest, ZoneIsQuartersInSwappedDigitsWithSignBit) {
    std::string east, west, error;
    // Eight quarters east gives the zone octet 80, and twenty quarters west gives 02 with the sign
    // bit, 0A.
    ASSERT_TRUE(buildDeliver("+1", "", TextCoding::kGsm7, sampleTime(8), &east, &error));
    ASSERT_TRUE(buildDeliver("+1", "", TextCoding::kGsm7, sampleTime(-20), &west, &error));
    // The time stamp is the 7 octets before the user-data length.
    EXPECT_EQ("30407151322580", east.substr(east.size() - 16, 14));
    EXPECT_EQ("3040715132250A", west.substr(west.size() - 16, 14));
}

// "[" costs two septets, so 159 characters plus "[" need 161; the emoji needs two units, so 69
// plus the emoji need 71.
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
    EXPECT_FALSE(buildDeliver("+1", std::string(69, 'x') + "\xF0\x9F\x98\x80", TextCoding::kUcs2,
                              sampleTime(), &pdu, &error))
        << "an emoji takes two UTF-16 units";
}

// Each refusal must also explain itself in error; the number, the UTF-8 and the GSM 7-bit checks
// are each hit.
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

// Repeats multi-byte UTF-8 strings, which std::string(count, char) cannot do.
std::string repeat(const std::string& text, int times) {
    std::string result;
    for (int i = 0; i < times; ++i) result += text;
    return result;
}

// The parts of a long text, against python3-gammu 1.42's EncodeSMS
// (ConcatenatedTextLong / ConcatenatedTextLong16bit) made into SMS-DELIVERs
// with EncodePDU for sender +12345, service centre +15550000100 and time
// 2003-04-17 15:23:52 +00. Gammu picked the references (0x49 and 0x0D49).
// Gammu's first octet is 40 (TP-MMS clear); ours is 44 (TP-MMS set, "no more
// messages", as in every PDU the simulated modem builds) with the same
// TP-UDHI: the rest must match octet for octet.
struct ConcatCase {
    // The input text, coding and reference, and the full PDUs the reference encoder made, part 1
    // first.
    const char* name;
    std::string text;
    TextCoding coding;
    Concatenation concatenation;
    std::vector<std::string> gammuParts;
};

void PrintTo(const ConcatCase& c, std::ostream* os) { *os << c.name; }

class ConcatenatedDeliverTest : public testing::TestWithParam<ConcatCase> {};

// The first octet is checked apart, 40 in Gammu's parts and 44 in ours; everything after it, from
// the sender to the last user-data octet, must match.
TEST_P(ConcatenatedDeliverTest, PartsMatchGammuAfterTheFirstOctet) {
    const ConcatCase& c = GetParam();
    std::vector<std::string> pdus;
    std::string error;
    ASSERT_TRUE(
        buildDeliverParts("+12345", c.text, c.coding, c.concatenation, sampleTime(), &pdus, &error))
        << error;
    ASSERT_EQ(c.gammuParts.size(), pdus.size());
    const size_t firstOctet = kSca.size();
    for (size_t i = 0; i < pdus.size(); ++i) {
        EXPECT_EQ("40", c.gammuParts[i].substr(firstOctet, 2));
        EXPECT_EQ("44", pdus[i].substr(firstOctet, 2)) << "part " << i + 1;
        EXPECT_EQ(c.gammuParts[i].substr(firstOctet + 2), pdus[i].substr(firstOctet + 2))
            << "part " << i + 1;
        // tpduLength must agree with the hex length after the service-centre part for every part.
        EXPECT_EQ(static_cast<int>(pdus[i].size() - firstOctet) / 2, tpduLength(pdus[i]));
    }
}

const char kCyrillicZhe[] = "\xD0\x96";       // U+0416, one UTF-16 unit
const char kCyrillicYu[] = "\xD1\x8E";        // U+044E
const char kGrinning[] = "\xF0\x9F\x98\x80";  // U+1F600, a surrogate pair

// With a 6-octet header a part holds 153 septets or 67 UTF-16 units, and with 7 octets 152 or 66;
// each case places an escape pair or a surrogate pair right at that cut, so it must move whole
// into part 2.
INSTANTIATE_TEST_SUITE_P(
    Gammu, ConcatenatedDeliverTest,
    testing::Values(
        // 152 septets and "[" (two): the escape pair goes whole into part 2.
        ConcatCase{"EscapePairAtTheCut8BitReference",
                   std::string(152, 'x') + "[" + std::string(10, 'y'),
                   TextCoding::kGsm7,
                   {0x49, false},
                   {"07915155000001F04005912143F50000304071513225009F050003490201F0783C1E8FC7E3"
                    "F1783C1E8FC7E3F1783C1E8FC7E3F1783C1E8FC7E3F1783C1E8FC7E3F1783C1E8FC7E3F178"
                    "3C1E8FC7E3F1783C1E8FC7E3F1783C1E8FC7E3F1783C1E8FC7E3F1783C1E8FC7E3F1783C1E"
                    "8FC7E3F1783C1E8FC7E3F1783C1E8FC7E3F1783C1E8FC7E3F1783C1E8FC7E3F1783C1E8FC7"
                    "E3F1783C1E8FC7E3F1783C1E8FC7E301",
                    "07915155000001F04005912143F50000304071513225001305000349020236BC7C3E9FCFE7"
                    "F3F97C1E"}},
        // 152 septets a part with a 16-bit reference: 151 and the euro sign do not fit.
        ConcatCase{"EscapePairAtTheCut16BitReference",
                   std::string(151, 'x') + "\xE2\x82\xAC" + std::string(10, 'z'),
                   TextCoding::kGsm7,
                   {0x0D49, true},
                   {"07915155000001F04005912143F50000304071513225009F0608040D490201783C1E8FC7E3"
                    "F1783C1E8FC7E3F1783C1E8FC7E3F1783C1E8FC7E3F1783C1E8FC7E3F1783C1E8FC7E3F178"
                    "3C1E8FC7E3F1783C1E8FC7E3F1783C1E8FC7E3F1783C1E8FC7E3F1783C1E8FC7E3F1783C1E"
                    "8FC7E3F1783C1E8FC7E3F1783C1E8FC7E3F1783C1E8FC7E3F1783C1E8FC7E3F1783C1E8FC7"
                    "E3F1783C1E8FC7E3F1783C1E8FC7E301",
                    "07915155000001F04005912143F5000030407151322500140608040D4902029BB25EAFD7EB"
                    "F57ABD5E0F"}},
        // 67 units a part: 66 and a surrogate pair do not fit.
        ConcatCase{"SurrogatePairAtTheCut8BitReference",
                   repeat(kCyrillicZhe, 66) + kGrinning + repeat(kCyrillicYu, 5),
                   TextCoding::kUcs2,
                   {0x49, false},
                   {"07915155000001F04005912143F50008304071513225008A05000349020104160416041604"
                    "16041604160416041604160416041604160416041604160416041604160416041604160416"
                    "04160416041604160416041604160416041604160416041604160416041604160416041604"
                    "16041604160416041604160416041604160416041604160416041604160416041604160416"
                    "0416041604160416041604160416",
                    "07915155000001F04005912143F500083040715132250014050003490202D83DDE00044E04"
                    "4E044E044E044E"}},
        // 66 units a part with a 16-bit reference.
        ConcatCase{"SurrogatePairAtTheCut16BitReference",
                   repeat(kCyrillicZhe, 65) + kGrinning + "end!!",
                   TextCoding::kUcs2,
                   {0x0D49, true},
                   {"07915155000001F04005912143F5000830407151322500890608040D490201041604160416"
                    "04160416041604160416041604160416041604160416041604160416041604160416041604"
                    "16041604160416041604160416041604160416041604160416041604160416041604160416"
                    "04160416041604160416041604160416041604160416041604160416041604160416041604"
                    "16041604160416041604160416",
                    "07915155000001F04005912143F5000830407151322500150608040D490202D83DDE000065"
                    "006E006400210021"}}),
    [](const testing::TestParamInfo<ConcatCase>& info) { return info.param.name; });

// At 160 septets or 70 units the text fits, so buildDeliverParts must return exactly
// buildDeliver's single PDU, without a header, whatever the reference.
TEST(DeliverPartsTest, ATextThatFitsIsOneMessageWithoutAHeader) {
    for (TextCoding coding : {TextCoding::kGsm7, TextCoding::kUcs2}) {
        std::string text(coding == TextCoding::kGsm7 ? 160 : 70, 'x');
        std::string single, error;
        std::vector<std::string> pdus;
        ASSERT_TRUE(buildDeliver("+12345", text, coding, sampleTime(), &single, &error)) << error;
        ASSERT_TRUE(
            buildDeliverParts("+12345", text, coding, {7, true}, sampleTime(), &pdus, &error))
            << error;
        EXPECT_EQ(std::vector<std::string>{single}, pdus);
    }
}

// References are checked against 255 or 65535 depending on the element; 255 × 67 UCS-2 characters
// fill exactly 255 parts of 67 units, and one more character makes 256, which is refused and
// counted in the error.
TEST(DeliverPartsTest, RefusesBadReferencesAndMoreThan255Parts) {
    std::vector<std::string> pdus;
    std::string error;
    std::string twoParts(161, 'x');
    EXPECT_FALSE(buildDeliverParts("+1", twoParts, TextCoding::kGsm7, {256, false}, sampleTime(),
                                   &pdus, &error));
    EXPECT_TRUE(buildDeliverParts("+1", twoParts, TextCoding::kGsm7, {65535, true}, sampleTime(),
                                  &pdus, &error));
    EXPECT_FALSE(buildDeliverParts("+1", twoParts, TextCoding::kGsm7, {65536, true}, sampleTime(),
                                   &pdus, &error));
    EXPECT_FALSE(buildDeliverParts("+1", twoParts, TextCoding::kGsm7, {-1, false}, sampleTime(),
                                   &pdus, &error));
    EXPECT_TRUE(buildDeliverParts("+1", std::string(255 * 67, 'x'), TextCoding::kUcs2, {1, false},
                                  sampleTime(), &pdus, &error));
    EXPECT_EQ(255u, pdus.size());
    EXPECT_FALSE(buildDeliverParts("+1", std::string(255 * 67 + 1, 'x'), TextCoding::kUcs2,
                                   {1, false}, sampleTime(), &pdus, &error));
    EXPECT_NE(std::string::npos, error.find("256 parts")) << error;
}

// "[", the euro sign and "é" all have GSM 7-bit forms, directly or through the escape table; one
// Cyrillic letter or one emoji is enough to force UCS-2.
TEST(CodingForTest, Ucs2OnlyWhenACharacterHasNoGsmForm) {
    EXPECT_EQ(TextCoding::kGsm7, codingFor("plain [text] \xE2\x82\xAC \xC3\xA9"));
    EXPECT_EQ(TextCoding::kUcs2, codingFor(std::string("mixed ") + kCyrillicZhe));
    EXPECT_EQ(TextCoding::kUcs2, codingFor(kGrinning));
}

// First octet 06, reference 42 written as 2A, recipient 05 91 2143F5, then the two stamps and the
// status; a pending report replaces the second stamp with zeros and carries status 32 as 20.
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
    // Reference 256 does not fit the single TP-MR octet, so the report is refused.
    EXPECT_FALSE(buildStatusReport("+12345", 256, 0, false, sampleTime(), &pdu, &error));
}

// The first string has a service-centre length of 4 and 20 octets in all, so 20 - (1 + 4) = 15;
// "01AB" has exactly its service-centre part, which gives 0.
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
