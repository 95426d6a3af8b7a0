/*
 * Checks the journal: how values are quoted, how entries are ranked, the line form, the priority
 * filter on standard error, and how EventLog and JournalEvents turn entries, dialogue and filed
 * messages into lines. Standard error is sent to a temporary file while a journal writes. The time
 * fields are then removed, so the lines can be compared as fixed text.
 */
#include "server/journal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "server/event_log.h"
#include "server/journal_events.h"
#include "util/testing/temp_dir.h"

namespace {

// 2003-04-17 15:23:52 UTC.
constexpr std::time_t kAfternoon = 1050593032;

TEST(JournalValueTest, PlainValuesStayAndOthersAreQuotedSoNoLineCanBeForged) {
    const struct {
        std::string value;
        std::string written;
    } cases[] = {
        {"+4915200000009", "+4915200000009"},
        {"/var/sms/folders/sent/ABCDEFGHIJ", "/var/sms/folders/sent/ABCDEFGHIJ"},
        {"12,-,14", "12,-,14"},
        {"", "\"\""},
        {"two words", "\"two words\""},
        {"forged\nevent=sent number=1", "\"forged\\x0Aevent=sent number=1\""},
        {"say \"hi\" \\o/", "\"say \\\"hi\\\" \\\\o/\""},
        {"bell\a tab\t cr\r del\x7F", "\"bell\\x07 tab\\x09 cr\\x0D del\\x7F\""},
        {"\x1B[2J", "\"\\x1B[2J\""},
        {"a=b", "\"a=b\""},
        {"Grüße €", "\"Grüße €\""},
        // NEL, the line separator and a right-to-left override act on a
        // terminal or a line splitter; a lone C1 byte of Latin-1 text too.
        {"a\u0085b\u2028c\u202Ed", "\"a\\u0085b\\u2028c\\u202Ed\""},
        {"csi\x9B" "2J", "\"csi\\x9B2J\""},
    };
    // The forged-line case shows that a line feed inside a value becomes "\x0A", so it cannot
    // start a new line. "a=b" is quoted because "=" is not plain, so it cannot read as another
    // field.
    for (const auto& c : cases) EXPECT_EQ(journalValue(c.value), c.written) << c.value;
}

// Entries as the daemon writes them, ranked by what they say of themselves,
// never by a name or text they quote.
TEST(LogEntryPriorityTest, RanksEntriesByTheirOwnWords) {
    // The nested parentheses in the refused case are left out as a whole, so the ranking rests on
    // "refused", which stands outside them. The last two cases show that words quoted in
    // parentheses or on later lines are not counted.
    const struct {
        std::string entry;
        LogLevel priority;
    } cases[] = {
        {"Cannot start service!\n", LogLevel::kError},
        {"Couldn't connect to device", LogLevel::kError},
        {"Cannot create sms file", LogLevel::kError},
        {"The reset program failed", LogLevel::kError},
        {"The device is not active... taking action!", LogLevel::kWarning},
        {"Outgoing message refused for good with +CMS ERROR: 1 (unassigned (unallocated) "
         "number): it is not tried again (/s/deleted/A)",
         LogLevel::kWarning},
        {"Outgoing message deleted (/s/deleted/A)", LogLevel::kWarning},
        {"Outbox held: the phone has not answered the send of /s/outbox/A", LogLevel::kWarning},
        {"Hook received (/bin/h, /s/inbox/A) not run: 1000 hooks are waiting already",
         LogLevel::kWarning},
        {"Connection ok! Server started.\n", LogLevel::kInfo},
        {"Connected to the phone again", LogLevel::kInfo},
        {"Incoming message found....\n", LogLevel::kInfo},
        // The quoted path and text say "failed" and "refused": not the entry.
        {"Outgoing message found (/s/outbox/failed)\n---\n+4917\nrefused", LogLevel::kInfo},
        {"Incoming message (/s/inbox/A)\nCannot start service!", LogLevel::kInfo},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(static_cast<int>(logEntryPriority(c.entry)), static_cast<int>(c.priority))
            << c.entry;
    }
}

TEST(JournalLineTest, IsTheTimeToTheSecondThenTheFieldsInOrder) {
    setenv("TZ", "UTC", 1);
    tzset();
    // The space in "+49 17" makes that value quoted, while the other two stay plain.
    EXPECT_EQ(journalLine({{"event", "sent"}, {"file", "/s/AB"}, {"number", "+49 17"}}, kAfternoon),
              "time=2003-04-17T15:23:52 event=sent file=/s/AB number=\"+49 17\"");
}

// Standard error replaced by a file for the life of the object.
class CapturedStandardError {
  public:
    // Standard error is saved with dup() and replaced by the truncated file. The file's own
    // descriptor is then closed, since dup2() left a copy on descriptor 2.
    explicit CapturedStandardError(const std::string& path) {
        saved = dup(STDERR_FILENO);
        int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(fd, STDERR_FILENO);
        close(fd);
    }
    ~CapturedStandardError() {
        dup2(saved, STDERR_FILENO);
        close(saved);
    }

