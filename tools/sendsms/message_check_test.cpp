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

// UTF-8 mode. The part counts follow 3GPP TS 23.038/23.040: one message holds
// 160 septets or 70 UTF-16 units, a part of a longer one 153 septets or 67
// units; an extension character (€ { \ ...) is an escape pair of two septets
// and an emoji a surrogate pair of two units, neither ever split between
// parts. python3-gammu's EncodeSMS (ConcatenatedTextLong) gives the same
// counts for every text here.
std::string times(int count, const std::string& piece) {
    std::string text;
    for (int i = 0; i < count; ++i) text += piece;
    return text;
}

const std::string kEuro = "\xE2\x82\xAC";      // U+20AC, escape pair in GSM 7-bit
const std::string kZhe = "\xD0\x96";           // U+0416 Cyrillic Zhe, UCS-2 only
const std::string kGrin = "\xF0\x9F\x98\x80";  // U+1F600, a surrogate pair

TEST(CheckUnicodeText, AcceptsWhatFitsMaxPartsAsItIs) {
    struct Case {
        const char* label;
        std::string text;
        int maxParts;
    } cases[] = {
        {"empty", "", 1},
        {"160 septets in one message", std::string(160, 'a'), 1},
        {"306 septets, two full parts", std::string(306, 'a'), 2},
        {"line feeds and carriage returns are septets too", times(80, "\r\n"), 1},
        {"80 escape pairs, 160 septets", times(80, "{"), 1},
        {"Cyrillic, 70 units", times(70, kZhe), 1},
        {"Cyrillic, 134 units in two parts", times(134, kZhe), 2},
        {"emoji and line breaks", "Hi " + kGrin + "\nsee you\r\nbye \\o/", 1},
        {"C1 controls are not refused, as in Latin-1 mode", "\xC2\x85", 1},
        {"255 parts", std::string(255 * 153, 'a'), 255},
    };
    for (const Case& c : cases) {
        std::string why;
        EXPECT_EQ(checkUnicodeText(c.text, c.maxParts, why), 0) << c.label << ": " << why;
    }
}

TEST(CheckUnicodeText, RefusesControlCharactersBadUtf8AndTooManyParts) {
    struct Case {
        const char* label;
        std::string text;
        int maxParts;
        const char* reason;
    } cases[] = {
        {"tab", "col\tumn", 6,
         "the text holds the control character 0x09 (tab), which a message cannot carry"},
        {"escape", "\x1B[2J", 6,
         "the text holds the control character 0x1B (escape), which a message cannot carry"},
        {"zero byte", std::string("a\0b", 3), 6, "the text holds a zero byte"},
        {"delete", "del\x7F", 6,
         "the text holds the control character 0x7F, which a message cannot carry"},
        {"form feed", "page\x0C", 6,
         "the text holds the control character 0x0C, which a message cannot carry"},
        {"Latin-1 byte", "caf\xE9", 6, "the text is not valid UTF-8"},
        {"surrogate", "\xED\xA0\x80", 6, "the text is not valid UTF-8"},
        {"overlong slash", "\xC0\xAF", 6, "the text is not valid UTF-8"},
        {"cut short", "\xE2\x82", 6, "the text is not valid UTF-8"},
        {"161 septets", std::string(161, 'a'), 1, "the text needs 2 parts, maxParts is 1"},
        {"307 septets", std::string(307, 'a'), 2, "the text needs 3 parts, maxParts is 2"},
        {"161 line feeds", std::string(161, '\n'), 1, "the text needs 2 parts, maxParts is 1"},
        {"81 escape pairs", times(81, "{"), 1, "the text needs 2 parts, maxParts is 1"},
        // 152 + 2 + 152 = 306 septets, yet the euro does not fit after the
        // first 152: parts of 152, 153 and 1 septets.
        {"escape pair at the part boundary", std::string(152, 'a') + kEuro + std::string(152, 'b'),
         2, "the text needs 3 parts, maxParts is 2"},
        {"Cyrillic, 71 units", times(71, kZhe), 1, "the text needs 2 parts, maxParts is 1"},
        // 66 + 2 + 66 = 134 units, two parts' worth; the emoji starts the
        // second part: 66, 67 and 1 units.
        {"surrogate pair at the part boundary", std::string(66, 'x') + kGrin + std::string(66, 'y'),
         2, "the text needs 3 parts, maxParts is 2"},
        {"one septet over 255 parts", std::string(255 * 153 + 1, 'a'), 255,
         "the text needs 256 parts, maxParts is 255"},
    };
    for (const Case& c : cases) {
        std::string why;
        EXPECT_EQ(checkUnicodeText(c.text, c.maxParts, why), -1) << c.label;
        EXPECT_EQ(why, c.reason) << c.label;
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
