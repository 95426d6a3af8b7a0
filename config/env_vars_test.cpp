/*
 * Tests ExpandEnvVars and IsEnvVarNameChar. ScopedEnv sets or unsets variables for the duration of
 * a test, and MessageCapture collects reported messages. A table pairs texts with their expected
 * expansion and messages, while separate tests cover the 256-character name limit, very long
 * values and the exact set of name characters.
 */
#include "config/env_vars.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "config/testing/config_test_support.h"

namespace {

using config_test::MessageCapture;
using config_test::ScopedEnv;

struct ExpandCase {
    const char* szText;
    const char* szExpected;
    const char* szMessages;
};

TEST(ExpandEnvVarsTest, ExpandsReferencesAndQuotes) {
    ScopedEnv home("HOME", "/home/u");
    ScopedEnv empty("TALVO_EMPTY_VAR", "");
    // A null value makes ScopedEnv unset the variable.
    ScopedEnv unset("TALVO_UNSET_VAR", nullptr);
    ScopedEnv underscore("TALVO_A_1", "one");
    // Cases to note: "$HOMEx" gives "" because the whole run HOMEx is taken as the name. A
    // backslash only quotes the next character, so "a\\nb" gives "anb" and a trailing backslash is
    // dropped. '$' before a non-name character or at the end vanishes. The message always shows
    // "${", even after "$(".
    const ExpandCase kCases[] = {
        {"${HOME}/x", "/home/u/x", ""},
        {"$HOME/x", "/home/u/x", ""},
        {"$(HOME)/x", "/home/u/x", ""},
        {"\\$HOME", "$HOME", ""},
        {"${HOME", "/home/u", "'}' expected in '${HOME' after '${HOME'\n"},
        {"$(HOME/x", "/home/u/x", "')' expected in '$(HOME/x' after '${HOME'\n"},
        {"${HOME)x", "/home/u)x", "'}' expected in '${HOME)x' after '${HOME'\n"},
        {"a${HOME b${HOME", "a/home/u b/home/u",
         "'}' expected in 'a${HOME b${HOME' after '${HOME'\n"
         "'}' expected in 'a${HOME b${HOME' after '${HOME'\n"},
        {"5$", "5", ""},
        {"$-x", "-x", ""},
        {"${}", "", ""},
        {"${", "", "'}' expected in '${' after '${'\n"},
        {"<$TALVO_UNSET_VAR>", "<>", ""},
        {"<$TALVO_EMPTY_VAR>", "<>", ""},
        {"$TALVO_A_1.x", "one.x", ""},
        {"$HOMEx", "", ""},
        {"a\\\\b", "a\\b", ""},
        {"a\\nb", "anb", ""},
        {"end\\", "end", ""},
        {"", "", ""},
        {"plain text", "plain text", ""},
    };
    for (const ExpandCase& c : kCases) {
        SCOPED_TRACE(c.szText);
        MessageCapture messages;
        // The result is new[] memory, so unique_ptr<char[]> releases it with delete[].
        std::unique_ptr<char[]> szResult(ExpandEnvVars(c.szText));
        ASSERT_NE(nullptr, szResult.get());
        EXPECT_STREQ(c.szExpected, szResult.get());
        EXPECT_EQ(c.szMessages, messages.Take());
    }
}

TEST(ExpandEnvVarsTest, NullTextGivesNoResult) { EXPECT_EQ(nullptr, ExpandEnvVars(nullptr)); }

// The text holds 259 name characters, all consumed as one name. Only the first 256 are used for
// the lookup, and they match the variable.
TEST(ExpandEnvVarsTest, OnlyTheFirst256NameCharactersAreLookedUp) {
    std::string name(256, 'V');
    ScopedEnv var(name.c_str(), "found");
    std::string text = "<$" + name + "WWW>";  // the whole run is consumed
    std::unique_ptr<char[]> szResult(ExpandEnvVars(text.c_str()));
    EXPECT_STREQ("<found>", szResult.get());
}

// A 20000-character value, inserted twice, checks that the measuring pass sizes the result, so
// nothing is cut short.
TEST(ExpandEnvVarsTest, LongValuesAreInsertedWhole) {
    std::string value(20000, 'z');
    ScopedEnv var("TALVO_LONG_VAR", value.c_str());
    std::unique_ptr<char[]> szResult(ExpandEnvVars("[${TALVO_LONG_VAR}][$TALVO_LONG_VAR]"));
    EXPECT_EQ("[" + value + "][" + value + "]", szResult.get());
}

TEST(ExpandEnvVarsTest, NameCharactersAreLettersDigitsAndUnderscore) {
    const std::string kNameChars =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_";
    // Every byte from 1 to 255 is tried through char, including values that are negative on a
    // signed char, and none above 127 may count as a name character.
    for (int ch = 1; ch < 256; ++ch) {
        bool bExpected = kNameChars.find(static_cast<char>(ch)) != std::string::npos;
        EXPECT_EQ(bExpected, IsEnvVarNameChar(static_cast<char>(ch)) != 0) << ch;
    }
}

}  // namespace
