// The encoder's own rules, where no decoder gives the text back: escape pairs
// within a budget of one septet per character, bytes sent as another GSM
// character, the forms of an address, and buffers that are too small. The
// messages both codecs agree on are in pdu_vectors_test.cpp.
//
// Unless a row says otherwise, each golden PDU or user data was made once
// with python3-gammu 3.2 (gammu.EncodePDU) from the text a phone shows for
// the message, with the SUBMIT's validity period removed and TP-SRR set as
// pdu_vectors_test.cpp describes.
#include "sms/pdu_encoder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "sms/gsm_charset.h"

namespace {

std::string pack(const std::string& text) {
    GsmCharset charset;
    char out[400];
    EXPECT_TRUE(packSeptets(charset, text.c_str(), out, sizeof(out)));
    return out;
}

struct SubmitCase {
    const char* name;
    const char* serviceCenter;
    const char* destination;
    int statusReport;
    const char* pdu;
    int tpduLength;
};

TEST(PduEncoderTest, AddressForms) {
    const SubmitCase cases[] = {
        {"spaces and dashes in the destination", "+12345", "+1 23-4 5", 1,
         "04912143F5210005912143F5000005E8329BFD06", 15},
        {"service centre without plus", "12345", "+12345", 1,
         "04812143F5210005912143F5000005E8329BFD06", 15},
        {"service centre of even length", "+1234", "+12345", 1,
         "03912143210005912143F5000005E8329BFD06", 15},
        // Written by hand: the zero-length service-centre address of 3GPP TS
        // 27.005 (3.3.1, <pdu>), the SIM's own centre, then the same TPDU.
        {"empty service centre", "", "+12345", 1, "00210005912143F5000005E8329BFD06", 15},
        {"service centre without digits", "+", "+12345", 1, "00210005912143F5000005E8329BFD06",
         15},
    };
    GsmCharset charset;
    for (const SubmitCase& c : cases) {
        SCOPED_TRACE(c.name);
        char pdu[GsmCharset::kPduSize];
        int tpduLength = -1;
        ASSERT_EQ(pdu, encodeSubmit(charset, c.serviceCenter, c.destination, "hello",
                                    c.statusReport, tpduLength, pdu, sizeof(pdu)));
        EXPECT_EQ(c.pdu, std::string(pdu));
        EXPECT_EQ(c.tpduLength, tpduLength);
    }
}

struct AddressCase {
    const char* number;
    bool withDigitCount;
    const char* address;
};

// Written by hand from the address layout of 3GPP TS 23.040 (9.1.2.5).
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
    for (const AddressCase& c : cases) {
        char out[64];
        EXPECT_TRUE(encodeAddress(c.number, c.withDigitCount, out, sizeof(out)));
        EXPECT_STREQ(c.address, out) << c.number;
    }
}

TEST(PduEncoderTest, EncodeAddressNeverOverruns) {
    for (size_t size = 0; size <= 11; ++size) {
        char out[16];
        std::memset(out, '#', sizeof(out));
        bool fitted = encodeAddress("+12345", true, out, size);
        EXPECT_EQ(size >= 11, fitted) << size;
        EXPECT_EQ('#', out[size]) << size;
        if (size > 0) {
            EXPECT_LT(std::strlen(out), size);
        }
    }
}

struct PackCase {
    const char* name;
    std::string text;
    std::string packed;  // hex of TP-UD; TP-UDL is always the text's length
};

