/*
 * Tests fileOutgoing, which files an outbox message as a record in the sent folder. The fixture
 * writes the outbox file and fills an SmsMessage with the same sender, recipient and text in a
 * temporary directory. One test watches both folders with inotify to check the order of the filing
 * steps. Two tests file in a forked child whose file-size limit stands for a full disk; the
 * child's log comes back through a pipe and its result through the exit status. The last test
 * points the target at a folder that does not exist.
 */
#include "spool/outbox_filing.h"

#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include "util/testing/recording_log.h"
#include "util/testing/temp_dir.h"

namespace {

// The outbox file the tests start from; the full-disk test expects these exact bytes to reach the
// sent folder unchanged.
const char kOutboxText[] = "+3611\n+3622\nhello\n";

class OutboxFilingTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Both folders are made before the source is written, so the source has a folder and
        // fileOutgoing has somewhere to put the record.
        mkdir(dir.at("outbox").c_str(), 0755);
        mkdir(dir.at("sent").c_str(), 0755);
        writeFileText(source, kOutboxText);
        // Cleared first, then given the values the outbox text holds; reference 42 is what the
        // expected log lines quote.
        record.clear();
        std::strcpy(record.sender, "+3611");
        std::strcpy(record.recipient, "+3622");
        std::strcpy(record.text, "hello");
        record.reference = 42;
    }

    // The sent file's expected content: the record's own text form, built in a buffer of the
    // form's full size.
    std::string recordText() {
        char text[SmsMessage::kTextFormSize];
        return record.toText(text, sizeof text);
    }

    // Files the record in a child process whose files cannot grow past
    // `limit` bytes, as on a full disk. The child's event log goes into a
    // pipe (not limited), whose content ends in `logText`.
    FilingResult fileOnFullDisk(rlim_t limit, bool phoneAccepted, std::string* logText) {
        int pipeEnds[2];
        EXPECT_EQ(pipe(pipeEnds), 0);
        pid_t child = fork();
        // Only the child runs this branch; the parent skips to reading the pipe.
        if (child == 0) {
            close(pipeEnds[0]);
            // With SIGXFSZ ignored, a write past the limit fails with an error the code under test
            // must handle, instead of the signal killing the child.
            std::signal(SIGXFSZ, SIG_IGN);
            struct rlimit rl = {limit, limit};
            // Soft and hard limits are equal, so the child cannot raise its own limit back.
            setrlimit(RLIMIT_FSIZE, &rl);
            // AppendingLog takes a path, so the pipe's write end is reached through /proc; a pipe
            // is not a regular file, so RLIMIT_FSIZE does not cut the log short.
            std::string logPath = "/proc/self/fd/" + std::to_string(pipeEnds[1]);
            AppendingLog pipeLog(logPath);
            FilingResult result =
                fileOutgoing(source.c_str(), target.c_str(), record, phoneAccepted, pipeLog);
            // _exit leaves without running destructors, so the child's copy of the fixture does
            // not tear down the shared temporary directory; the result must fit in an exit status.
            _exit(static_cast<int>(result));
        }
        // The parent must close its own write end, or read below never sees end-of-file and the
        // loop blocks after the child exits.
        close(pipeEnds[1]);
        char buffer[4096];
        ssize_t count;
        while ((count = read(pipeEnds[0], buffer, sizeof buffer)) > 0)
            logText->append(buffer, count);
        close(pipeEnds[0]);
        int status = 0;
        waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status));
        return static_cast<FilingResult>(WEXITSTATUS(status));
    }

    TempDir dir;
    std::string source = dir.at("outbox/N");
    std::string target = dir.at("sent/N");
    AppendingLog log{dir.at("smslog")};
    SmsMessage record;
};