  private:
    int saved;
};

// The lines written, each without its time field.
std::string withoutTimes(const std::string& text) {
    std::string out;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        const size_t time = line.find("time=");
        // Removes "time=" and the stamp through the space after it. Example: "<6>time=T event=i"
        // becomes "<6>event=i".
        if (time != std::string::npos) line.erase(time, line.find(' ', time) + 1 - time);
        out += line + "\n";
        start = end + 1;
    }
    return out;
}

class JournalTest : public ::testing::Test {
  protected:
    // A non-empty JOURNAL_STREAM sends destinationFromEnvironment() to standard error. TearDown
    // removes it so other tests are not affected.
    void SetUp() override { setenv("JOURNAL_STREAM", "8:12345", 1); }
    void TearDown() override { unsetenv("JOURNAL_STREAM"); }

    TempDir dir;
    std::string captured = dir.at("stderr");
};

TEST_F(JournalTest, UnderSystemdWritesPriorityPrefixedLinesUpToTheLevel) {
    ASSERT_EQ(Journal::destinationFromEnvironment(), Journal::Destination::kStandardError);
    const struct {
        LogLevel level;
        std::string lines;
    } cases[] = {
        {LogLevel::kError, "<3>event=e\n"},
        {LogLevel::kWarning, "<3>event=e\n<4>event=w\n"},
        {LogLevel::kInfo, "<3>event=e\n<4>event=w\n<6>event=i\n"},
        {LogLevel::kDebug, "<3>event=e\n<4>event=w\n<6>event=i\n<7>event=d\n"},
    };
    for (const auto& c : cases) {
        {
            // The capture ends with this block, so the file is complete before it is read. Each
            // case truncates it, so it holds that case's lines alone.
            CapturedStandardError capture(captured);
            Journal journal;
            journal.open(c.level, Journal::destinationFromEnvironment());
            journal.write(LogLevel::kError, {{"event", "e"}});
            journal.write(LogLevel::kWarning, {{"event", "w"}});
            journal.write(LogLevel::kInfo, {{"event", "i"}});
            journal.write(LogLevel::kDebug, {{"event", "d"}});
        }
        EXPECT_EQ(withoutTimes(readFileText(captured)), c.lines) << static_cast<int>(c.level);
    }
    // An unset variable and an empty one both choose syslog.
    unsetenv("JOURNAL_STREAM");
    EXPECT_EQ(Journal::destinationFromEnvironment(), Journal::Destination::kSyslog);
    setenv("JOURNAL_STREAM", "", 1);
    EXPECT_EQ(Journal::destinationFromEnvironment(), Journal::Destination::kSyslog);
}

