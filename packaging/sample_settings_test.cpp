// The sample settings file that is installed shows every key with the
// daemon's own default, except where it turns a newer mode on (readMode
// notify, charset utf-8, the SIM's own service centre): loading it must give
// exactly the defaults but those.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "settings/settings_file.h"

namespace {

// Compares each loaded field with a default-constructed Settings, so a changed default in the code
// that the sample file does not follow fails here.
TEST(SampleSettings, HoldsEveryKeyWithTheDaemonsDefault) {
    const SettingsFile file = readSettingsFile(TALVO_SAMPLE_SETTINGS);
    ASSERT_TRUE(file.opened);
    // The streamed text is built only when the assertion fails, that is when firstRefusal()
    // returned a refusal, so its text is shown.
    ASSERT_EQ(file.firstRefusal(), nullptr) << file.firstRefusal()->text;
    const Settings& loaded = file.settings;

    const Settings defaults;
    EXPECT_EQ(loaded.deviceFile, defaults.deviceFile);
    EXPECT_EQ(loaded.speed, defaults.speed);
    EXPECT_EQ(loaded.phoneNumber, defaults.phoneNumber);
    // Pinning the built-in default first makes the next line prove a real difference: if the
    // default itself became "", both checks of the service centre would pass without telling the
    // sample apart.
    EXPECT_EQ(defaults.serviceCenter, "+15550000001");
    EXPECT_EQ(loaded.serviceCenter, "");
    EXPECT_EQ(loaded.init1, defaults.init1);
    EXPECT_EQ(loaded.init2, defaults.init2);
    EXPECT_EQ(loaded.init3, defaults.init3);
    EXPECT_EQ(loaded.spool, defaults.spool);
    EXPECT_EQ(loaded.memorySize, defaults.memorySize);
    EXPECT_EQ(loaded.notifyCommand, defaults.notifyCommand);
    EXPECT_EQ(loaded.pollIntervalS, defaults.pollIntervalS);
    EXPECT_EQ(loaded.sendPauseMs, defaults.sendPauseMs);
    EXPECT_EQ(loaded.pin, defaults.pin);
    EXPECT_EQ(loaded.resetCommand, defaults.resetCommand);
    EXPECT_EQ(loaded.baudRate, defaults.baudRate);
    EXPECT_EQ(loaded.flowControl, defaults.flowControl);
    EXPECT_EQ(loaded.sendTimeoutS, defaults.sendTimeoutS);
    EXPECT_EQ(loaded.tries, defaults.tries);
    EXPECT_EQ(loaded.retryIntervalS, defaults.retryIntervalS);
    // As with the service centre, the default is checked to be kSlots so that kNotify below is a
    // difference the sample makes.
    EXPECT_EQ(defaults.readMode, ReadMode::kSlots);
    EXPECT_EQ(loaded.readMode, ReadMode::kNotify);
}

// The limits are compared with MessageSettings' named constants, not a default object; only the
// charset is expected to differ.
TEST(SampleSettings, TurnsUtf8MessagesOnWithTheDefaultLimits) {
    const SettingsFile file = readSettingsFile(TALVO_SAMPLE_SETTINGS);
    ASSERT_EQ(file.firstRefusal(), nullptr) << file.firstRefusal()->text;
    const MessageSettings& messages = file.settings.messages;
    EXPECT_EQ(messages.charset, MessageCharset::kUtf8);
    EXPECT_EQ(messages.maxParts, MessageSettings::kDefaultMaxParts);
    EXPECT_EQ(messages.partTimeoutS, MessageSettings::kDefaultPartTimeoutS);
    EXPECT_EQ(messages.keptPartsPerSender, MessageSettings::kDefaultKeptPartsPerSender);
    EXPECT_EQ(messages.keptParts, MessageSettings::kDefaultKeptParts);
    EXPECT_EQ(messages.keptPartBytes, MessageSettings::kDefaultKeptPartBytes);
}

// Both the loaded value and LogSettings' own default are checked, so a change to either side shows
// which one moved.
TEST(SampleSettings, LogsAtInfoAndKeepsTheEventLogFile) {
    const SettingsFile file = readSettingsFile(TALVO_SAMPLE_SETTINGS);
    EXPECT_EQ(file.settings.log.level, LogLevel::kInfo);
    EXPECT_TRUE(file.settings.log.eventLogFile);
    const LogSettings defaults;
    EXPECT_EQ(defaults.level, LogLevel::kInfo);
    EXPECT_TRUE(defaults.eventLogFile);
}

// problems.empty() is stricter than firstRefusal() being null: the sample may raise no problem of
// any kind. The hook limits must still equal the defaults although hooks.any() reports no hook
// set.
TEST(SampleSettings, RunsNoHookAndWritesNoPrometheusFile) {
    const SettingsFile file = readSettingsFile(TALVO_SAMPLE_SETTINGS);
    EXPECT_TRUE(file.problems.empty());
    EXPECT_FALSE(file.settings.hooks.any());
    EXPECT_EQ(file.settings.hooks.timeoutS, HookSettings::kDefaultTimeoutS);
    EXPECT_EQ(file.settings.hooks.parallel, HookSettings::kDefaultParallel);
    EXPECT_EQ(file.settings.hooks.queue, HookSettings::kDefaultQueue);
    EXPECT_EQ(file.settings.prometheusPath, "");
}

// Reads the file as raw text, so a key the loader would accept but the sample leaves out is still
// caught.
TEST(SampleSettings, GivesEveryKeyExplicitly) {
    std::ifstream in(TALVO_SAMPLE_SETTINGS);
    std::stringstream text;
    text << in.rdbuf();
    // Each key must start a line, hence the leading "\n". Keys written with ";" are present but
    // commented out. "serviceCenter =" has no trailing space, so an empty value ending the line
    // still matches.
    for (const char* key : {"\ndeviceFile = ",
                            "\nspeed = ",
                            "\ninit1 = ",
                            "\ninit2 = ",
                            "\ninit3 = ",
                            "\nmemorysize = ",
                            "\nreadMode = ",
                            "\nnotifyCommand = ",
                            "\npollInterval = ",
                            "\nsendPause = ",
                            "\nserviceCenter =",
                            "\nphoneNumber = ",
                            "\nspool = ",
                            "\ncharset = ",
                            "\nmaxParts = ",
                            "\npartTimeout = ",
                            "\n;received = ",
                            "\n;report = ",
                            "\n;sent = ",
                            "\n;failed = ",
                            "\ntimeout = ",
                            "\nparallel = ",
                            "\n;prometheus = ",
                            "\n;baudRate = ",
                            "\nflowControl = ",
                            "\nsendTimeout = ",
                            "\ntries = ",
                            "\nretryInterval = ",
                            "\nkeptPartsPerSender = ",
                            "\nkeptParts = ",
                            "\nkeptPartBytes = ",
                            "\nqueue = "}) {
        // The key is streamed so a failure names the missing one.
        EXPECT_NE(text.str().find(key), std::string::npos) << key;
    }
}

}  // namespace