// TP-UDL counts one septet per character of the text, so an escape pair
// pushes the last character out, and an escape character with one septet
// left goes as a space. The golden is gammu's user data for what is sent.
TEST(PduEncoderTest, EscapePairsWithinTheBudget) {
    const PackCase cases[] = {
        {"escape pair pushes out the b (gammu: \"a[\")", "a[b", "E10D0F"},
        {"[ with one septet left (gammu: \"abc \")", "abc[", "61F11804"},
        {"[ alone (gammu: \" \")", "[", "20"},
        {"[ (gammu: \"[\")", "[x", "1B1E"},
        {"\\ (gammu: \"\\\")", "\\x", "9B17"},
        {"] (gammu: \"]\")", "]x", "1B1F"},
        {"^ (gammu: \"^\")", "^x", "1B0A"},
        {"{ (gammu: \"{\")", "{x", "1B14"},
        {"| (gammu: \"|\")", "|x", "1B20"},
        {"} (gammu: \"}\")", "}x", "9B14"},
        {"~ (gammu: \"~\")", "~x", "9B1E"},
        // gammu: 159 "q" and a space.
        {"~ as the 160th character", std::string(159, 'q') + "~",
         "F1783C1E8FC7E3F1783C1E8FC7E3F1783C1E8FC7E3F1783C1E8FC7E3F1783C1E8FC7E3F1783C1E8FC7E3"
         "F1783C1E8FC7E3F1783C1E8FC7E3F1783C1E8FC7E3F1783C1E8FC7E3F1783C1E8FC7E3F1783C1E8FC7E3"
         "F1783C1E8FC7E3F1783C1E8FC7E3F1783C1E8FC7E3F1783C1E8FC7E3F1783C1E8FC7E3F1783C1E8FC7E3"
         "F1783C1E8FC7E3F1783C1E8FC741"},
    };
    for (const PackCase& c : cases) EXPECT_EQ(c.packed, pack(c.text)) << c.name;
}

TEST(PduEncoderTest, EscapePairInAFullLengthText) {
    // 100 "a", "[", 58 "b" and a "z" that the escape pair pushes out.
    // gammu: EncodePDU of the text without the "z", TP-UDL A0.
    const std::string text = std::string(100, 'a') + "[" + std::string(58, 'b') + "z";
    const std::string pdu =
        "04912143F5210005912143F50000A0E170381C0E87C3E170381C0E87C3E170381C0E87C3E170381C0E87"
        "C3E170381C0E87C3E170381C0E87C3E170381C0E87C3E170381C0E87C3E170381C0E87C3E170381C0E87"
        "C3E170381C0E87C3E170381C0E87C3E17038BCE189C562B1582C168BC562B1582C168BC562B1582C168B"
        "C562B1582C168BC562B1582C168BC562B1582C168BC562B1582C168BC5";
    GsmCharset charset;
    char out[GsmCharset::kPduSize];
    int tpduLength = -1;
    ASSERT_NE(nullptr, encodeSubmit(charset, "+12345", "+12345", text.c_str(), 1, tpduLength, out,
                                    sizeof(out)));
    EXPECT_EQ(pdu, out);
    EXPECT_EQ(150, tpduLength);
}

TEST(PduEncoderTest, BytesSentAsAnotherGsmCharacter) {
    const PackCase cases[] = {
        // Form feed is not escaped, it lands on GSM 0x0C; 0xA4 is code page
        // 437's n with tilde (gammu: "øñ").
        {"form feed and 0xA4", "\x0C\xA4", "8C3E"},
        // The backquote has no GSM code; GSM 0x60 is the inverted question
        // mark (gammu: "¿").
        {"backquote", "`", "60"},
    };
    for (const PackCase& c : cases) EXPECT_EQ(c.packed, pack(c.text)) << c.name;
}

TEST(PduEncoderTest, LongestRecordFitsThePduBuffer) {
    std::string number(39, '9');
    number[0] = '+';
    std::string text(160, '\xE9');
    GsmCharset charset;
    char pdu[GsmCharset::kPduSize];
    int tpduLength = 0;
    ASSERT_NE(nullptr, encodeSubmit(charset, number.c_str(), number.c_str(), text.c_str(), 1,
                                    tpduLength, pdu, sizeof(pdu)));
    // First octet, TP-MR, digit count, type, 19 digit octets, TP-PID,
    // TP-DCS, TP-UDL and 140 octets of user data.
    EXPECT_EQ(1 + 1 + 1 + 1 + 19 + 1 + 1 + 1 + 140, tpduLength);
}

TEST(PduEncoderTest, PduThatDoesNotFitIsRefusedWithoutOverrun) {
    const std::string full = "04912143F5210005912143F5000005E8329BFD06";
    GsmCharset charset;
    for (size_t size = 0; size <= full.size() + 1; ++size) {
        char pdu[64];
        std::memset(pdu, '#', sizeof(pdu));
        int tpduLength = -1;
        const char* result =
            encodeSubmit(charset, "+12345", "+12345", "hello", 1, tpduLength, pdu, size);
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
