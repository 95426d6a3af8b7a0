#include "server/event_log.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "util/testing/temp_dir.h"

namespace {

// 2003-04-17 15:23:52 UTC and 2003-04-17 09:05:10 UTC.
constexpr std::time_t kAfternoon = 1050593032;
constexpr std::time_t kMorning = 1050570310;

class EventLogTest : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("TZ", "UTC", 1);
        tzset();
        log.setPath(file.c_str());
    }

    TempDir dir;
    std::string file = dir.at("smslog");
    EventLog log;
};

TEST_F(EventLogTest, EntryIsStampBlankHyphenBlankTextNewline) {
    log.logAt(2, "Connection ok! Server started.", kAfternoon);
    log.logAt(2, "second", kMorning);
    EXPECT_EQ(readFileText(file),
              "2003-04-17 15:23 PM - Connection ok! Server started.\n"
              "2003-04-17 09:05 AM - second\n");
}

TEST_F(EventLogTest, KeepsLevelsUpToTwoOnly) {
    struct Case {
        int level;
        bool written;
    };
    const Case cases[] = {{-5, true}, {0, true}, {1, true}, {2, true}, {3, false}, {100, false}};
    for (const Case& c : cases) {
        unlink(file.c_str());
        log.logAt(c.level, "x", kAfternoon);
        EXPECT_EQ(readFileText(file), c.written ? "2003-04-17 15:23 PM - x\n" : "")
            << "level " << c.level;
        EXPECT_EQ(pathExists(file), c.written) << "level " << c.level;
    }
}

TEST_F(EventLogTest, TextEndingInNewlineLeavesEmptyLine) {
    log.logAt(2, "Server stoped.\n", kAfternoon);
    log.logAt(2, "a\nb", kAfternoon);
    EXPECT_EQ(readFileText(file),
              "2003-04-17 15:23 PM - Server stoped.\n\n"
              "2003-04-17 15:23 PM - a\nb\n");
}

TEST_F(EventLogTest, WritesControlCharactersButTheLineFeedAsHexEscapes) {
    struct Case {
        const char* text;
        const char* entry;
    };
    const Case cases[] = {
        {"\x1B[2J\x1B]0;owned\x07", "\\x1B[2J\\x1B]0;owned\\x07"},
        {"Hi\r\nthere", "Hi\\x0D\nthere"},
        {"\x01\x08\t\x0B\x0C\x1F", "\\x01\\x08\\x09\\x0B\\x0C\\x1F"},
        {"del\x7F", "del\\x7F"},
        {"two\nlines\n", "two\nlines\n"},
        // Printable ASCII, Latin-1 and UTF-8 bytes and the backslash stay as they are.
        {" ~\\x1B Gr\xFC\xDF \xC3\xA9 \x80\x9B\xFF", " ~\\x1B Gr\xFC\xDF \xC3\xA9 \x80\x9B\xFF"},
    };
    for (const Case& c : cases) {
        unlink(file.c_str());
        log.logAt(2, c.text, kAfternoon);
        EXPECT_EQ(readFileText(file), std::string("2003-04-17 15:23 PM - ") + c.entry + "\n");
    }
}

TEST_F(EventLogTest, UsesTheCurrentTime) {
    std::time_t before = std::time(nullptr);
    log.log(2, "now");
    std::string text = readFileText(file);
    // Compare with the stamps of the minute before and after the call.
    char first[64], second[64];
    std::time_t after = std::time(nullptr);
    std::strftime(first, sizeof first, "%Y-%m-%d %H:%M %p - now\n", std::localtime(&before));
    std::strftime(second, sizeof second, "%Y-%m-%d %H:%M %p - now\n", std::localtime(&after));
    EXPECT_TRUE(text == first || text == second) << text;
}

TEST_F(EventLogTest, FileRemovedWhileRunningIsCreatedAnew) {
    log.logAt(2, "first", kAfternoon);
    ASSERT_EQ(unlink(file.c_str()), 0);
    log.logAt(2, "second", kAfternoon);
    EXPECT_EQ(readFileText(file), "2003-04-17 15:23 PM - second\n");
}

TEST_F(EventLogTest, MissingFolderDropsEntriesQuietly) {
    EventLog missing(dir.at("logs/smslog").c_str());
    missing.logAt(2, "lost", kAfternoon);
    EXPECT_FALSE(pathExists(dir.at("logs")));
    EXPECT_FALSE(pathExists(dir.at("logs/smslog")));
}

TEST_F(EventLogTest, OverlongPathIsRefusedNotCut) {
    // A cut path would name another file: the entry must go nowhere.
    std::string longPath = dir.at(std::string(EventLog::kPathSize, 'a'));
    std::string cut = longPath.substr(0, EventLog::kPathSize - 1);
    EventLog overlong;
    EXPECT_FALSE(overlong.setPath(longPath.c_str()));
    EXPECT_STREQ(overlong.filePath(), "");
    overlong.logAt(2, "x", kAfternoon);
    EXPECT_FALSE(pathExists(cut));

    std::string fits = dir.at("f");
    EXPECT_TRUE(overlong.setPath(fits.c_str()));
    EXPECT_EQ(overlong.filePath(), fits);
}

}  // namespace
