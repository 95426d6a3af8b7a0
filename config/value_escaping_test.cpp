/*
 * Tests the value escaping three ways: fixed file forms decoded and encoded, random values escaped
 * and unescaped, and random values written by FileConfig and parsed back, with captured messages
 * showing what was reported.
 */
#include "config/value_escaping.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <sstream>
#include <string>

#include "config/file_config.h"
#include "config/testing/config_test_support.h"

namespace {

using config_test::MessageCapture;
using config_test::Visible;

std::string Escaped(const char* szText) {
    // unique_ptr<char[]> releases with delete[], matching the new[] of both functions.
    std::unique_ptr<char[]> sz(EscapeValue(szText));
    return sz.get();
}

std::string Unescaped(const char* szText) {
    std::unique_ptr<char[]> sz(UnescapeValue(szText));
    return sz.get();
}

// One decoding case: the file form, the expected value, and the exact reported text, one line per
// report.
struct UnescapeCase {
    const char* szFileForm;
    const char* szValue;
    const char* szMessages;
};

TEST(UnescapeValueTest, DecodesTheFileForm) {
    // "a"b"c" shows two reports for the two inner quotes, the closing one dropped silently; a
    // quote that opens nothing or a missing closing quote is accepted without a report.
    const UnescapeCase kCases[] = {
        {"\"  two\"", "  two", ""},
        {"a\\tb", "a\tb", ""},
        {"\"ab\"cd", "abcd", "invalid string '\"ab\"cd' in configuration file.\n"},
        {"\"a\"b\"c\"", "abc",
         "invalid string '\"a\"b\"c\"' in configuration file.\n"
         "invalid string '\"a\"b\"c\"' in configuration file.\n"},
        {"a\"b\"", "a\"b\"", ""},
        {"line\\nnext", "line\nnext", ""},
        {"back\\\\slash", "back\\slash", ""},
        {"\"say \\\"hi\\\"\"", "say \"hi\"", ""},
        {"\\x\\;", "x;", ""},
        {"trailing\\", "trailing", ""},
        {"\"open", "open", ""},
        {"\"", "", ""},
        {"\"\"", "", ""},
        {"", "", ""},
        {"9600 ; fast", "9600 ; fast", ""},
        {"cr\r", "cr\r", ""},
    };
    for (const UnescapeCase& c : kCases) {
        SCOPED_TRACE(Visible(c.szFileForm));
        // A fresh capture for each case, so each case's messages are compared alone.
        MessageCapture messages;
        EXPECT_EQ(c.szValue, Unescaped(c.szFileForm));
        EXPECT_EQ(c.szMessages, messages.Take());
    }
}

TEST(EscapeValueTest, QuotesAndEscapes) {
    const struct {
        const char* szValue;
        const char* szFileForm;
    } kCases[] = {
        {"", ""},
        {"9600", "9600"},
        {" lead", "\" lead\""},
        {"\tlead", "\"\\tlead\""},
        {"\rcr", "\"\rcr\""},
        {"in\tside", "in\\tside"},
        {"trail  ", "trail  "},
        {"two\nlines", "two\\nlines"},
        {"back\\slash", "back\\\\slash"},
        {"say \"hi\"", "say \"hi\""},
        {"\"quoted\"", "\"\\\"quoted\\\"\""},
        {"; not a comment", "; not a comment"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(Visible(c.szValue));
        EXPECT_EQ(c.szFileForm, Escaped(c.szValue));
    }
    // A null value is treated as empty.
    EXPECT_EQ("", Escaped(nullptr));
}

// Values over an alphabet full of the characters that matter to the file
// form: blanks, quotes, backslashes, escape letters, comment starters.
std::string RandomValue(std::mt19937* pRandom) {
    static const char kAlphabet[] = " \t\n\r\v\f\"\\ntx#;=[]$!a9";
    std::uniform_int_distribution<int> length(0, 12);
    // sizeof counts the terminator, so the top index is sizeof - 2, the last of the 20 characters.
    std::uniform_int_distribution<int> pick(0, sizeof kAlphabet - 2);
    std::string value;
    int n = length(*pRandom);
    for (int i = 0; i < n; ++i) value += kAlphabet[pick(*pRandom)];
    return value;
}

TEST(ValueRoundTripTest, UnescapeUndoesEscape) {
    // A fixed seed makes every run check the same 20000 values.
    std::mt19937 random(20240607);
    int nChecked = 0;
    for (int i = 0; i < 20000; ++i) {
        std::string value = RandomValue(&random);
        std::unique_ptr<char[]> szEscaped(EscapeValue(value.c_str()));
        std::string escaped = szEscaped.get();
        // The one value form that does not come back: a trailing backslash
        // at the very end of the line continues the line when read.
        if (!escaped.empty() && escaped.back() == '\\') continue;
        MessageCapture messages;
        ASSERT_EQ(value, Unescaped(szEscaped.get())) << Visible(value.c_str());
        ASSERT_EQ("", messages.Take()) << Visible(value.c_str());
        ++nChecked;
    }
    // At least half the values must survive the skip, so the check cannot pass with almost nothing
    // tested.
    EXPECT_GT(nChecked, 10000);
}

// The same values written to a file form line and read back by the parser,
// which also skips blanks after '=' and joins continued lines.
TEST(ValueRoundTripTest, ValuesSurviveWriteAndParse) {
    std::mt19937 random(77);
    for (int i = 0; i < 3000; ++i) {
        std::string value = RandomValue(&random);
        // Values ending in a backslash are skipped for the reason given in the round-trip test
        // above.
        if (!value.empty() && value.back() == '\\') continue;
        FileConfig written;
        // The entry is written in group g and read back from the same group after the parse.
        written.SetCurrentPath("g");
        written.WriteEntry("key", value.c_str());
        std::ostringstream out;
        ASSERT_TRUE(written.WriteTo(out, false));

        // Capture starts before the parse, so a report from reading the file also fails the test.
        MessageCapture messages;
        std::istringstream in(out.str());
        FileConfig read(&in);
        ASSERT_TRUE(read.IsOk()) << Visible(out.str().c_str());
        read.SetCurrentPath("g");
        const char* szRead = read.ReadEntry("key", nullptr);
        ASSERT_NE(nullptr, szRead) << Visible(out.str().c_str());
        ASSERT_EQ(value, szRead) << Visible(out.str().c_str());
        ASSERT_EQ("", messages.Take());
    }
}

TEST(ValueRoundTripTest, TrailingBackslashIsTheDocumentedException) {
    // The escaped form of "ends" plus a backslash ends the line with a backslash, so the parser
    // joins the following line onto the value.
    std::istringstream in("key = " + Escaped("ends\\") + "\nnext = 1\n");
    FileConfig config(&in);
    EXPECT_STREQ("ends next = 1", config.ReadEntry("key", nullptr));
}

}  // namespace
