/*
 * Checks the option parsers through tables of accepted and refused inputs, then checks
 * parseDeliverOptions on whole argument lists. Refused rows are checked only for failure and, for
 * whole commands, for a non-empty error.
 */
#include "tools/modemsim/deliver_options.h"

#include <gtest/gtest.h>

namespace modemsim {
namespace {

TEST(PartListTest, NumbersSeparatedByCommas) {
    // "0001" fails on length (four digits, at most three) although its value is 1. " 1" and "-1"
    // fail the digit check.
    const struct {
        const char* text;
        // The expected list doubles as the verdict: an empty list means parsePartList must return
        // false.
        std::vector<int> parts;  // empty: refused
    } cases[] = {
        {"1", {1}},           {"3,1", {3, 1}}, {"2,2", {2, 2}}, {"255", {255}},
        {"1,2,3", {1, 2, 3}}, {"", {}},        {"0", {}},       {"256", {}},
        {"1,", {}},           {",1", {}},      {"1,,2", {}},    {"1;2", {}},
        {" 1", {}},           {"-1", {}},      {"0001", {}},    {"x", {}},
    };
    for (const auto& c : cases) {
        std::vector<int> parts;
        // The bool is compared first, so refused rows need no list check. Accepted rows also
        // compare the list, so both order and repeats count.
        EXPECT_EQ(!c.parts.empty(), parsePartList(c.text, &parts)) << c.text;
        if (!c.parts.empty()) {
            EXPECT_EQ(c.parts, parts) << c.text;
        }
    }
}

TEST(TimeStampTest, DateTimeAndOptionalZone) {
    const struct {
        const char* text;
        bool valid;
        // Expected zoneQuarters values: +02:00 is 8, -05:30 is -(5*4+2) = -22, and +19:45 is 79.
        PduTime time;
    } cases[] = {
        {"2024-02-29 23:59:58", true, {2024, 2, 29, 23, 59, 58, 0}},
        {"2003-04-17 15:23:52+02:00", true, {2003, 4, 17, 15, 23, 52, 8}},
        {"2003-04-17 15:23:52-05:30", true, {2003, 4, 17, 15, 23, 52, -22}},
        {"2099-12-31 00:00:00+19:45", true, {2099, 12, 31, 0, 0, 0, 79}},
        {"2000-01-01 00:00:00", true, {2000, 1, 1, 0, 0, 0, 0}},
        {"2023-02-29 12:00:00", false, {}},  // not a leap year
        {"2100-01-01 00:00:00", false, {}},  // two digits of year
        {"1999-12-31 23:59:59", false, {}},
        {"2024-13-01 00:00:00", false, {}},
        {"2024-04-31 00:00:00", false, {}},
        {"2024-01-01 24:00:00", false, {}},
        {"2024-01-01 00:60:00", false, {}},
        {"2024-01-01 00:00:60", false, {}},
        {"2024-01-01T00:00:00", false, {}},
        {"2024-01-01 00:00", false, {}},
        {"2024-01-01 00:00:00+20:00", false, {}},  // beyond 79 quarters
        {"2024-01-01 00:00:00+01:10", false, {}},  // not a quarter
        {"2024-01-01 00:00:00+0100", false, {}},
        {"2024-01-01 00:00:00 ", false, {}},
        {"2024-1-01 00:00:00", false, {}},
    };
    for (const auto& c : cases) {
        PduTime time;
        // ASSERT stops the test on a wrong verdict before the fields of a time that was never
        // written are read.
        ASSERT_EQ(c.valid, parseTimeStamp(c.text, &time)) << c.text;
        if (!c.valid) continue;
        EXPECT_EQ(c.time.year, time.year) << c.text;
        EXPECT_EQ(c.time.month, time.month) << c.text;
        EXPECT_EQ(c.time.day, time.day) << c.text;
        EXPECT_EQ(c.time.hour, time.hour) << c.text;
        EXPECT_EQ(c.time.minute, time.minute) << c.text;
        EXPECT_EQ(c.time.second, time.second) << c.text;
        EXPECT_EQ(c.time.zoneQuarters, time.zoneQuarters) << c.text;
    }
}

TEST(DeliverOptionsTest, ReadsEveryOption) {
    DeliverOptions options;
    std::string error;
    // --ref16 and --ref 4660 appear together: 4660 is above 255, so it is accepted only in 16-bit
    // mode. Options and the two plain arguments may be interleaved.
    ASSERT_TRUE(parseDeliverOptions({"--ref16", "+123", "--ref", "4660", "--parts", "2,1", "--ucs2",
                                     "--time", "2003-04-17 15:23:52", "--class", "2", "long text"},
                                    &options, &error))
        << error;
    EXPECT_EQ("+123", options.number);
    EXPECT_EQ("long text", options.text);
    EXPECT_TRUE(options.reference16);
    EXPECT_EQ(4660, options.reference);
    EXPECT_EQ((std::vector<int>{2, 1}), options.parts);
    EXPECT_EQ(DeliverOptions::Coding::kUcs2, options.coding);
    EXPECT_TRUE(options.hasTime);
    EXPECT_EQ(23, options.time.minute);
    EXPECT_EQ(2, options.messageClass);

    // The same options object is reused, but parseDeliverOptions builds a fresh DeliverOptions, so
    // the earlier call's values do not carry over and the defaults show.
    ASSERT_TRUE(parseDeliverOptions({"+123", "plain"}, &options, &error)) << error;
    EXPECT_EQ(DeliverOptions::Coding::kAuto, options.coding);
    EXPECT_EQ(-1, options.reference);
    EXPECT_TRUE(options.parts.empty());
    EXPECT_FALSE(options.hasTime);
    EXPECT_FALSE(options.reference16);
    EXPECT_EQ(-1, options.messageClass);

    // --gsm7 after NUMBER still counts as an option, and with --text-file one plain argument is
    // enough.
    ASSERT_TRUE(parseDeliverOptions({"--text-file", "/tmp/t", "+123", "--gsm7"}, &options, &error))
        << error;
    EXPECT_EQ("/tmp/t", options.textFile);
    EXPECT_EQ(DeliverOptions::Coding::kGsm7, options.coding);

    // After "--", "--ucs2" is taken as TEXT, so the coding stays automatic.
    ASSERT_TRUE(parseDeliverOptions({"--ref", "7", "--", "+123", "--ucs2"}, &options, &error));
    EXPECT_EQ("--ucs2", options.text) << "after --, a text like an option";
    EXPECT_EQ(DeliverOptions::Coding::kAuto, options.coding);
}

TEST(DeliverOptionsTest, RefusesBadCommands) {
    // The rows cover, in turn: too few plain arguments, too many, TEXT given with --text-file,
    // references over 255 and over 65535, an empty or signed reference, an option missing its
    // value, part 0, an unreadable time, an unknown option, and classes outside 0..3 or written
    // with two digits.
    const std::vector<std::vector<std::string>> bad = {
        {"+123"},
        {"+123", "a", "b"},
        {"+123", "--text-file", "/tmp/t", "text"},
        {"+123", "text", "--ref", "256"},  // 8-bit
        {"+123", "text", "--ref16", "--ref", "65536"},
        {"+123", "text", "--ref", ""},
        {"+123", "text", "--ref", "-1"},
        {"+123", "text", "--ref"},
        {"+123", "text", "--parts", "0"},
        {"+123", "text", "--time", "now"},
        {"+123", "text", "--loud"},
        {"+123", "text", "--class", "4"},
        {"+123", "text", "--class", "-1"},
        {"+123", "text", "--class", "02"},
        {"+123", "text", "--class"},
    };
    for (const auto& args : bad) {
        DeliverOptions options;
        std::string error, joined;
        // joined only labels the failing row in the test output.
        for (const std::string& arg : args) joined += arg + " ";
        EXPECT_FALSE(parseDeliverOptions(args, &options, &error)) << joined;
        EXPECT_FALSE(error.empty()) << joined;
    }
}

}  // namespace
}  // namespace modemsim
