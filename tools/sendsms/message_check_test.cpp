#include "tools/sendsms/message_check.h"

#include <gtest/gtest.h>

namespace sendsms {
namespace {

TEST(CheckNumber, AcceptsAnOptionalPlusFollowedByDigits) {
    struct Case {
        const char* number;
        bool accepted;
    } cases[] = {
        {"+491701234567", true},
        {"491701234567", true},
        {"5", true},
        {"+12345678901234567890", true},  // 20 digits
        {"+123456789012345678901", false},
        {"", false},
        {"+", false},
        {"++49", false},
        {"49+1", false},
        {"+49 170", false},
        {"+49-170", false},
        {"0170abc", false},
        {"-1", false},
        {"+49\n", false},
    };
    for (const Case& c : cases) {
        std::string why;
        EXPECT_EQ(checkNumber(c.number, why), c.accepted ? 0 : -1) << "number: " << c.number;
        if (!c.accepted) {
            EXPECT_NE(why.find("invalid number"), std::string::npos) << why;
        }
    }
}

TEST(PrepareText, KeepsAsciiAndTurnsUtf8IntoLatin1) {
    struct Case {
        std::string given;
        std::string file;
    } cases[] = {
        {"hello", "hello"},
        {"", ""},
        {"Gr\xC3\xBC\xC3\x9F"
         "e",
         "Gr\xFC\xDF"
         "e"},                               // Grüße
        {"\xC3\xA9t\xC3\xA9", "\xE9t\xE9"},  // été
        {"\xC2\xA3"
         "5",
         "\xA3"
         "5"},                     // £5
        {"caf\xE9", "caf\xE9"},    // already Latin-1: not UTF-8
        {"\xC0\xAF", "\xC0\xAF"},  // overlong form: kept as bytes
        {"a\rb", "a\rb"},
    };
    for (const Case& c : cases) {
        std::string out, why;
        ASSERT_EQ(prepareText(c.given, out, why), 0) << c.given << ": " << why;
        EXPECT_EQ(out, c.file) << c.given;
    }
}

TEST(PrepareText, LimitsTheTextToOneMessageOfCharactersNotBytes) {
    std::string out, why;
    EXPECT_EQ(prepareText(std::string(160, 'x'), out, why), 0);
    EXPECT_EQ(out.size(), 160u);

    std::string umlauts;
    for (int i = 0; i < 160; ++i) umlauts += "\xC3\xA4";  // 320 bytes, 160 characters
    EXPECT_EQ(prepareText(umlauts, out, why), 0) << why;
    EXPECT_EQ(out, std::string(160, '\xE4'));

    EXPECT_EQ(prepareText(std::string(161, 'x'), out, why), -1);
    EXPECT_NE(why.find("161 characters"), std::string::npos) << why;
    EXPECT_EQ(prepareText(umlauts + "\xC3\xA4", out, why), -1);
}

TEST(PrepareText, RefusesWhatAMessageFileCannotCarry) {
    struct Case {
        std::string given;
        const char* reason;
    } cases[] = {
        {"two\nlines", "line feed"},
        {"ends with\n", "line feed"},
        {std::string("nul\0byte", 8), "zero byte"},
        {"10 \xE2\x82\xAC", "U+20AC"},          // euro sign
        {"smile \xF0\x9F\x98\x80", "U+1F600"},  // emoji
    };
    for (const Case& c : cases) {
        std::string out, why;
        EXPECT_EQ(prepareText(c.given, out, why), -1) << c.given;
        EXPECT_NE(why.find(c.reason), std::string::npos) << why;
    }
}

TEST(DropFinalLineEnd, RemovesOneLineEndOnly) {
    EXPECT_EQ(dropFinalLineEnd("hello\n"), "hello");
    EXPECT_EQ(dropFinalLineEnd("hello\r\n"), "hello");
    EXPECT_EQ(dropFinalLineEnd("hello"), "hello");
    EXPECT_EQ(dropFinalLineEnd("hello\n\n"), "hello\n");
    EXPECT_EQ(dropFinalLineEnd("\n"), "");
    EXPECT_EQ(dropFinalLineEnd("hello\r"), "hello\r");
}

}  // namespace
}  // namespace sendsms
