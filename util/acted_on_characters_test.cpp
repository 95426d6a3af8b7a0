// Which characters are acted on, checked against the Unicode Character
// Database (UnicodeData.txt general category Cc, LineBreak.txt classes BK,
// CR, LF and NL, PropList.txt Bidi_Control), and how texts holding them are
// written in the event log.
#include "util/acted_on_characters.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct CodeCase {
    char32_t code;
    bool actedOn;
    const char* why;
};

TEST(ActedOnCharacters, FollowTheUnicodeProperties) {
    const std::vector<CodeCase> cases = {
        {0x0000, true, "Cc NUL"},
        {0x0007, true, "Cc BEL"},
        {0x0008, true, "Cc BS"},
        {0x0009, false, "Cc TAB: a column stop only"},
        {0x000A, true, "LineBreak LF"},
        {0x000B, true, "LineBreak BK (VT)"},
        {0x000C, true, "LineBreak BK (FF)"},
        {0x000D, true, "LineBreak CR"},
        {0x001B, true, "Cc ESC"},
        {0x001C, true, "Cc FS, a line boundary to Python's splitlines"},
        {0x001E, true, "Cc RS"},
        {0x001F, true, "Cc US, last of C0"},
        {0x0020, false, "Zs SPACE"},
        {0x007E, false, "Sm TILDE"},
        {0x007F, true, "Cc DEL"},
        {0x0080, true, "Cc, first of C1"},
        {0x0085, true, "LineBreak NL (NEL)"},
        {0x009B, true, "Cc CSI"},
        {0x009F, true, "Cc APC, last of C1"},
        {0x00A0, false, "Zs NO-BREAK SPACE"},
        {0x00E9, false, "Ll e acute"},
        {0x061B, false, "Po ARABIC SEMICOLON"},
        {0x061C, true, "Bidi_Control ALM"},
        {0x200B, false, "Cf ZERO WIDTH SPACE: no Bidi_Control"},
        {0x200D, false, "Cf ZWJ (emoji sequences)"},
        {0x200E, true, "Bidi_Control LRM"},
        {0x200F, true, "Bidi_Control RLM"},
        {0x2027, false, "Po HYPHENATION POINT"},
        {0x2028, true, "LineBreak BK (LINE SEPARATOR)"},
        {0x2029, true, "LineBreak BK (PARAGRAPH SEPARATOR)"},
        {0x202A, true, "Bidi_Control LRE"},
        {0x202D, true, "Bidi_Control LRO"},
        {0x202E, true, "Bidi_Control RLO"},
        {0x202F, false, "Zs NARROW NO-BREAK SPACE"},
        {0x2065, false, "unassigned, between the bidi blocks"},
        {0x2066, true, "Bidi_Control LRI"},
        {0x2068, true, "Bidi_Control FSI"},
        {0x2069, true, "Bidi_Control PDI"},
        {0x206A, false, "Cf INHIBIT SYMMETRIC SWAPPING: no Bidi_Control"},
        {0xFEFF, false, "Cf ZERO WIDTH NO-BREAK SPACE"},
        {0xFFFD, false, "So REPLACEMENT CHARACTER"},
        {0x1F600, false, "So emoji"},
    };
    for (const CodeCase& c : cases) {
        EXPECT_EQ(isActedOnCharacter(c.code), c.actedOn)
            << std::hex << static_cast<unsigned>(c.code) << " " << c.why;
    }
}

struct Utf8Case {
    std::string bytes;
    char32_t code;
    size_t length;
};

TEST(ActedOnCharacters, ReadOnlyWellFormedUtf8) {
    const std::vector<Utf8Case> cases = {
        {"A", 0x41, 1},
        {"\xC2\x85", 0x85, 2},
        {"\xE2\x80\xAE", 0x202E, 3},
        {"\xF0\x9F\x98\x80", 0x1F600, 4},
        {"\x85", 0, 0},              // a stray continuation byte (Latin-1 NEL)
        {"\xC0\x8A", 0, 0},          // an overlong line feed
        {"\xE0\x80\x8A", 0, 0},      // an overlong line feed in three bytes
        {"\xED\xA0\x80", 0, 0},      // a surrogate
        {"\xE2\x80", 0, 0},          // cut short
        {"\xF4\x90\x80\x80", 0, 0},  // past U+10FFFF
        {"\xC2\x41", 0, 0},          // no continuation byte
    };
    for (const Utf8Case& c : cases) {
        const Utf8Character read = utf8CharacterAt(c.bytes, 0);
        EXPECT_EQ(read.code, c.code) << c.bytes;
        EXPECT_EQ(read.length, c.length) << c.bytes;
    }
}

struct LogCase {
    std::string text;
    LineFeeds lineFeeds;
    std::string shown;
};

TEST(ActedOnCharacters, LogTextsShowWhatWouldActOnTheReader) {
    const std::vector<LogCase> cases = {
        {"plain text", LineFeeds::kKept, "plain text"},
        {"two\nlines", LineFeeds::kKept, "two\nlines"},
        {"two\nlines", LineFeeds::kEscaped, "two\\x0Alines"},
        {"a\tb\rc\x1B[2J", LineFeeds::kKept, "a\\x09b\\x0Dc\\x1B[2J"},
        {"vt\x0B"
         "ff\x0C"
         "del\x7F",
         LineFeeds::kKept, "vt\\x0Bff\\x0Cdel\\x7F"},
        // UTF-8: NEL, CSI, the separators and the bidi controls.
        {"a\xC2\x85"
         "b",
         LineFeeds::kKept, "a\\u0085b"},
        {"\xC2\x9B"
         "31m",
         LineFeeds::kKept, "\\u009B31m"},
        {"x\xE2\x80\xA8y\xE2\x80\xA9z", LineFeeds::kKept, "x\\u2028y\\u2029z"},
        {"abc\xE2\x80\xAE"
         "fdp.exe",
         LineFeeds::kKept, "abc\\u202Efdp.exe"},
        {"\xE2\x81\xA6i\xE2\x81\xA9", LineFeeds::kKept, "\\u2066i\\u2069"},
        // Latin-1 bytes: a C1 control is escaped, a letter kept.
        {"caf\xE9 \x85\x9B", LineFeeds::kKept, "caf\xE9 \\x85\\x9B"},
        // What is not acted on stays byte for byte.
        {"Привет 😀 €", LineFeeds::kEscaped, "Привет 😀 €"},
        {"back\\slash \\x1B", LineFeeds::kKept, "back\\slash \\x1B"},
        // A name built to forge an entry cannot begin a line of its own.
        {"/o/A\n2026-01-01 10:00 AM - Outgoing message sent (", LineFeeds::kEscaped,
         "/o/A\\x0A2026-01-01 10:00 AM - Outgoing message sent ("},
    };
    for (const LogCase& c : cases) {
        EXPECT_EQ(visibleInLog(c.text, c.lineFeeds), c.shown) << c.text;
    }
}

}  // namespace
