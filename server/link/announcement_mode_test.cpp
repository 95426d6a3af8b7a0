// Turning announcements on after each connect, and the fall-back to reading
// slots when the phone refuses the indication command.
#include "server/link/announcement_mode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server/testing/log_text.h"
#include "util/testing/temp_dir.h"

namespace {

class AnnouncementModeTest : public ::testing::Test {
  protected:
    // A phone that answers the commands it is sent with `answers` in turn.
    AnnouncementMode::CommandSender phoneAnswering(std::vector<bool> answers) {
        return [this, answers](const char* command) {
            sent.push_back(command);
            return answers.at(sent.size() - 1);
        };
    }
    TempDir dir;
    std::string logPath = dir.at("smslog");
    EventLog log{logPath.c_str()};
    Settings settings;
    std::vector<std::string> sent;
};

TEST_F(AnnouncementModeTest, SlotsModeSendsNothing) {
    AnnouncementMode mode(settings, log);
    mode.startAnnouncing(phoneAnswering({}));
    EXPECT_FALSE(mode.active());
    EXPECT_TRUE(sent.empty());
}

TEST_F(AnnouncementModeTest, CommandIsSentAfterEveryConnectAndLoggedOnce) {
    settings.readMode = ReadMode::kNotify;
    settings.pollIntervalS = 45;
    AnnouncementMode mode(settings, log);
    mode.startAnnouncing(phoneAnswering({true, true}));
    EXPECT_TRUE(mode.active());
    mode.startAnnouncing(phoneAnswering({true, true}));  // a reconnect
    EXPECT_EQ(sent, (std::vector<std::string>{"AT+CNMI=2,1,0,2,0", "AT+CNMI=2,1,0,2,0"}));
    EXPECT_EQ(logEntriesOf(logPath),
              entry("New messages are read as the phone announces them (AT+CNMI=2,1,0,2,0); the "
                    "store is checked every 45 seconds"));
}

TEST_F(AnnouncementModeTest, RefusalFallsBackToSlotsForGoodAndSaysSo) {
    settings.readMode = ReadMode::kNotify;
    settings.notifyCommand = "AT+CNMI=1,1,0,2,0";
    AnnouncementMode mode(settings, log);
    mode.startAnnouncing(phoneAnswering({true, false}));
    EXPECT_TRUE(mode.active());
    mode.startAnnouncing(phoneAnswering({true, false}));  // a reconnect to a phone that refuses
    EXPECT_FALSE(mode.active());
    mode.startAnnouncing(phoneAnswering({true, false}));
    EXPECT_EQ(sent.size(), 2u) << "asked no more after the fall-back";
    EXPECT_NE(logEntriesOf(logPath).find(entry(
                  "The phone refused AT+CNMI=1,1,0,2,0: falling back to readMode slots, every "
                  "slot read on each pass")),
              std::string::npos)
        << logEntriesOf(logPath);
}

}  // namespace
