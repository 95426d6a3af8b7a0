// encodeSubmitPart against SMS-SUBMIT PDUs made once with python3-gammu 3.2:
// gammu.EncodePDU of each part's text with the concatenation header given
// in its UDH field (05 00 03 reference count number), service centre and
// recipient +12345. As in pdu_vectors_test.cpp, gammu's relative validity
// period was removed and the first octet set to 21 (status report asked
// for), or 61 with a header, 01 without a status report.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sms/pdu_encoder.h"
#include "sms/text_parts.h"

namespace {

std::string repeat(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
}

// The TPDU is what follows the service-centre information.
int tpduOctets(const std::string& pdu) {
    const int serviceCenterOctets = std::stoi(pdu.substr(0, 2), nullptr, 16);
    return static_cast<int>(pdu.size() / 2) - 1 - serviceCenterOctets;
}

// "a" packed: every eight septets fill the same seven octets.
const std::string kEightPackedA = "E170381C0E87C3";

struct PartsCase {
    const char* name;
    std::string text;
    int reference;
    int statusReport;
    std::vector<std::string> pdus;  // every part, or the last ones when `from` > 0
    size_t from;
};

TEST(SubmitPartTest, BuildsWhatGammuBuilds) {
    const PartsCase cases[] = {
        {"UCS-2 with an emoji, one part",
         "Привет мир 😀",
         0,
         1,
         {"04912143F5210005912143F500081A041F044004380432043504420020043C043804400020D83DDE00"},
         0},
        {"UCS-2 without a status report",
         "Привет мир 😀",
         0,
         0,
         {"04912143F5010005912143F500081A041F044004380432043504420020043C043804400020D83DDE00"},
         0},
        {"7-bit extension characters, one part",
         "{€}",
         0,
         1,
         {"04912143F5210005912143F50000061BD4A6BC4901"},
         0},
        {"160 septets, one part without a header",
         std::string(160, 'a'),
         0x34,
         1,
         {"04912143F5210005912143F50000A0" + repeat(kEightPackedA, 20)},
         0},
        {"7-bit, the euro's escape pair goes to part 2",
         std::string(152, 'a') + "€" + std::string(10, 'b'),
         0x34,
         1,
         {"04912143F5610005912143F500009F050003340201C2" + repeat(kEightPackedA, 18) +
              "E170381C0E8701",
          "04912143F5610005912143F50000130500033402023665B1582C168BC562B118"},
         0},
        {"UCS-2, the emoji's surrogate pair goes to part 2",
         repeat("Ж", 66) + "😀" + repeat("Ж", 3),
         0x34,
         1,
         {"04912143F5610005912143F500088A050003340201" + repeat("0416", 66),
          "04912143F5610005912143F5000810050003340202D83DDE00041604160416"},
         0},
        {"the reference is taken modulo 256; last of three full parts",
         std::string(3 * 153, 'c'),
         0x1FF,
         1,
         {"04912143F5610005912143F50000A0050003FF0303C6" + repeat("E3F1783C1E8FC7", 19)},
         2},
    };
    for (const PartsCase& c : cases) {
        SCOPED_TRACE(c.name);
        const PartPlan plan = planParts(c.text);
        ASSERT_EQ(c.from + c.pdus.size(), plan.parts.size());
        for (size_t i = 0; i < c.pdus.size(); ++i) {
            SubmitPdu pdu;
            ASSERT_TRUE(encodeSubmitPart("+12345", "+12345", plan, c.from + i, c.reference,
                                         c.statusReport, pdu));
            EXPECT_EQ(c.pdus[i], pdu.hex) << "part " << c.from + i;
            EXPECT_EQ(tpduOctets(c.pdus[i]), pdu.tpduLength);
        }
    }
}

TEST(SubmitPartTest, AddressesAsEncodeSubmitWritesThem) {
    // National numbers and an empty service centre take the existing forms.
    GsmCharset charset;
    char expected[GsmCharset::kPduSize];
    int tpduLength = 0;
    ASSERT_NE(nullptr, encodeSubmit(charset, "", "555 12-34", "hello", 1, tpduLength, expected,
                                    sizeof expected));
    SubmitPdu pdu;
    ASSERT_TRUE(encodeSubmitPart("", "555 12-34", planParts("hello"), 0, 7, 1, pdu));
    EXPECT_EQ(expected, pdu.hex);
    EXPECT_EQ(tpduLength, pdu.tpduLength);
}

TEST(SubmitPartTest, RefusesWhatItCannotBuild) {
    const PartPlan twoParts = planParts(std::string(200, 'a'));
    const PartPlan tooManyParts = planParts(std::string(255 * 153 + 1, 'a'));
    const PartPlan notUtf8 = planParts("\xFF");
    const std::string overlongNumber(600, '1');
    struct Refused {
        const char* name;
        const PartPlan& plan;
        size_t index;
        std::string destination;
    };
    const Refused cases[] = {
        {"index past the last part", twoParts, 2, "+12345"},
        {"more than 255 parts", tooManyParts, 0, "+12345"},
        {"text that is not UTF-8", notUtf8, 0, "+12345"},
        {"destination too long for a PDU", twoParts, 0, overlongNumber},
    };
    for (const Refused& c : cases) {
        SCOPED_TRACE(c.name);
        SubmitPdu pdu;
        pdu.hex = "old";
        pdu.tpduLength = 9;
        EXPECT_FALSE(encodeSubmitPart("+12345", c.destination.c_str(), c.plan, c.index, 1, 1, pdu));
        EXPECT_EQ("", pdu.hex);
        EXPECT_EQ(0, pdu.tpduLength);
    }
    // 255 parts are still sent.
    SubmitPdu last;
    EXPECT_TRUE(encodeSubmitPart("+12345", "+12345", planParts(std::string(255 * 153, 'a')), 254, 1,
                                 1, last));
}

}  // namespace