// What happened in the watched folders, in order: "sent: written NAME",
// "sent: named NAME", "outbox: removed NAME".
std::vector<std::string> folderEvents(int watch, int outboxWatch) {
    std::vector<std::string> events;
    alignas(struct inotify_event) char buffer[4096];
    // The watch is non-blocking: if no event is queued, read returns -1, the loop does not run and
    // the list comes back empty.
    ssize_t count = read(watch, buffer, sizeof buffer);
    for (ssize_t at = 0; at < count;) {
        const struct inotify_event* event = reinterpret_cast<const inotify_event*>(buffer + at);
        std::string what = event->wd == outboxWatch ? "outbox: " : "sent: ";
        if (event->mask & IN_CLOSE_WRITE) what += "written ";
        if (event->mask & IN_MOVED_TO) what += "named ";
        if (event->mask & IN_DELETE) what += "removed ";
        events.push_back(what + (event->len > 0 ? event->name : ""));
        // Each record is the fixed header followed by `len` bytes of padded name, so this steps to
        // the next record.
        at += static_cast<ssize_t>(sizeof(struct inotify_event) + event->len);
    }
    return events;
}

TEST_F(OutboxFilingTest, WritesTheRecordRemovesTheSourceThenNamesTheRecord) {
    // A stop between any two steps leaves the source (not filed yet) or the
    // record (filed), never both.
    int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    // Outbox is watched only for deletions and sent only for finished writes and renames into it,
    // so the log holds just the three steps under test.
    int outboxWatch = inotify_add_watch(watch, dir.at("outbox").c_str(), IN_DELETE);
    ASSERT_GE(inotify_add_watch(watch, dir.at("sent").c_str(), IN_CLOSE_WRITE | IN_MOVED_TO), 0);
    EXPECT_EQ(fileOutgoing(source.c_str(), target.c_str(), record, true, log),
              FilingResult::kFiled);
    // The record is written under the hidden name ".new.N", the source is removed, and only then
    // is the record renamed to N.
    EXPECT_EQ(folderEvents(watch, outboxWatch),
              (std::vector<std::string>{"sent: written .new.N", "outbox: removed N",
                                        "sent: named N"}));
    close(watch);
    EXPECT_EQ(readFileText(target), recordText());
    EXPECT_FALSE(pathExists(source));
}

TEST_F(OutboxFilingTest, AcceptedMessageLeavesTheOutboxWholeWhenTheDiskIsFull) {
    std::string logText;
    // A 10-byte limit is smaller than the record, so writing the sent file fails; since the phone
    // accepted the message, the outbox file is moved unchanged instead.
    EXPECT_EQ(fileOnFullDisk(10, true, &logText), FilingResult::kMovedUnchanged);
    EXPECT_FALSE(pathExists(source));
    EXPECT_EQ(readFileText(target), kOutboxText);
    // No cut copy left beside it, which a restart would take for a whole one.
    EXPECT_EQ(listDirectory(dir.at("sent")), std::vector<std::string>{"N"});
    EXPECT_NE(logText.find("Cannot write sent file " + target +
                           ": outbox file moved there unchanged (message reference 42)\n"),
              std::string::npos)
        << logText;
}

TEST_F(OutboxFilingTest, FailedSendKeepsTheSourceWhenTheDiskIsFull) {
    std::string logText;
    // When the send failed, a full disk leaves the outbox file where it is, untouched.
    EXPECT_EQ(fileOnFullDisk(10, false, &logText), FilingResult::kKept);
    EXPECT_EQ(readFileText(source), kOutboxText);
    EXPECT_EQ(listDirectory(dir.at("sent")), std::vector<std::string>{});  // no partial file
}

TEST_F(OutboxFilingTest, AcceptedMessageThatCannotBeMovedEitherIsLogged) {
    // The "gone" folder is never created, so the record can be neither written nor moved there.
    std::string missing = dir.at("gone/N");
    EXPECT_EQ(fileOutgoing(source.c_str(), missing.c_str(), record, true, log),
              FilingResult::kKept);
    EXPECT_EQ(readFileText(source), kOutboxText);
    EXPECT_NE(readFileText(dir.at("smslog"))
                  .find("Cannot file sent message " + source +
                        " (message reference 42): it stays in the outbox\n"),
              std::string::npos);
}

}  // namespace
