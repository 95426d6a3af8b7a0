#include "tools/sendsms/message_check.h"

#include <gtest/gtest.h>

namespace sendsms {
namespace {

// The rule itself is tested with checkRecipient (spool/); here, that the
// command applies it and how it words a refusal.
TEST(CheckNumber, AppliesTheRecipientRuleAndNamesTheNumber) {
    struct Case {
        const char* number;
        const char* why;  // "" when accepted
    } cases[] = {
        {"+491701234567", ""},
        {"+12345678901234567890", ""},  // 20 digits
        {"+49 170-1234567", ""},
        {"", "invalid number '': give an optional + followed by digits"},
        {"+49 O17O 1234567",
         "invalid number '+49 O17O 1234567': give an optional + followed by digits"},
        {"++49", "invalid number '++49': give an optional + followed by digits"},
        {"+123456789012345678901", "invalid number '+123456789012345678901': more than 20 digits"},
    };
    for (const Case& c : cases) {
        std::string why;
        EXPECT_EQ(checkNumber(c.number, why), *c.why == '\0' ? 0 : -1) << "number: " << c.number;
        EXPECT_EQ(why, c.why);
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
         "5"},                             // £5
        {"\xC2\xA0\xC3\xBF", "\xA0\xFF"},  // no-break space and ÿ, the ends of the upper half
        {" ~", " ~"},                      // space and tilde, the ends of printable ASCII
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
        {"two\nlines", "the text holds a line feed; a message is one line"},
        {"ends with\n", "the text holds a line feed; a message is one line"},
        {std::string("nul\0byte", 8), "the text holds a zero byte"},
        {"a\rb",
         "the text holds the control character 0x0D (carriage return), which a message cannot "
         "carry"},
        {"\x1B[2Jcleared",
         "the text holds the control character 0x1B (escape), which a message cannot carry"},
        {"col\tumn",
         "the text holds the control character 0x09 (tab), which a message cannot carry"},
        {"bell\x07", "the text holds the control character 0x07, which a message cannot carry"},
        {"\x1F", "the text holds the control character 0x1F, which a message cannot carry"},
        {"del\x7F", "the text holds the control character 0x7F, which a message cannot carry"},
        // The control character is found before the UTF-8 is looked at.
        {"caf\xE9\r",
         "the text holds the control character 0x0D (carriage return), which a "
         "message cannot carry"},
        {"caf\xE9", "the text is not valid UTF-8"},       // Latin-1, not UTF-8
        {"\xC0\xAF", "the text is not valid UTF-8"},      // overlong form of "/"
        {"\xC3", "the text is not valid UTF-8"},          // cut short
        {"\xED\xA0\x80", "the text is not valid UTF-8"},  // a surrogate
        {"10 \xE2\x82\xAC",
         "the text holds the character U+20AC, which the gateway cannot send (only Latin-1 "
         "characters)"},  // euro sign
        {"smile \xF0\x9F\x98\x80",
         "the text holds the character U+1F600, which the gateway cannot send (only Latin-1 "
         "characters)"},  // emoji
    };
    for (const Case& c : cases) {
        std::string out, why;
        EXPECT_EQ(prepareText(c.given, out, why), -1) << c.given;
        EXPECT_EQ(why, c.reason);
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
