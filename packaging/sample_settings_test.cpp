// The sample settings file that is installed shows every key with the
// daemon's own default, except where it turns a newer mode on (readMode
// notify, charset utf-8): loading it must give exactly the defaults but those.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "server/ops/ops_settings.h"
#include "server/server_settings.h"
#include "server/settings_loader.h"
#include "spool/message_settings.h"

namespace {

TEST(SampleSettings, HoldsEveryKeyWithTheDaemonsDefault) {
    ServerSettings loaded;
    ASSERT_EQ(loadSettings(loaded, TALVO_SAMPLE_SETTINGS, nullptr), 0);

    const ServerSettings defaults;
    EXPECT_STREQ(loaded.deviceFile, defaults.deviceFile);
    EXPECT_STREQ(loaded.speed, defaults.speed);
    EXPECT_STREQ(loaded.phoneNumber, defaults.phoneNumber);
    EXPECT_STREQ(loaded.serviceCenter, defaults.serviceCenter);
    EXPECT_STREQ(loaded.init1, defaults.init1);
    EXPECT_STREQ(loaded.init2, defaults.init2);
    EXPECT_STREQ(loaded.init3, defaults.init3);
    EXPECT_STREQ(loaded.spool, defaults.spool);
    EXPECT_STREQ(loaded.memorysize, defaults.memorysize);
    EXPECT_STREQ(loaded.notifyCommand, defaults.notifyCommand);
    EXPECT_STREQ(loaded.pollInterval, defaults.pollInterval);
    EXPECT_STREQ(loaded.sendPause, defaults.sendPause);
    EXPECT_STREQ(defaults.readMode, "slots");
    EXPECT_STREQ(loaded.readMode, "notify");
}

TEST(SampleSettings, TurnsUtf8MessagesOnWithTheDefaultLimits) {
    MessageSettings messages;
    std::string problem;
    ASSERT_TRUE(loadMessageSettings(TALVO_SAMPLE_SETTINGS, messages, problem)) << problem;
    EXPECT_EQ(messages.charset, MessageCharset::kUtf8);
    EXPECT_EQ(messages.maxParts, MessageSettings::kDefaultMaxParts);
    EXPECT_EQ(messages.partTimeoutS, MessageSettings::kDefaultPartTimeoutS);
}

TEST(SampleSettings, RunsNoHookAndWritesNoPrometheusFile) {
    std::vector<std::string> problems;
    OpsSettings loaded = loadOpsSettings(TALVO_SAMPLE_SETTINGS, &problems);
    EXPECT_TRUE(problems.empty());
    EXPECT_FALSE(loaded.anyHook());
    EXPECT_EQ(loaded.hookTimeoutS, OpsSettings::kDefaultHookTimeoutS);
    EXPECT_EQ(loaded.hookParallel, OpsSettings::kDefaultHookParallel);
    EXPECT_EQ(loaded.prometheusPath, "");
}

TEST(SampleSettings, GivesEveryKeyExplicitly) {
    std::ifstream in(TALVO_SAMPLE_SETTINGS);
    std::stringstream text;
    text << in.rdbuf();
    for (const char* key :
         {"\ndeviceFile = ", "\nspeed = ", "\ninit1 = ", "\ninit2 = ", "\ninit3 = ",
          "\nmemorysize = ", "\nreadMode = ", "\nnotifyCommand = ", "\npollInterval = ",
          "\nsendPause = ", "\nserviceCenter = ", "\nphoneNumber = ", "\nspool = ",
          "\ncharset = ", "\nmaxParts = ", "\npartTimeout = ", "\n;received = ", "\n;report = ",
          "\n;sent = ", "\n;failed = ", "\ntimeout = ", "\nparallel = ", "\n;prometheus = "}) {
        EXPECT_NE(text.str().find(key), std::string::npos) << key;
    }
}

}  // namespace
