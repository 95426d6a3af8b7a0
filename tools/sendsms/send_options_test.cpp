/*
 * Checks parseSendOptions against tables of command lines. Each test builds an argument vector and
 * passes it through parse, which adds a program name in front. Accepted lines are checked field by
 * field in SendOptions; refused lines must return -1 and put a known phrase in the reason. Read
 * together, the tables set out the parser's rules: options come before the first recipient, "--"
 * ends the options, the last of several arguments is the text, and "-" or a missing text means
 * standard input.
 */
#include "tools/sendsms/send_options.h"

#include <gtest/gtest.h>

#include <vector>

namespace sendsms {
namespace {

// Because args is taken by value, adding the program name changes only this copy.
// TakesAtMostAHundredRecipients relies on this when it reuses its vector after a call.
int parse(std::vector<const char*> args, SendOptions& options, std::string& why) {
    // parseSendOptions reads argv-style input, where element 0 is the program name, so the tables
    // list only the real arguments.
    args.insert(args.begin(), "talvo-sendsms");
    // The count passed as argc includes the added name; for example, {"+4912", "x"} becomes three
    // arguments.
    return parseSendOptions(static_cast<int>(args.size()), args.data(), options, why);
}

TEST(ParseSendOptions, ReadsNumberTextAndSpoolChoice) {
    struct Case {
        std::vector<const char*> args;
        const char* number;
        bool fromInput;
        const char* text;
        // A null here means the test expects settingsGiven to be false and settingsPath to be
        // empty, not a null path.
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
    // The cases show an argument after the number that starts with '-' ("-5 degrees") being taken
    // as text, "--" letting a number start with '-', and an empty text staying a command-line text
    // rather than a read from input.
    for (const Case& c : cases) {
        SendOptions options;
        std::string why;
        // ASSERT stops at the first case that fails to parse, because its other fields would mean
        // nothing; the parser's reason is printed with the failure.
        ASSERT_EQ(parse(c.args, options, why), 0) << why;
        EXPECT_EQ(options.number, c.number);
        EXPECT_EQ(options.textFromInput, c.fromInput);
        EXPECT_EQ(options.text, c.text);
        EXPECT_EQ(options.settingsGiven, c.settings != nullptr);
        // The ternary yields a const char*, and the comparison is made against the std::string
        // field.
        EXPECT_EQ(options.settingsPath, c.settings ? c.settings : "");
        EXPECT_EQ(options.spoolGiven, c.spool != nullptr);
        EXPECT_EQ(options.spoolDir, c.spool ? c.spool : "");
    }
}

// Each case must fail. Among them: --count with any other option, --wait=VALUE outside 1 to 86400,
// --wait together with --no-report, and "--waiting", which is not taken as a prefix of --wait.
TEST(ParseSendOptions, RefusesUnusableCommandLines) {
    struct Case {
        std::vector<const char*> args;
        // The reason is matched as a substring, so some cases give the whole message and others
        // only its tail.
        const char* reason;
    } cases[] = {
        {{}, "no number"},
        {{"-c", "/a.ini"}, "no number"},
        {{"-c"}, "needs a value"},
        {{"-s"}, "needs a value"},
        {{"-c", "/a.ini", "-s", "/spool", "1", "x"}, "not both"},
        {{"-x", "1", "x"}, "unknown option"},
        {{"--validity", "0m", "1", "x"}, "--validity: validity \"0m\" is outside 1m to 63w"},
        {{"--validity", "64w", "1", "x"}, "validity \"64w\" is outside 1m to 63w"},
        {{"--validity", "2y", "1", "x"}, "validity \"2y\" is not a number followed by m, h, d"},
        {{"--validity", "30", "1", "x"}, "validity \"30\" is not a number followed by m, h, d"},
        {{"--validity"}, "needs a value"},
        {{"--count", "--flash", "x"}, "--count takes no other option"},
        {{"--count", "--no-report", "x"}, "--count takes no other option"},
        {{"--count", "--validity", "1d", "x"}, "--count takes no other option"},
        {{"--charset", "utf8", "1", "x"}, "--charset must be latin1 or utf-8, not \"utf8\""},
        {{"--charset", "", "1", "x"}, "--charset must be latin1 or utf-8, not \"\""},
        {{"--charset"}, "needs a value"},
        {{"--max-parts", "0", "1", "x"}, "--max-parts must be a number from 1 to 255, not \"0\""},
        {{"--max-parts", "256", "1", "x"}, "from 1 to 255, not \"256\""},
        {{"--max-parts", "-3", "1", "x"}, "from 1 to 255, not \"-3\""},
        {{"--max-parts", "2x", "1", "x"}, "from 1 to 255, not \"2x\""},
        {{"--max-parts", "", "1", "x"}, "from 1 to 255, not \"\""},
        {{"--count", "-s", "/spool", "x"}, "--count takes no other option, only the text"},
        {{"-c", "/a.ini", "--count", "x"}, "--count takes no other option"},
        {{"--count", "--max-parts", "2", "x"}, "--count takes no other option"},
        {{"--count", "a", "b"}, "too many arguments"},
        {{"--wait=0", "1", "x"}, "--wait takes a number of seconds from 1 to 86400, not \"0\""},
        {{"--wait=86401", "1", "x"}, "from 1 to 86400, not \"86401\""},
        {{"--wait=", "1", "x"}, "from 1 to 86400, not \"\""},
        {{"--wait=5s", "1", "x"}, "from 1 to 86400, not \"5s\""},
        {{"--waiting", "1", "x"}, "unknown option --waiting"},
        {{"--wait", "--no-report", "1", "x"}, "--wait needs the delivery report"},
        {{"--count", "--wait", "x"}, "--count takes no other option"},
    };
    for (const Case& c : cases) {
        SendOptions options;
        std::string why;
        // The expected reason is streamed as the failure message, which tells which case failed.
        EXPECT_EQ(parse(c.args, options, why), -1) << c.reason;
        // The actual reason is printed when the phrase is not in it.
        EXPECT_NE(why.find(c.reason), std::string::npos) << why;
    }
}

// Covers charset names given in any case ("UTF-8" and "Latin1" are accepted and normalised) and
// the range limits of --max-parts. It also covers --count, where the one argument is always the
// text, even "+4917", and the number stays empty.
TEST(ParseSendOptions, ReadsCharsetMaxPartsAndCount) {
    struct Case {
        std::vector<const char*> args;
        bool count;
        const char* charset;  // null: not given
        // 0 works as "not given" because the parser refuses 0 for --max-parts.
        int maxParts;         // 0: not given
        const char* number;
        bool fromInput;
        const char* text;
    } cases[] = {
        {{"--charset", "utf-8", "-s", "/sp", "+49", "x"}, false, "utf-8", 0, "+49", false, "x"},
        {{"--charset", "UTF-8", "+49", "x"}, false, "utf-8", 0, "+49", false, "x"},
        {{"--charset", "Latin1", "+49", "x"}, false, "latin1", 0, "+49", false, "x"},
        {{"-c", "/a.ini", "--max-parts", "1", "+49", "x"}, false, nullptr, 1, "+49", false, "x"},
        {{"--max-parts", "255", "--charset", "utf-8", "+49"}, false, "utf-8", 255, "+49", true, ""},
        {{"--count", "hello"}, true, nullptr, 0, "", false, "hello"},
        {{"--count", "-"}, true, nullptr, 0, "", true, ""},
        {{"--count"}, true, nullptr, 0, "", true, ""},
        {{"--count", "--", "-5 degrees"}, true, nullptr, 0, "", false, "-5 degrees"},
        {{"--count", "+4917"}, true, nullptr, 0, "", false, "+4917"},
    };
    for (const Case& c : cases) {
        SendOptions options;
        std::string why;
        ASSERT_EQ(parse(c.args, options, why), 0) << why;
        EXPECT_EQ(options.count, c.count);
        EXPECT_EQ(options.charsetGiven, c.charset != nullptr);
        // The expected name is mapped to the enum, since the options hold a MessageCharset and not
        // a string.
        if (c.charset) {
            EXPECT_EQ(options.charset, std::string(c.charset) == "utf-8" ? MessageCharset::kUtf8
                                                                         : MessageCharset::kLatin1);
        }
        EXPECT_EQ(options.maxPartsGiven, c.maxParts != 0);
        if (c.maxParts != 0) {
            EXPECT_EQ(options.maxParts, c.maxParts);
        }
        EXPECT_EQ(options.number, c.number);
        EXPECT_EQ(options.textFromInput, c.fromInput);
        EXPECT_EQ(options.text, c.text);
    }
}

// The last of several arguments is the text, the others the recipients;
// one argument alone is a recipient whose text comes from standard input.
TEST(ParseSendOptions, ReadsRecipientsAndWishes) {
    struct Case {
        std::vector<const char*> args;
        std::vector<std::string> recipients;
        bool fromInput;
        const char* text;
        bool flash, report;
        // -1 means --validity was not given. Otherwise the value is in minutes: 12h gives 720 and
        // 1w gives 10080.
        long validityMinutes;
    } cases[] = {
        {{"+49"}, {"+49"}, true, "", false, true, -1},
        {{"+49", "x"}, {"+49"}, false, "x", false, true, -1},
        {{"+49", "+48", "x"}, {"+49", "+48"}, false, "x", false, true, -1},
        {{"+49", "+48", "-"}, {"+49", "+48"}, true, "", false, true, -1},
        // Unquoted words become recipients, which the number check refuses.
        {{"1", "hello", "world"}, {"1", "hello"}, false, "world", false, true, -1},
        {{"--flash", "+49", "x"}, {"+49"}, false, "x", true, true, -1},
        {{"--no-report", "+49", "x"}, {"+49"}, false, "x", false, false, -1},
        {{"--validity", "12h", "+49", "x"}, {"+49"}, false, "x", false, true, 720},
        {{"-s", "/sp", "--validity", "1w", "--flash", "--no-report", "--", "+49", "+48", "-x"},
         {"+49", "+48"}, false, "-x", true, false, 10080},
        // After the first recipient everything is taken literally.
        {{"+49", "--flash", "x"}, {"+49", "--flash"}, false, "x", false, true, -1},
    };
    for (const Case& c : cases) {
        SendOptions options;
        std::string why;
        ASSERT_EQ(parse(c.args, options, why), 0) << why;
        EXPECT_EQ(options.recipients, c.recipients);
        // number always mirrors the first recipient, so code that reads only number still sees a
        // recipient.
        EXPECT_EQ(options.number, c.recipients.front());
        EXPECT_EQ(options.textFromInput, c.fromInput);
        EXPECT_EQ(options.text, c.text);
        EXPECT_EQ(options.wishes.flash, c.flash);
        EXPECT_EQ(options.wishes.report, c.report);
        EXPECT_EQ(options.wishes.validityMinutes, c.validityMinutes);
    }
}

// waitSeconds is 600 both without --wait and with a bare --wait; only --wait=N changes it.
TEST(ParseSendOptions, ReadsWaitAndItsSeconds) {
    const struct {
        std::vector<const char*> args;
        bool wait;
        int seconds;
    } cases[] = {
        {{"1", "x"}, false, 600},
        {{"--wait", "1", "x"}, true, 600},
        {{"--wait=1", "1", "x"}, true, 1},
        {{"--wait=86400", "+361", "+362", "x"}, true, 86400},
    };
    for (const auto& c : cases) {
        SendOptions options;
        std::string why;
        ASSERT_EQ(parse(c.args, options, why), 0) << why;
        EXPECT_EQ(options.wait, c.wait);
        EXPECT_EQ(options.waitSeconds, c.seconds);
    }
}

TEST(ParseSendOptions, TakesAtMostAHundredRecipients) {
    // Exactly kMaxRecipients numbers and a text must parse; the expected message shows this limit
    // is 100.
    std::vector<const char*> args(kMaxRecipients, "+49");
    args.push_back("x");
    SendOptions options;
    std::string why;
    ASSERT_EQ(parse(args, options, why), 0) << why;
    EXPECT_EQ(options.recipients.size(), kMaxRecipients);
    // One more number in front makes 101 recipients, which must fail with exactly that message.
    args.insert(args.begin(), "+48");
    EXPECT_EQ(parse(args, options, why), -1);
    EXPECT_EQ(why, "more than 100 recipients");
}

// One options object is reused across calls. After --version, help must read false although the
// earlier calls set it, so each call has to start from fresh options.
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
