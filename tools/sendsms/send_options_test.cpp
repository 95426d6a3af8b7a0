#include "tools/sendsms/send_options.h"

#include <gtest/gtest.h>

#include <vector>

namespace sendsms {
namespace {

int parse(std::vector<const char*> args, SendOptions& options, std::string& why) {
    args.insert(args.begin(), "talvo-sendsms");
    return parseSendOptions(static_cast<int>(args.size()), args.data(), options, why);
}

TEST(ParseSendOptions, ReadsNumberTextAndSpoolChoice) {
    struct Case {
        std::vector<const char*> args;
        const char* number;
        bool fromInput;
        const char* text;
        const char* settings;  // null: not given
        const char* spool;     // null: not given
    } cases[] = {
        {{"+4912", "hi there"}, "+4912", false, "hi there", nullptr, nullptr},
        {{"+4912"}, "+4912", true, "", nullptr, nullptr},
        {{"+4912", "-"}, "+4912", true, "", nullptr, nullptr},
        {{"-c", "/tmp/a.ini", "4912", "x"}, "4912", false, "x", "/tmp/a.ini", nullptr},
        {{"-s", "/tmp/spool", "4912", "x"}, "4912", false, "x", nullptr, "/tmp/spool"},
        {{"4912", "-5 degrees"}, "4912", false, "-5 degrees", nullptr, nullptr},
        {{"--", "-4912", "x"}, "-4912", false, "x", nullptr, nullptr},
        {{"4912", ""}, "4912", false, "", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SendOptions options;
        std::string why;
        ASSERT_EQ(parse(c.args, options, why), 0) << why;
        EXPECT_EQ(options.number, c.number);
        EXPECT_EQ(options.textFromInput, c.fromInput);
        EXPECT_EQ(options.text, c.text);
        EXPECT_EQ(options.settingsGiven, c.settings != nullptr);
        EXPECT_EQ(options.settingsPath, c.settings ? c.settings : "");
        EXPECT_EQ(options.spoolGiven, c.spool != nullptr);
        EXPECT_EQ(options.spoolDir, c.spool ? c.spool : "");
    }
}

TEST(ParseSendOptions, RefusesUnusableCommandLines) {
    struct Case {
        std::vector<const char*> args;
        const char* reason;
    } cases[] = {
        {{}, "no number"},
        {{"-c", "/a.ini"}, "no number"},
        {{"-c"}, "needs a value"},
        {{"-s"}, "needs a value"},
        {{"-c", "/a.ini", "-s", "/spool", "1", "x"}, "not both"},
        {{"-x", "1", "x"}, "unknown option"},
        {{"1", "hello", "world"}, "too many arguments"},
    };
    for (const Case& c : cases) {
        SendOptions options;
        std::string why;
        EXPECT_EQ(parse(c.args, options, why), -1) << c.reason;
        EXPECT_NE(why.find(c.reason), std::string::npos) << why;
    }
}

TEST(ParseSendOptions, HelpAndVersionNeedNothingElse) {
    SendOptions options;
    std::string why;
    ASSERT_EQ(parse({"--help"}, options, why), 0);
    EXPECT_TRUE(options.help);
    ASSERT_EQ(parse({"-h"}, options, why), 0);
    EXPECT_TRUE(options.help);
    ASSERT_EQ(parse({"--version"}, options, why), 0);
    EXPECT_TRUE(options.version);
    EXPECT_FALSE(options.help);
}

}  // namespace
}  // namespace sendsms
