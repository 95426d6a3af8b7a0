#include "tools/modemsim/submit_reader.h"

#include <gtest/gtest.h>

namespace modemsim {
namespace {

struct SubmitCase {
    const char* name;
    const char* pdu;
    const char* recipient;
    const char* coding;
    std::string text;
};

void PrintTo(const SubmitCase& c, std::ostream* os) { *os << c.name; }

class ReadSubmitTest : public testing::TestWithParam<SubmitCase> {};

TEST_P(ReadSubmitTest, ReadsRecipientCodingAndText) {
    const SubmitCase& c = GetParam();
    SubmitSummary submit;
    ASSERT_TRUE(readSubmit(c.pdu, &submit));
    EXPECT_EQ(c.recipient, submit.recipient);
    EXPECT_EQ(c.coding, submit.coding);
    EXPECT_EQ(c.text, submit.text);
    EXPECT_FALSE(submit.concatenated);
}

// SUBMITs captured from real phones and other stacks (the project's
// sms/testdata/real-pdus.tsv, where each row names its source), with the text
// and number their sources state.
INSTANTIATE_TEST_SUITE_P(
    RealPdus, ReadSubmitTest,
    testing::Values(
        // Relative validity period, UCS-2 Cyrillic.
        SubmitCase{
            "Ucs2RelativeValidity",
            "07919130079229F011000B915155551532F40008003A041404300020043704340440043004320441"
            "044204320443043504420020043A043E0440043E043B044C002C0020043404350442043A04300021",
            "+15555551234", "ucs2", "Да здравствует король, детка!"},
        // No validity period; UDL (34 octets) shorter than the octets that follow.
        SubmitCase{"Ucs2NoValidityLengthFromUdl",
                   "002100098136397339F70008224F60597D4F60597D4F60597D4F60597D4F60597D4F60597D4F60"
                   "597D4F60597D4F60",
                   "639337937", "ucs2", "你好你好你好你好你好你好你好你好你"},
        // A 35-octet header of text-format elements: the text starts after 5 fill bits.
        SubmitCase{
            "LongHeaderAndLineFeeds",
            "079194712272303351030B915121340195F60000FF80230A030F07230A031806130A031E0A430A03"
            "2E0D830A033D14020A035104F60A0355010600159D9E83D2735018442FCFE98A243DCC4E97C92C"
            "90F8CD26B3407537B92C67A7DD65320B1476934173BA3CBD2ED3D1F277FD8C76299CEF3B280C92"
            "A7CF683A28CC4E9FDD6532E8FE96935D",
            "+15124310596", "gsm7",
            "This is a test\nItalied, bold, underlined, and strikethrough.\nNow a right "
            "aligned word."},
        // Absolute validity period: seven octets to skip.
        SubmitCase{"AbsoluteValidity",
                   "0019000B917228001011F100003170013193008017D474BB3CA787DB70903DCC4E93D3F43C885E"
                   "9ED301",
                   "+27820001111", "gsm7", "Timestamp validity test"},
        // Every special character of the default alphabet, the euro sign escaped.
        SubmitCase{"EverySpecialCharacter",
                   "002100099121436587F900002980C08050301C1009C7032299502A960B26B3296FCA9C8EE74302"
                   "6EB95DEF17BCE7F7FD7F",
                   "+123456789", "gsm7", "@£¥èéùìòÇÅåΔΦΓΛΩΠΨΣΘ€€ÆæßÉ¤¡ÄÖÑÜ§¿äöñüà"},
        // An empty header (UDHL 0: one octet and six fill bits), coding group F.
        SubmitCase{"EmptyHeaderCodingGroupF",
                   "069134660405F151000C8160460653332000F1001600C034DC86B3CBA063B8DDAE83DAE5F93C7C"
                   "2E03",
                   "066460353302", "gsm7", "Sample Gammu message"},
        // A national number of four digits.
        SubmitCase{"NationalNumber", "0791539111161616114F048123000000FF06D0B79BFE9E03", "3200",
                   "gsm7", "Pontos"}),
    [](const testing::TestParamInfo<SubmitCase>& info) { return info.param.name; });

// SUBMITs that python3-gammu 1.42 encoded (EncodeSMS, then EncodePDU with
// recipient +15551234567, an empty service centre and TP-MR 0), for texts
// chosen to hit the cut between parts.
TEST(ReadSubmitTest, ReadsTheConcatenationElementOfGammuParts) {
    const struct {
        const char* pdu;
        bool reference16;
        int reference;
        int part;
        int count;
        const char* coding;
        std::string text;
    } cases[] = {
        // "x" * 152 + "{" + "tail" * 3: the escape pair whole in part 2.
        {"018151000B915155214365F70000009F050003570201F0783C1E8FC7E3F1783C1E8FC7E3F1783C1E8FC7"
         "E3F1783C1E8FC7E3F1783C1E8FC7E3F1783C1E8FC7E3F1783C1E8FC7E3F1783C1E8FC7E3F1783C1E8FC7E"
         "3F1783C1E8FC7E3F1783C1E8FC7E3F1783C1E8FC7E3F1783C1E8FC7E3F1783C1E8FC7E3F1783C1E8FC7E3"
         "F1783C1E8FC7E3F1783C1E8FC7E3F1783C1E8FC7E3F1783C1E8FC7E301",
         false, 0x57, 1, 2, "gsm7", std::string(152, 'x')},
        {"018151000B915155214365F70000001505000357020236287A38CDA687D36C7A38CD06", false, 0x57, 2,
         2, "gsm7", "{tailtailtail"},
        // "Привет " and 33 U+1F600 with a 16-bit reference: 66 units a part.
        {"018151000B915155214365F7000800890608040D520201041F044004380432043504420020D83DDE00D83"
         "DDE00D83DDE00D83DDE00D83DDE00D83DDE00D83DDE00D83DDE00D83DDE00D83DDE00D83DDE00D83DDE0"
         "0D83DDE00D83DDE00D83DDE00D83DDE00D83DDE00D83DDE00D83DDE00D83DDE00D83DDE00D83DDE00D83"
         "DDE00D83DDE00D83DDE00D83DDE00D83DDE00D83DDE00D83DDE00",
         true, 0x0D52, 1, 2, "ucs2", "Привет 😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀"},
        {"018151000B915155214365F7000800170608040D520202D83DDE00D83DDE00D83DDE00D83DDE00", true,
         0x0D52, 2, 2, "ucs2", "😀😀😀😀"},
    };
    for (const auto& c : cases) {
        SubmitSummary submit;
        ASSERT_TRUE(readSubmit(c.pdu, &submit)) << c.pdu;
        EXPECT_EQ("+15551234567", submit.recipient);
        EXPECT_TRUE(submit.concatenated);
        EXPECT_EQ(c.reference16, submit.reference16);
        EXPECT_EQ(c.reference, submit.reference);
        EXPECT_EQ(c.part, submit.part);
        EXPECT_EQ(c.count, submit.count);
        EXPECT_EQ(c.coding, submit.coding);
        EXPECT_EQ(c.text, submit.text);
    }
}

TEST(ReadSubmitTest, UnpairedSurrogateAndOddOctet) {
    // UCS-2 user data D83D 0041 00: a high surrogate without its low half, "A", an odd octet.
    SubmitSummary submit;
    ASSERT_TRUE(readSubmit("0001000281F1000805D83D004100", &submit));
    EXPECT_EQ(
        "\xEF\xBF\xBD"
        "A",
        submit.text);
    EXPECT_EQ("1", submit.recipient);
}

TEST(ReadSubmitTest, RefusesWhatIsNoReadableSubmit) {
    const struct {
        const char* name;
        const char* pdu;
    } cases[] = {
        {"not hex", "0011000B916407281553F80000AA0AE8329BFD4697D9EC3G"},
        {"odd digits", "0011000B916407281553F80000AA0AE8329BFD4697D9EC3"},
        {"a DELIVER", "07915155000001F00405912143F500006221513142800005E8329BFD06"},
        {"user data cut short", "0011000B916407281553F80000AA0BE8329BFD4697D9EC37"},
        {"address cut short", "0011000B9164072815"},
        {"cut after the address length", "0011000B"},
        {"header longer than the user data", "0041000281F1000004050003010201"},
        {"element past its header", "0041000281F100000A040003010201000000"},
        {"empty", ""},
    };
    for (const auto& c : cases) {
        SubmitSummary submit;
        EXPECT_FALSE(readSubmit(c.pdu, &submit)) << c.name;
        EXPECT_EQ(" undecodable", describeSubmit(c.pdu)) << c.name;
    }
}

TEST(DescribeSubmitTest, FieldsForTheLog) {
    EXPECT_EQ(" to=+46708251358 coding=gsm7 text=hellohello",
              describeSubmit("0011000B916407281553F80000AA0AE8329BFD4697D9EC37"));
    // The 16-bit part 2 above: four U+1F600.
    EXPECT_EQ(" to=+15551234567 ref16=3410 part=2/2 coding=ucs2 text=😀😀😀😀",
              describeSubmit("018151000B915155214365F7000800170608040D520202D83DDE00D83DDE00D83"
                             "DDE00D83DDE00"));
    EXPECT_EQ(" to=+15551234567 ref=87 part=2/2 coding=gsm7 text={tailtailtail",
              describeSubmit("018151000B915155214365F70000001505000357020236287A38CDA687D36C7A3"
                             "8CD06"));
}

TEST(DescribeSubmitTest, LogTextKeepsOneLine) {
    EXPECT_EQ("a\\x0Ab\\x0D\\x5Cc\\x7F ä😀", logText("a\nb\r\\c\x7F ä😀"));
}

}  // namespace
}  // namespace modemsim
