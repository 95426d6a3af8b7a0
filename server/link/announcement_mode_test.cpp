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

// A modem that refuses the notify command gets the usual fall-backs; when it
// refuses them all, slots are read until a later try (after a new set-up,
// or from the device monitor) is accepted.
TEST_F(AnnouncementModeTest, RefusalTriesTheFallBacksThenSlotsUntilALaterTryIsAccepted) {
    settings.readMode = ReadMode::kNotify;
    settings.notifyCommand = "AT+CNMI=1,1,0,2,0";
    AnnouncementMode mode(settings, log);
    mode.startAnnouncing(phoneAnswering({true}));
    EXPECT_TRUE(mode.active());
    sent.clear();
    mode.startAnnouncing(phoneAnswering({false, false, false, false}));  // a restarted modem
    EXPECT_FALSE(mode.active());
    EXPECT_TRUE(mode.refused());
    EXPECT_EQ(sent, (std::vector<std::string>{"AT+CNMI=1,1,0,2,0", "AT+CNMI=2,1,0,2,0",
                                              "AT+CNMI=2,1,0,1,0", "AT+CNMI=2,1,0,0,0"}));
    const std::string fellBack =
        entry("The phone refused AT+CNMI=1,1,0,2,0: falling back to readMode slots, every "
              "slot read on each pass");
    EXPECT_NE(logEntriesOf(logPath).find(fellBack), std::string::npos) << logEntriesOf(logPath);
    sent.clear();
    mode.startAnnouncing(phoneAnswering({false, false, true}));
    EXPECT_TRUE(mode.active());
    EXPECT_FALSE(mode.refused());
    EXPECT_EQ(sent.back(), "AT+CNMI=2,1,0,1,0");
    EXPECT_NE(logEntriesOf(logPath).find(
                  entry("The phone announces new messages again (AT+CNMI=2,1,0,1,0)")),
              std::string::npos)
        << logEntriesOf(logPath);
}

// The default command is one of the fall-backs: it is not sent twice.
TEST_F(AnnouncementModeTest, DefaultCommandIsNotTriedTwice) {
    settings.readMode = ReadMode::kNotify;
    AnnouncementMode mode(settings, log);
    mode.startAnnouncing(phoneAnswering({false, false, false}));
    EXPECT_EQ(sent, (std::vector<std::string>{"AT+CNMI=2,1,0,2,0", "AT+CNMI=2,1,0,1,0",
                                              "AT+CNMI=2,1,0,0,0"}));
    EXPECT_FALSE(mode.active());
}

}  // namespace
