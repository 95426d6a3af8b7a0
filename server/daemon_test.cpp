/*
 * Tests the stop-signal handler by calling it directly, and tests chooseSettingsFile with no
 * argument, an existing file and a missing one. Both tests capture standard output and compare the
 * exact lines printed.
 */
#include "server/daemon.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "server/stop_request.h"
#include "util/testing/temp_dir.h"

namespace {

TEST(StopHandlerTest, PrintsTheStopLineAndSetsTheFlag) {
    // The flag is cleared before and after the test, so the tests that follow in the process start
    // with no stop requested.
    stopFlag.store(0);
    EXPECT_FALSE(isStopRequested());
    testing::internal::CaptureStdout();
    onStopSignal(SIGTERM);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Stoping talvo sms...\n");
    EXPECT_TRUE(isStopRequested());
    stopFlag.store(0);
}

TEST(SettingsFileChoiceTest, TakesTheArgumentOnlyWhenItOpens) {
    TempDir dir;
    std::string existing = dir.at("mine.ini");
    writeFileText(existing, "");
    std::string missing = dir.at("missing.ini");
    struct Case {
        const char* argument;
        std::string output;
        std::string chosen;
    };
    // A missing file prints its "File not found" line and then the default-file line, so the
    // fallback is visible. The default line keeps a space before its line end.
    const Case cases[] = {
        {nullptr, "Using default config file: /etc/smsconf.ini \n", "/etc/smsconf.ini"},
        {existing.c_str(), "Using config file: " + existing + "\n", existing},
        {missing.c_str(),
         "File not found: " + missing + "\nUsing default config file: /etc/smsconf.ini \n",
         "/etc/smsconf.ini"},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStdout();
        const std::string configFile = chooseSettingsFile(c.argument);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.output);
        EXPECT_EQ(configFile, c.chosen);
    }
}

}  // namespace
