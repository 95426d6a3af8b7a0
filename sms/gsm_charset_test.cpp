#include "sms/gsm_charset.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// GSM code for every byte from 0x80 to 0xFF, one row of sixteen per line.
const char* const kUpperHalfRows[8] = {
    "09 7E 05 7B 7B 7F 0F 09 05 05 04 07 07 07 5B 0E",
    "45 1D 1C 7C 7C 08 7E 06 11 5C 5E 7F 01 03 11 60",
    "7F 07 08 06 7D 5D 22 24 60 11 11 20 20 40 3C 3E",
    "20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20",
    "41 41 41 41 41 0E 1C 09 1F 1F 1F 1F 49 49 49 49",
    "44 5D 4F 4F 5C 4F 5C 20 30 55 55 55 5E 59 16 1E",
    "7F 7F 7F 7B 7B 0F 1D 63 04 05 05 05 07 07 07 07",
    "7C 7D 08 08 7C 7C 7C 2F 30 06 06 7E 7E 79 50 79",
};

TEST(GsmCharsetTest, UpperHalfOfTheEncoderTable) {
    GsmCharset charset;
    for (int row = 0; row < 8; ++row) {
        for (int column = 0; column < 16; ++column) {
            int expected = std::stoi(std::string(kUpperHalfRows[row] + 3 * column, 2), nullptr, 16);
            int byte = 0x80 + 16 * row + column;
            EXPECT_EQ(expected, charset.latinToGsmAt(byte)) << std::hex << "byte 0x" << byte;
        }
    }
}

struct CodeCase {
    int from;
    int to;
};

TEST(GsmCharsetTest, CodePage437LettersInTheEncoderTable) {
    const CodeCase cases[] = {
        {0x81, 0x7E}, {0x82, 0x05}, {0x84, 0x7B}, {0x8E, 0x5B}, {0x94, 0x7C},
        {0x99, 0x5C}, {0x9A, 0x5E}, {0x9C, 0x01}, {0x9D, 0x03}, {0xA4, 0x7D},
        {0xA5, 0x5D}, {0xA8, 0x60}, {0xAD, 0x40}, {0xAE, 0x3C}, {0xAF, 0x3E},
        {0x83, 0x7B}, {0xA0, 0x7F}, {0xA3, 0x06},
    };
    GsmCharset charset;
    for (const CodeCase& c : cases) {
        EXPECT_EQ(c.to, charset.latinToGsmAt(c.from)) << std::hex << c.from;
    }
}

TEST(GsmCharsetTest, LowerHalfOfTheEncoderTable) {
    GsmCharset charset;
    for (int byte = 0; byte < 0x80; ++byte) {
        int expected = byte;
        if (byte == 0x24) expected = 0x02;
        if (byte == 0x40) expected = 0x00;
        if (byte == 0x5F) expected = 0x11;
        EXPECT_EQ(expected, charset.latinToGsmAt(byte)) << std::hex << byte;
    }
}

TEST(GsmCharsetTest, DecoderTableDiffersFromIdentityOnlyWhereListed) {
    const CodeCase changed[] = {
        {0x00, 0x40}, {0x01, 0xA3}, {0x02, 0x24}, {0x03, 0xA5}, {0x04, 0xE8}, {0x05, 0xE9},
        {0x06, 0xFA}, {0x07, 0xEC}, {0x08, 0xF2}, {0x09, 0xC7}, {0x0B, 0xD8}, {0x0C, 0xF8},
        {0x0E, 0xC5}, {0x0F, 0xE5}, {0x10, 0xB6}, {0x11, 0x5F}, {0x12, 0xB6}, {0x13, 0xB6},
        {0x14, 0xB6}, {0x15, 0xB6}, {0x16, 0xB6}, {0x17, 0xB6}, {0x18, 0xB6}, {0x19, 0xB6},
        {0x1A, 0xB6}, {0x1C, 0xC6}, {0x1D, 0xE6}, {0x1E, 0xDF}, {0x1F, 0xC9}, {0x24, 0xA4},
        {0x40, 0xA1}, {0x5B, 0xC4}, {0x5C, 0xD6}, {0x5D, 0xD1}, {0x5E, 0xDC}, {0x5F, 0xA7},
        {0x60, 0xBF}, {0x7B, 0xE4}, {0x7C, 0xF6}, {0x7D, 0xF1}, {0x7E, 0xFC}, {0x7F, 0xE0},
    };
    int expected[128];
    for (int i = 0; i < 128; ++i) expected[i] = i;
    for (const CodeCase& c : changed) expected[c.from] = c.to;
    GsmCharset charset;
    for (int code = 0; code < 128; ++code) {
        EXPECT_EQ(expected[code], charset.gsmToLatinAt(code)) << std::hex << code;
    }
}

