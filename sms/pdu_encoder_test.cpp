#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "sms/gsm_charset.h"

namespace {

struct Encoded {
    std::string pdu;
    int tpduLength;
};

Encoded encode(const char* serviceCenter, const char* destination, const std::string& text,
               int statusReport) {
    GsmCharset charset;
    char pdu[GsmCharset::kPduSize];
    int tpduLength = -1;
    const char* result = charset.encodeSubmit(serviceCenter, destination, text.c_str(),
                                              statusReport, tpduLength, pdu, sizeof(pdu));
    EXPECT_EQ(pdu, result);
    return {pdu, tpduLength};
}

std::string pack(const std::string& text) {
    GsmCharset charset;
    char out[400];
    EXPECT_TRUE(charset.packSeptets(text.c_str(), out, sizeof(out)));
    return out;
}

struct SubmitCase {
    const char* name;
    const char* serviceCenter;
    const char* destination;
    std::string text;
    int statusReport;
    const char* pdu;
    int tpduLength;
};

const SubmitCase kSubmitCases[] = {
    {"international numbers, status report", "+12345", "+12345", "hello", 1,
     "04912143F5210005912143F5000005E8329BFD06", 15},
    {"national destination, escape character", "+12345", "1234", "a[b", 1,
     "04912143F5210004812143000003E10D0F", 12},
    {"no status report", "+12345", "+12345", "hello", 0,
     "04912143F5010005912143F5000005E8329BFD06", 15},
    {"spaces and dashes in the destination", "+12345", "+1 23-4 5", "hello", 1,
     "04912143F5210005912143F5000005E8329BFD06", 15},
    {"empty text", "+12345", "+12345", "", 1, "04912143F5210005912143F5000000", 10},
    {"service centre without plus", "12345", "+12345", "hello", 1,
     "04812143F5210005912143F5000005E8329BFD06", 15},
    {"service centre of even length", "+1234", "+12345", "", 1,
     "03912143210005912143F5000000", 10},
};

TEST(PduEncoderTest, WorkedExamples) {
    for (const SubmitCase& c : kSubmitCases) {
        SCOPED_TRACE(c.name);
        Encoded encoded = encode(c.serviceCenter, c.destination, c.text, c.statusReport);
        EXPECT_EQ(c.pdu, encoded.pdu);
        EXPECT_EQ(c.tpduLength, encoded.tpduLength);
    }
}

TEST(PduEncoderTest, TpduLengthExcludesServiceCentreInformation) {
    Encoded encoded = encode("+4412345678901", "+12345", "hello", 1);
    int serviceCenterOctets = std::stoi(encoded.pdu.substr(0, 2), nullptr, 16);
    EXPECT_EQ(static_cast<int>(encoded.pdu.size()) / 2 - 1 - serviceCenterOctets,
              encoded.tpduLength);
}

struct AddressCase {
    const char* number;
    bool withDigitCount;
    const char* address;
};

TEST(PduEncoderTest, EncodeAddress) {
    const AddressCase cases[] = {
        {"+12345", true, "05912143F5"},
        {"+12345", false, "912143F5"},
        {"1234", true, "04812143"},
        {"", true, "0081"},
        {"+", false, "91"},
        {" +123", true, "038121F3"},  // the plus counts only as the first character
        {"+49 (171) 123-45", true, "0A919471113254"},
        {"12345678901234567890", true, "148121436587092143658709"},
        {"+1x2", true, "029121"},
    };
    GsmCharset charset;
    for (const AddressCase& c : cases) {
        char out[64];
        EXPECT_TRUE(charset.encodeAddress(c.number, c.withDigitCount, out, sizeof(out)));
        EXPECT_STREQ(c.address, out) << c.number;
    }
}

TEST(PduEncoderTest, EncodeAddressNeverOverruns) {
    GsmCharset charset;
    for (size_t size = 0; size <= 11; ++size) {
        char out[16];
        std::memset(out, '#', sizeof(out));
        bool fitted = charset.encodeAddress("+12345", true, out, size);
        EXPECT_EQ(size >= 11, fitted) << size;
        EXPECT_EQ('#', out[size]) << size;
        if (size > 0) {
            EXPECT_LT(std::strlen(out), size);
        }
    }
}

struct PackCase {
    std::string text;
    const char* packed;
};

TEST(PduEncoderTest, PackSeptets) {
    const PackCase cases[] = {
        {"hello", "E8329BFD06"},
        {"", ""},
        // a, escape, code of [ ; the b has no room left in the budget.
        {"a[b", "E10D0F"},
        // a, b, c and a space in place of the [ that has one septet left.
        {"abc[", "61F11804"},
        {"[", "20"},
        // Eight septets fill seven octets exactly.
        {"12345678", "31D98C56B3DD70"},
        // Form feed and 0xA4 are not escaped: GSM 0x0C and 0x7D.
        {"\x0C\xA4", "8C3E"},
        {"@$_", "004104"},
    };
    for (const PackCase& c : cases) EXPECT_EQ(c.packed, pack(c.text)) << c.text;
}

TEST(PduEncoderTest, EveryEscapeCharacterIsSentAsAnEscapePair) {
    // Each text ends in x, which the escape pair pushes out of the budget.
    const char* const texts[] = {"[x", "\\x", "]x", "^x", "{x", "|x", "}x", "~x"};
    const int codes[] = {0x3C, 0x2F, 0x3E, 0x14, 0x28, 0x40, 0x29, 0x3D};
    for (int i = 0; i < 8; ++i) {
        int septets[2] = {0x1B, codes[i]};
        int bits = septets[0] | (septets[1] << 7);
        char expected[5];
        std::snprintf(expected, sizeof(expected), "%02X%02X", bits & 0xFF, (bits >> 8) & 0xFF);
        EXPECT_EQ(expected, pack(texts[i])) << texts[i];
    }
}

TEST(PduEncoderTest, FullLengthTexts) {
    // 160 characters without escapes: TP-UDL A0 and 140 user-data octets.
    Encoded plain = encode("+12345", "+12345", std::string(160, 'a'), 1);
    const std::string header = "04912143F5210005912143F50000A0";
    ASSERT_EQ(0u, plain.pdu.compare(0, header.size(), header));
    EXPECT_EQ(140u * 2, plain.pdu.size() - header.size());
    EXPECT_EQ(10 + 140, plain.tpduLength);

    // A [ among the first 159 characters takes two septets and pushes the
    // last character out.
    std::string text = std::string(100, 'a') + "[" + std::string(58, 'b') + "z";
    std::string packed = pack(text);
    EXPECT_EQ(140u * 2, packed.size());
    GsmCharset charset;
    char unpacked[GsmCharset::kTextSize];
    charset.unpackSeptets(packed.c_str(), 160, unpacked, sizeof(unpacked));
    EXPECT_EQ(std::string(100, 'a') + "[" + std::string(58, 'b'), unpacked);
    Encoded escaped = encode("+12345", "+12345", text, 1);
    EXPECT_EQ("A0", escaped.pdu.substr(header.size() - 2, 2));
}

TEST(PduEncoderTest, EscapeCharacterAtTheEndWithOneSeptetLeftBecomesASpace) {
    EXPECT_EQ(pack("abc "), pack("abc]"));
    EXPECT_EQ(pack(std::string(159, 'q') + " "), pack(std::string(159, 'q') + "~"));
}

TEST(PduEncoderTest, LongestRecordFitsThePduBuffer) {
    std::string number(39, '9');
    number[0] = '+';
    std::string text(160, '\xE9');
    GsmCharset charset;
    char pdu[GsmCharset::kPduSize];
    int tpduLength = 0;
    ASSERT_NE(nullptr, charset.encodeSubmit(number.c_str(), number.c_str(), text.c_str(), 1,
                                            tpduLength, pdu, sizeof(pdu)));
    EXPECT_EQ(1 + 1 + 1 + 1 + 19 + 1 + 1 + 1 + 140, tpduLength);
}

TEST(PduEncoderTest, PduThatDoesNotFitIsRefusedWithoutOverrun) {
    GsmCharset charset;
    const std::string full = encode("+12345", "+12345", "hello", 1).pdu;
    for (size_t size = 0; size <= full.size() + 1; ++size) {
        char pdu[64];
        std::memset(pdu, '#', sizeof(pdu));
        int tpduLength = -1;
        const char* result =
            charset.encodeSubmit("+12345", "+12345", "hello", 1, tpduLength, pdu, size);
        EXPECT_EQ('#', pdu[size]) << size;
        if (size > full.size()) {
            EXPECT_EQ(pdu, result);
            EXPECT_EQ(full, pdu);
        } else {
            EXPECT_EQ(nullptr, result) << size;
            EXPECT_EQ(0, tpduLength);
            if (size > 0) {
                EXPECT_STREQ("", pdu);
            }
        }
    }
}

}  // namespace
