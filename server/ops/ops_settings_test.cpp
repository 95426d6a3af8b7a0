/*
 * Tests loadOpsSettings against settings files written to a temporary directory: absent groups and
 * files, reading every key, word splitting, and values that are refused. Each load rewrites the
 * file and clears problems, so every check sees only that load's problems.
 */
#include "server/ops/ops_settings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "util/testing/temp_dir.h"

namespace {

using Words = std::vector<std::string>;

class OpsSettingsTest : public ::testing::Test {
  protected:
    // problems is cleared on each call, so a case never sees the problems of an earlier load.
    OpsSettings load(const std::string& text) {
        writeFileText(file, text);
        problems.clear();
        return loadOpsSettings(file.c_str(), &problems);
    }
    static const Words& hook(const OpsSettings& settings, MessageEvent event) {
        return settings.hooks[static_cast<int>(event)];
    }

    TempDir dir;
    std::string file = dir.at("smsconf.ini");
    std::vector<std::string> problems;
};

TEST_F(OpsSettingsTest, WithoutTheGroupsThereAreNoHooksAndNoPrometheusFile) {
    // Both an empty file and a file holding only another group must give the defaults and no
    // problems.
    for (const std::string& text :
         {std::string(), std::string("[gsmDevice]\ndeviceFile = /dev/ttyUSB0\n")}) {
        OpsSettings settings = load(text);
        EXPECT_FALSE(settings.anyHook());
        EXPECT_EQ(settings.hookTimeoutS, 60);
        EXPECT_EQ(settings.hookParallel, 4);
        EXPECT_EQ(settings.prometheusPath, "");
        EXPECT_TRUE(problems.empty());
    }
    // A file that does not exist gives the same defaults and no problems.
    OpsSettings missing = loadOpsSettings(dir.at("none.ini").c_str(), &problems);
    EXPECT_FALSE(missing.anyHook());
    EXPECT_TRUE(problems.empty());
}

TEST_F(OpsSettingsTest, ReadsEveryKeyOfBothGroups) {
    // The group "[HOOKS]" and the key "Received" are still found despite their capitals, so group
    // and key names match without regard to case.
    OpsSettings settings = load(
        "[HOOKS]\n"
        "Received = /usr/local/bin/on-sms --to ops@example.org\n"
        "report = /usr/local/bin/on-report\n"
        "sent = logger -t talvo sent\n"
        "failed = /usr/local/bin/alarm\n"
        "timeout = 5\n"
        "parallel = 1\n"
        "[status]\n"
        "prometheus = /var/lib/prometheus/node-exporter/talvo.prom\n");
    EXPECT_EQ(hook(settings, MessageEvent::kReceived),
              (Words{"/usr/local/bin/on-sms", "--to", "ops@example.org"}));
    EXPECT_EQ(hook(settings, MessageEvent::kReport), (Words{"/usr/local/bin/on-report"}));
    EXPECT_EQ(hook(settings, MessageEvent::kSent), (Words{"logger", "-t", "talvo", "sent"}));
    EXPECT_EQ(hook(settings, MessageEvent::kFailed), (Words{"/usr/local/bin/alarm"}));
    EXPECT_EQ(settings.hookTimeoutS, 5);
    EXPECT_EQ(settings.hookParallel, 1);
    EXPECT_EQ(settings.prometheusPath, "/var/lib/prometheus/node-exporter/talvo.prom");
    EXPECT_TRUE(problems.empty());
}

TEST_F(OpsSettingsTest, HookValuesAreSplitOnBlanksWithoutQuoting) {
    struct Case {
        const char* value;
        Words words;
    };
    const Case cases[] = {
        {"/bin/prog", {"/bin/prog"}},
        {"/bin/prog  a\tb   ",
         {"/bin/prog", "a", "b"}},  // the trailing blanks are part of the value
        {"/bin/prog 'two words'", {"/bin/prog", "'two", "words'"}},
        {"/bin/prog \"x y\"", {"/bin/prog", "\"x", "y\""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(hook(load(std::string("[hooks]\nsent = ") + c.value + "\n"), MessageEvent::kSent),
                  c.words);
    }
}

TEST_F(OpsSettingsTest, UnusableValuesAreReportedAndKeepTheirDefaults) {
    // "/bin/prog " is 10 characters, so 10 + 1015 = 1025 is one over the limit, and longestHook,
    // at 1024, is exactly at it.
    const std::string longHook = "/bin/prog " + std::string(1015, 'x');  // 1025 characters
    const std::string longestHook = "/bin/prog " + std::string(1014, 'x');
    struct Case {
        std::string text;
        std::string problem;  // "" when the value is used
    };
    const Case cases[] = {
        {"[hooks]\nreceived =\n", "[hooks] received is empty: no hook runs for that event"},
        {"[hooks]\nreceived =    \n", "[hooks] received is empty: no hook runs for that event"},
        {"[hooks]\nreport = " + longHook + "\n",
         "[hooks] report is longer than 1024 characters: no hook runs for that event"},
        {"[hooks]\nreport = " + longestHook + "\n", ""},
        {"[hooks]\ntimeout = 0\n",
         "[hooks] timeout = 0 is not a whole number from 1 to 86400: it stays 60"},
        {"[hooks]\ntimeout = -5\n",
         "[hooks] timeout = -5 is not a whole number from 1 to 86400: it stays 60"},
        {"[hooks]\ntimeout = 1.5\n",
         "[hooks] timeout = 1.5 is not a whole number from 1 to 86400: it stays 60"},
        {"[hooks]\ntimeout = 86401\n",
         "[hooks] timeout = 86401 is not a whole number from 1 to 86400: it stays 60"},
        {"[hooks]\ntimeout = 86400\n", ""},
        {"[hooks]\nparallel = many\n",
         "[hooks] parallel = many is not a whole number from 1 to 64: it stays 4"},
        {"[hooks]\nparallel = 65\n",
         "[hooks] parallel = 65 is not a whole number from 1 to 64: it stays 4"},
        {"[status]\nprometheus = /" + std::string(4095, 'p') + "\n",
         "[status] prometheus is longer than 4095 characters: no Prometheus file is written"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 60));
        OpsSettings settings = load(c.text);
        // Each case yields either no problem or exactly the one expected sentence.
        EXPECT_EQ(problems, c.problem.empty() ? std::vector<std::string>{}
                                              : std::vector<std::string>{c.problem});
        // An accepted value changes its setting, so only the refused cases are checked against the
        // defaults.
        if (c.problem.empty()) continue;
        // A refused value must leave every setting at its default, the unrelated ones included.
        EXPECT_FALSE(settings.anyHook());
        EXPECT_EQ(settings.hookTimeoutS, 60);
        EXPECT_EQ(settings.hookParallel, 4);
        EXPECT_EQ(settings.prometheusPath, "");
    }
}

}  // namespace
