/*
 * Checks how EventLog writes its file: the entry form and the time stamp, the escaping of control
 * characters, the file mode, and what happens when the file is deleted, its folder is missing, or
 * a FIFO, a folder or an overlong path stands in its place. Each test gets a fresh temporary
 * folder and a log pointed at its "smslog" file. Entries are written with fixed times through
 * eventAt(), so the stamps can be compared as text; only UsesTheCurrentTime reads the real clock.
 */
#include "server/event_log.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "util/testing/bounded_child.h"
#include "util/testing/scoped_umask.h"
#include "util/testing/temp_dir.h"

namespace {

// 2003-04-17 15:23:52 UTC and 2003-04-17 09:05:10 UTC.
constexpr std::time_t kAfternoon = 1050593032;
constexpr std::time_t kMorning = 1050570310;

class EventLogTest : public ::testing::Test {
  protected:
    // TZ is set to UTC and tzset() called before any stamp is formed, so the local time of the
    // fixed instants is the same on every machine.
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
    log.eventAt("Connection ok! Server started.", kAfternoon);
    // Entries stay in call order, not time order: the earlier instant, written second, stays
    // second. The stamp has hour and minute only, with AM or PM after it.
    log.eventAt("second", kMorning);
    EXPECT_EQ(readFileText(file),
              "2003-04-17 15:23 PM - Connection ok! Server started.\n"
              "2003-04-17 09:05 AM - second\n");
}

TEST_F(EventLogTest, KeepsEventsAndDropsTheTrace) {
    // A trace before any entry must leave no file, and the later trace must add nothing: the only
    // line feed in the file is the one that ends the entry.
    log.trace("AT+CMGR=1");
    EXPECT_FALSE(pathExists(file));
    log.event("x");
    log.trace("AT+CMGD=1");
    std::string text = readFileText(file);
    ASSERT_GE(text.size(), 5u);
    EXPECT_EQ(text.substr(text.size() - 5), " - x\n") << text;
    EXPECT_EQ(text.find('\n'), text.size() - 1) << "one entry only: " << text;
}

TEST_F(EventLogTest, TextEndingInNewlineLeavesEmptyLine) {
    // The text's own final line feed plus the one the log appends leaves an empty line; a line
    // feed inside a text is kept as it is.
    for (const char* text : {"Server stoped.\n", "a\nb"}) log.eventAt(text, kAfternoon);
    EXPECT_EQ(readFileText(file),
              "2003-04-17 15:23 PM - Server stoped.\n\n"
              "2003-04-17 15:23 PM - a\nb\n");
}

TEST_F(EventLogTest, WritesControlCharactersButTheLineFeedEscaped) {
    struct Case {
        const char* text;
        const char* entry;
    };
    // A carriage return before a line feed is escaped while the line feed stays, and a typed
    // backslash is not doubled, so "\x1B" typed in a text looks the same as an escaped byte.
    const Case cases[] = {
        {"\x1B[2J\x1B]0;owned\x07", "\\x1B[2J\\x1B]0;owned\\x07"},
        {"Hi\r\nthere", "Hi\\x0D\nthere"},
        {"\x01\x08\t\x0B\x0C\x1F", "\\x01\\x08\\x09\\x0B\\x0C\\x1F"},
        {"del\x7F", "del\\x7F"},
        {"two\nlines\n", "two\nlines\n"},
        // Printable ASCII, Latin-1 letters and UTF-8 text and the backslash
        // stay as they are; C1 controls of Latin-1 text become "\xHH".
        {" ~\\x1B Gr\xFC\xDF \xC3\xA9 \x80\x9B\xFF", " ~\\x1B Gr\xFC\xDF \xC3\xA9 \\x80\\x9B\xFF"},
        // NEL, CSI, the separators and a right-to-left override in UTF-8.
        {"a\xC2\x85"
         "b\xC2\x9B"
         "1m",
         "a\\u0085b\\u009B1m"},
        {"l\xE2\x80\xA8p\xE2\x80\xA9 gnp.\xE2\x80\xAE"
         "exe",
         "l\\u2028p\\u2029 gnp.\\u202Eexe"},
    };
    for (const Case& c : cases) {
        // The file is removed before each case, so it holds that case's entry alone.
        unlink(file.c_str());
        log.eventAt(c.text, kAfternoon);
        EXPECT_EQ(readFileText(file), std::string("2003-04-17 15:23 PM - ") + c.entry + "\n");
    }
}

TEST_F(EventLogTest, UsesTheCurrentTime) {
    std::time_t before = std::time(nullptr);
    log.event("now");
    std::string text = readFileText(file);
    // Compare with the stamps of the minute before and after the call.
    char first[64], second[64];
    // The call may fall across a minute boundary, so the stamps of the clock before and after it
    // are both accepted.
    std::time_t after = std::time(nullptr);
    std::strftime(first, sizeof first, "%Y-%m-%d %H:%M %p - now\n", std::localtime(&before));
    std::strftime(second, sizeof second, "%Y-%m-%d %H:%M %p - now\n", std::localtime(&after));
    EXPECT_TRUE(text == first || text == second) << text;
}

// The log names senders and recipients: a daemon started by hand under
// umask 022 or 000 made it readable (or writable) by every user.
TEST_F(EventLogTest, TheLogIsReadableByTheGroupAloneWhateverTheUmask) {
    for (mode_t mask : {0000, 0022}) {
        unlink(file.c_str());
        {
            // The umask is changed only while the entry is written; mode 0640 under both 000 and
            // 022 shows that the file's mode does not come from the umask.
            ScopedUmask scoped(mask);
            log.event("hello");
        }
        EXPECT_EQ(permissionsOf(file.c_str()), 0640) << "umask " << mask;
    }
}

TEST_F(EventLogTest, FileRemovedWhileRunningIsCreatedAnew) {
    log.eventAt("first", kAfternoon);
    // The second entry must create the file anew, with nothing left of the first.
    ASSERT_EQ(unlink(file.c_str()), 0);
    log.eventAt("second", kAfternoon);
    EXPECT_EQ(readFileText(file), "2003-04-17 15:23 PM - second\n");
}

TEST_F(EventLogTest, MissingFolderDropsEntriesQuietly) {
    EventLog missing(dir.at("logs/smslog").c_str());
    missing.eventAt("lost", kAfternoon);
    // The missing folder is not created, and the entry is dropped without any error.
    EXPECT_FALSE(pathExists(dir.at("logs")));
    EXPECT_FALSE(pathExists(dir.at("logs/smslog")));
}

TEST_F(EventLogTest, AFifoOrAFolderAtTheLogPathIsNeitherWaitedOnNorWrittenTo) {
    const std::string folder = dir.at("folder");
    ASSERT_EQ(mkfifo(file.c_str(), 0600), 0);
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    for (const std::string& path : {file, folder}) {
        EventLog other(path.c_str());
        // The write runs in a child process that must return 0 within the bound. If the log waited
        // for a reader on the FIFO, or failed on the folder, the child would exceed the bound or
        // fail.
        EXPECT_EQ(runInChildWithin(
                      [&] {
                          other.event("an entry");
                          return 0;
                      },
                      5000),
                  0)
            << path;
    }
    struct stat status;
    // lstat does not follow the path, so this checks that the FIFO itself is still there and was
    // not replaced by a regular file.
    ASSERT_EQ(lstat(file.c_str(), &status), 0);
    EXPECT_TRUE(S_ISFIFO(status.st_mode));
}

TEST_F(EventLogTest, OverlongPathIsRefusedNotCut) {
    // A cut path would name another file: the entry must go nowhere.
    std::string longPath = dir.at(std::string(EventLog::kPathSize, 'a'));
    // The path is kPathSize - 1 characters long, so it is what a cut of the overlong path would
    // name. Nothing may appear there.
    std::string cut = longPath.substr(0, EventLog::kPathSize - 1);
    EventLog overlong;
    EXPECT_FALSE(overlong.setPath(longPath.c_str()));
    EXPECT_STREQ(overlong.filePath(), "");
    overlong.eventAt("x", kAfternoon);
    EXPECT_FALSE(pathExists(cut));

    std::string fits = dir.at("f");
    // A refused path does not lock the object: a path that fits is taken again afterwards.
    EXPECT_TRUE(overlong.setPath(fits.c_str()));
    EXPECT_EQ(overlong.filePath(), fits);
}

}  // namespace