TEST_F(JournalTest, EventLogEntriesAndTheDialogueBecomeOneLineEach) {
    const struct {
        LogLevel level;
        bool fileKept;
        std::string lines;
        std::string file;
    } cases[] = {
        {LogLevel::kInfo, true,
         "<6>event=log text=\"Outgoing message found (/s/A)\\x0A---\\x0A+4917\"\n"
         "<6>event=log text=\"Server stoped.\"\n",
         "kept"},
        {LogLevel::kDebug, false,
         "<7>event=at text=\"Connecting to /dev/x... port opened\"\n"
         "<7>event=at text=\"> AT\"\n"
         "<6>event=log text=\"Outgoing message found (/s/A)\\x0A---\\x0A+4917\"\n"
         "<7>event=at text=\"< +CSQ: 20,0\"\n"
         "<7>event=at text=OK\n"
         "<6>event=log text=\"Server stoped.\"\n",
         ""},
    };
    // The file is removed first, so the file check at the end sees only this case's writes.
    for (const auto& c : cases) {
        const std::string file = dir.at("smslog");
        unlink(file.c_str());
        {
            CapturedStandardError capture(captured);
            Journal journal;
            journal.open(c.level, Journal::Destination::kStandardError);
            EventLog log(file.c_str());
            log.setJournal(&journal);
            log.keepFile(c.fileKept);
            // The three trace pieces build one line up to its line feed, and "> AT" becomes a line
            // of its own. At info level none of them is written.
            log.trace("Connecting to ");
            log.trace("/dev/x");
            log.trace("... port opened\n> AT\n");
            {
                // The five pieces reach the journal as one line once the JoinedEntry ends, without
                // their final line feed. The line feeds inside become "\x0A".
                JoinedEntry joined(log);
                log.event("Outgoing message found (");
                log.event("/s/A");
                log.event(")\n---\n");
                log.event("+4917");
                log.event("\n");
            }
            // "< " stays with the first line that follows it. The carriage returns end lines, the
            // empty lines between them are dropped, and "OK" is plain, so it is not quoted.
            log.trace("< ");
            log.trace("\r\n+CSQ: 20,0\r\n\r\nOK\r\n");
            log.trace("\n");
            log.event("Server stoped.\n");
        }
        EXPECT_EQ(withoutTimes(readFileText(captured)), c.lines);
        // With keepFile(false) the entries reach the journal only, and the file stays empty.
        EXPECT_EQ(readFileText(file).empty(), c.file.empty()) << "the smslog file";
    }
}

TEST_F(JournalTest, MessageEventsCarryTheirFileNumberReferencePartsAndError) {
    const std::string sent = dir.at("SENT");
    writeFileText(sent, "\n+4917\ntext\n12 - 14\n\n6\n-1\n0\n0\n");
    const std::string refused = dir.at("REFUSED");
    writeFileText(refused,
                  "\n+4917\ntext\n- -\n\n6\n-1\n0\n0\nconcat 9\nrefused: +CMS ERROR: 42 (congestion)\n");
    const std::string unanswered = dir.at("UNANSWERED");
    writeFileText(unanswered,
                  "\n+4917\ntext\n\n\n6\n-1\n0\n0\nunanswered: no answer within 180 s\n");
    const std::string inbox = dir.at("IN");
    writeFileText(inbox, "+4917\n+36\nhello\n");
    {
        CapturedStandardError capture(captured);
        Journal journal;
        journal.open(LogLevel::kInfo, Journal::Destination::kStandardError);
        JournalEvents events(journal);
        events.messageFiled(MessageEvent::kSent, sent.c_str(), "+4917");
        events.messageFiled(MessageEvent::kReceived, inbox.c_str(), "+49 17");
        // A file that does not exist gives no lines, so the failed event carries only its base
        // fields, at warning.
        events.messageFiled(MessageEvent::kFailed, dir.at("GONE").c_str(), "+4917");
        events.messageFiled(MessageEvent::kFailed, refused.c_str(), "+4917");
        events.messageFiled(MessageEvent::kFailed, unanswered.c_str(), "+4917");
    }
    EXPECT_EQ(withoutTimes(readFileText(captured)),
              "<6>event=sent file=" + sent + " number=+4917 reference=\"12 - 14\" parts=3\n" +
                  "<6>event=received file=" + inbox + " number=\"+49 17\"\n" +
                  "<4>event=failed file=" + dir.at("GONE") + " number=+4917\n" +
                  "<4>event=failed file=" + refused +
                  " number=+4917 reference=\"- -\" parts=2 error=\"+CMS ERROR: 42\"\n" +
                  "<4>event=failed file=" + unanswered + " number=+4917 error=unanswered\n");
}

}  // namespace
