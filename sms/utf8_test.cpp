// decodeUtf8 against the examples of RFC 3629 (section 7) and the cases of
// Markus Kuhn's "UTF-8 decoder capability and stress test".
#include "sms/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct WellFormedCase {
    const char* name;
    std::string bytes;
    std::u32string codes;
};

TEST(Utf8Test, DecodesWellFormedText) {
    const WellFormedCase cases[] = {
        {"empty", "", U""},
        {"RFC 3629: A, not identical to, Alpha, full stop",
         "\x41\xE2\x89\xA2\xCE\x91\x2E",
         {0x41, 0x2262, 0x391, 0x2E}},
        {"RFC 3629: Korean", "\xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4", {0xD55C, 0xAD6D, 0xC5B4}},
        {"RFC 3629: Japanese", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", {0x65E5, 0x672C, 0x8A9E}},
        {"RFC 3629: byte order mark and a CJK character",
         "\xEF\xBB\xBF\xF0\xA3\x8E\xB4",
         {0xFEFF, 0x233B4}},
        {"zero byte", std::string("a\0b", 3), std::u32string({0x61, 0x00, 0x62})},
        // Kuhn 2.1 and 2.2: first and last code point of each length.
        {"first of two bytes", "\xC2\x80", {0x80}},
        {"first of three bytes", "\xE0\xA0\x80", {0x800}},
        {"first of four bytes", "\xF0\x90\x80\x80", {0x10000}},
        {"last of one byte", "\x7F", {0x7F}},
        {"last of two bytes", "\xDF\xBF", {0x7FF}},
        {"last of three bytes", "\xEF\xBF\xBF", {0xFFFF}},
        {"last code point", "\xF4\x8F\xBF\xBF", {0x10FFFF}},
        // Kuhn 2.3: other boundaries; 5.3: noncharacters are well formed.
        {"before the surrogates", "\xED\x9F\xBF", {0xD7FF}},
        {"after the surrogates", "\xEE\x80\x80", {0xE000}},
        {"replacement character", "\xEF\xBF\xBD", {0xFFFD}},
        {"noncharacter U+FFFE", "\xEF\xBF\xBE", {0xFFFE}},
        {"Latin-1 letters", "caf\xC3\xA9 \xC3\xBF", {0x63, 0x61, 0x66, 0xE9, 0x20, 0xFF}},
    };
    for (const WellFormedCase& c : cases) {
        std::u32string codes = U"left over";
        EXPECT_TRUE(decodeUtf8(c.bytes, codes)) << c.name;
        EXPECT_EQ(c.codes, codes) << c.name;
    }
}

struct MalformedCase {
    const char* name;
    std::string bytes;
};

TEST(Utf8Test, RefusesMalformedText) {
    const MalformedCase cases[] = {
        // Kuhn 3.1: unexpected continuation bytes.
        {"first continuation byte", "\x80"},
        {"last continuation byte", "\xBF"},
        {"two continuation bytes", "\x80\xBF"},
        {"continuation byte after a whole character", "a\xC3\xA9\x80"},
        // Kuhn 3.2: lonely start characters.
        {"two-byte start and a space", "\xC3 "},
        {"three-byte start and a space", "\xE0 "},
        {"four-byte start and a space", "\xF0 "},
        // Kuhn 3.3 and 3.4: sequences with the last byte missing, at the end.
        {"two-byte sequence cut short", "\xC2"},
        {"three-byte sequence cut short", "\xE0\xA0"},
        {"four-byte sequence cut short", "\xF0\x90\x80"},
        {"cut short after good text", "ok\xE2\x89"},
        // Kuhn 3.5: impossible bytes; five- and six-byte forms.
        {"FE", "\xFE"},
        {"FF", "\xFF"},
        {"FE FE FF FF", "\xFE\xFE\xFF\xFF"},
        {"five-byte form", "\xF8\x88\x80\x80\x80"},
        {"six-byte form", "\xFC\x84\x80\x80\x80\x80"},
        // Kuhn 4.1 to 4.3: overlong forms.
        {"slash in two bytes", "\xC0\xAF"},
        {"slash in three bytes", "\xE0\x80\xAF"},
        {"slash in four bytes", "\xF0\x80\x80\xAF"},
        {"largest overlong of two bytes", "\xC1\xBF"},
        {"largest overlong of three bytes", "\xE0\x9F\xBF"},
        {"largest overlong of four bytes", "\xF0\x8F\xBF\xBF"},
        {"zero byte in two bytes", "\xC0\x80"},
        // Kuhn 5.1 and 5.2: UTF-16 surrogates, single and paired.
        {"first high surrogate", "\xED\xA0\x80"},
        {"last low surrogate", "\xED\xBF\xBF"},
        {"surrogate pair", "\xED\xA0\x80\xED\xB0\x80"},
        // Beyond U+10FFFF.
        {"U+110000", "\xF4\x90\x80\x80"},
        {"lead byte F5", "\xF5\x80\x80\x80"},
        // Latin-1 text, as a client may send it.
        {"Latin-1 e with acute", "caf\xE9"},
    };
    for (const MalformedCase& c : cases) {
        std::u32string codes = U"left over";
        EXPECT_FALSE(decodeUtf8(c.bytes, codes)) << c.name;
        EXPECT_TRUE(codes.empty()) << c.name;
    }
}

}  // namespace
