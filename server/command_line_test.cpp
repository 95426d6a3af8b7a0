/*
 * Checks parseCommandLine against a table of argument lists, each expecting an action, a settings
 * file or none, and an error text, then checks that kDaemonUsage holds each usage line and
 * mentions -h and -V. The parse helper adds the program name as argv[0], so each case lists only
 * the arguments a user would type.
 */
#include "server/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Action = CommandLine::Action;

// Takes the arguments by value, so adding the program name in front leaves each case's vector as
// the table wrote it.
CommandLine parse(std::vector<const char*> args) {
    args.insert(args.begin(), "talvo-smsd");
    return parseCommandLine(static_cast<int>(args.size()), args.data());
}

TEST(CommandLineTest, OptionsFilesAndUsageErrors) {
    struct Case {
        std::vector<const char*> args;
        Action action;
        const char* settingsFile;  // null: none named
        const char* error;         // for kUsageError
    };
    // Every usage-error case expects no settings file. "a.ini -h" shows that anything after the
    // file counts as a second file, even an option, and "--" alone still means the default file.
    const Case cases[] = {
        {{}, Action::kRun, nullptr, ""},
        {{"/etc/smsconf.ini"}, Action::kRun, "/etc/smsconf.ini", ""},
        {{"smsconf.ini"}, Action::kRun, "smsconf.ini", ""},
        {{"--", "-odd.ini"}, Action::kRun, "-odd.ini", ""},
        {{"--"}, Action::kRun, nullptr, ""},
        {{"-h"}, Action::kHelp, nullptr, ""},
        {{"--help"}, Action::kHelp, nullptr, ""},
        {{"-V"}, Action::kVersion, nullptr, ""},
        {{"--version"}, Action::kVersion, nullptr, ""},
        {{"--status"}, Action::kStatus, nullptr, ""},
        {{"--status", "a.ini"}, Action::kStatus, "a.ini", ""},
        {{"--check", "a.ini"}, Action::kCheck, "a.ini", ""},
        {{"--check", "--", "-a.ini"}, Action::kCheck, "-a.ini", ""},
        // Typing slips and options the daemon does not have.
        {{"--stauts"}, Action::kUsageError, nullptr, "unknown option --stauts"},
        {{"-x"}, Action::kUsageError, nullptr, "unknown option -x"},
        {{"-"}, Action::kUsageError, nullptr, "unknown option -"},
        {{"-help"}, Action::kUsageError, nullptr, "unknown option -help"},
        {{"--HELP"}, Action::kUsageError, nullptr, "unknown option --HELP"},
        {{"--check"}, Action::kUsageError, nullptr, "--check needs a settings file"},
        {{"--check", "-v"}, Action::kUsageError, nullptr, "unknown option -v"},
        {{"--status", "--check"}, Action::kUsageError, nullptr, "unknown option --check"},
        {{"a.ini", "-h"}, Action::kUsageError, nullptr, "one settings file only: -h is one too many"},
        {{"a.ini", "b.ini"}, Action::kUsageError, nullptr,
         "one settings file only: b.ini is one too many"},
        {{"--status", "a.ini", "b.ini"}, Action::kUsageError, nullptr,
         "one settings file only: b.ini is one too many"},
        {{"--help", "a.ini"}, Action::kUsageError, nullptr, "--help takes no argument"},
        {{"-V", "x"}, Action::kUsageError, nullptr, "-V takes no argument"},
    };
    for (const Case& c : cases) {
        std::string words;
        // Joins the arguments, each after a space, so a failed expectation names its case, e.g. "
        // --check -v".
        for (const char* arg : c.args) words += std::string(" ") + arg;
        const CommandLine line = parse(c.args);
        EXPECT_EQ(line.action, c.action) << words;
        EXPECT_EQ(line.error, c.error) << words;
        // A null expected file is compared as a pointer. Otherwise ASSERT_NE stops the test before
        // EXPECT_STREQ could read a null pointer, and that also skips the cases left in the table.
        if (c.settingsFile == nullptr) {
            EXPECT_EQ(line.settingsFile, nullptr) << words;
        } else {
            ASSERT_NE(line.settingsFile, nullptr) << words;
            EXPECT_STREQ(line.settingsFile, c.settingsFile) << words;
        }
    }
}

// Each line is searched for with its line end and its leading spaces, so a usage text whose lines
// are joined, split or indented differently fails.
TEST(CommandLineTest, TheUsageKeepsItsLinesAndNamesEveryOption) {
    const std::string usage = kDaemonUsage;
    for (const char* line :
         {"Usage: talvo-smsd [SETTINGS-FILE]\n", "       talvo-smsd --status [SETTINGS-FILE]\n",
          "       talvo-smsd --check SETTINGS-FILE\n", "       talvo-smsd --help | --version\n",
          "See talvo-smsd(8) and smsconf.ini(5).\n"}) {
        EXPECT_NE(usage.find(line), std::string::npos) << line;
    }
    EXPECT_NE(usage.find("-h and -V"), std::string::npos);
}

}  // namespace