TEST(GsmCharsetTest, ExtensionTable) {
    const CodeCase changed[] = {
        {0x0A, 0x0C}, {0x14, 0x5E}, {0x28, 0x7B}, {0x29, 0x7D}, {0x2F, 0x5C},
        {0x3C, 0x5B}, {0x3D, 0x7E}, {0x3E, 0x5D}, {0x40, 0x7C}, {0x65, 0xA4},
    };
    int expected[128];
    for (int i = 0; i < 128; ++i) expected[i] = i;
    for (const CodeCase& c : changed) expected[c.from] = c.to;
    GsmCharset charset;
    for (int code = 0; code < 128; ++code) {
        EXPECT_EQ(expected[code], charset.extToLatinAt(code)) << std::hex << code;
    }
}

TEST(GsmCharsetTest, RoundTripsThatDoNotGiveBackTheSameCode) {
    GsmCharset charset;
    // Received pound sign, A with diaeresis and Greek capitals come back as
    // other codes when sent again.
    EXPECT_EQ(0x06, charset.latinToGsmAt(charset.gsmToLatinAt(0x01)));
    EXPECT_EQ(0x41, charset.latinToGsmAt(charset.gsmToLatinAt(0x5B)));
    EXPECT_EQ(0x20, charset.latinToGsmAt(charset.gsmToLatinAt(0x13)));
    // GSM 0x24 and escape 0x65 both give 0xA4, which is sent as 0x7D.
    EXPECT_EQ(0xA4, charset.gsmToLatinAt(0x24));
    EXPECT_EQ(0xA4, charset.extToLatinAt(0x65));
    EXPECT_EQ(0x7D, charset.latinToGsmAt(0xA4));
    // Underscore both ways; the backquote is sent as GSM 0x60, which reads as 0xBF.
    EXPECT_EQ(0x11, charset.latinToGsmAt('_'));
    EXPECT_EQ('_', charset.gsmToLatinAt(0x11));
    EXPECT_EQ(0x60, charset.latinToGsmAt('`'));
    EXPECT_EQ(0xBF, charset.gsmToLatinAt(0x60));
    EXPECT_EQ(0x79, charset.latinToGsmAt(0xFF));
    EXPECT_EQ(0x20, charset.latinToGsmAt(0xB6));
}

TEST(GsmCharsetTest, HexValueKnowsOnlyUpperCaseDigits) {
    const char digits[] = "0123456789ABCDEF";
    for (int i = 0; i < 16; ++i) EXPECT_EQ(i, GsmCharset::hexValue(digits[i]));
    EXPECT_NE(10, GsmCharset::hexValue('a'));
    EXPECT_GT(GsmCharset::hexValue('a'), 15);
}

TEST(GsmCharsetTest, HexDigitIsUpperCase) {
    std::string digits;
    for (int i = 0; i < 16; ++i) digits += GsmCharset::hexDigit(i);
    EXPECT_EQ("0123456789ABCDEF", digits);
}

TEST(GsmCharsetTest, AppendHexByteWritesLowEightBitsAndAdvances) {
    char text[8];
    size_t position = 0;
    EXPECT_TRUE(GsmCharset::appendHexByte(0x1A5, text, sizeof(text), position));
    EXPECT_TRUE(GsmCharset::appendHexByte(0x0F, text, sizeof(text), position));
    EXPECT_TRUE(GsmCharset::appendHexByte(-1, text, sizeof(text), position));
    EXPECT_EQ(6u, position);
    EXPECT_STREQ("A50FFF", text);
}

TEST(GsmCharsetTest, AppendHexByteRefusesToOverrun) {
    char text[6] = {'#', '#', '#', '#', '#', '#'};
    size_t position = 0;
    EXPECT_TRUE(GsmCharset::appendHexByte(0x12, text, 4, position));
    EXPECT_FALSE(GsmCharset::appendHexByte(0x34, text, 4, position));
    EXPECT_EQ(2u, position);
    EXPECT_STREQ("12", text);
    EXPECT_EQ('#', text[3]);
    EXPECT_EQ('#', text[4]);
}

struct SwapCase {
    const char* text;
    size_t outSize;
    bool fitted;
    const char* result;
};

TEST(GsmCharsetTest, SwapSemiOctets) {
    const SwapCase cases[] = {
        {"1234", 8, true, "2143"},   {"", 1, true, ""},          {"12345F", 7, true, "2143F5"},
        {"123", 8, true, "213"},     {"1234", 5, true, "2143"},  {"1234", 4, false, "21"},
        {"123", 3, false, "21"},     {"12", 1, false, ""},
    };
    for (const SwapCase& c : cases) {
        char out[16];
        std::memset(out, '#', sizeof(out));
        EXPECT_EQ(c.fitted, GsmCharset::swapSemiOctets(c.text, out, c.outSize)) << c.text;
        EXPECT_STREQ(c.result, out) << c.text << " in " << c.outSize;
        EXPECT_EQ('#', out[c.outSize]);
    }
}

TEST(GsmCharsetTest, SwapSemiOctetsInPlace) {
    char text[] = "0123456789";
    EXPECT_TRUE(GsmCharset::swapSemiOctets(text, text, sizeof(text)));
    EXPECT_STREQ("1032547698", text);
}

}  // namespace
