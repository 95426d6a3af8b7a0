/*
 * Checks fileOutgoing's three outcomes against a real outbox and sent folder. A normal filing
 * writes the record and removes the source; on a full disk, simulated in a forked child with a
 * file-size limit, an accepted message's outbox file is moved unchanged into sent, while a failed
 * one stays in the outbox. When even the move fails, the source stays and the log says so.
 * Comparing the target with kOutboxText, rather than with recordText(), tells a move apart from a
 * written record.
 */
#include "server/outbox_filing.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <string>

#include "util/testing/temp_dir.h"

namespace {

// Sender, recipient and text, which are the same values SetUp puts into the record.
const char kOutboxText[] = "+3611\n+3622\nhello\n";

class OutboxFilingTest : public ::testing::Test {
  protected:
    void SetUp() override {
        mkdir(dir.at("outbox").c_str(), 0755);
        mkdir(dir.at("sent").c_str(), 0755);
        writeFileText(source, kOutboxText);
        record.clear();
        std::strcpy(record.sender, "+3611");
        std::strcpy(record.recipient, "+3622");
        std::strcpy(record.text, "hello");
        // Reference 42 is the number the log lines must quote.
        record.reference = 42;
    }

    // This is what a properly written target holds: the record's text form, which differs from the
    // raw outbox text.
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
        if (child == 0) {
            close(pipeEnds[0]);
            // With SIGXFSZ ignored, a write past the limit fails with an error instead of killing
            // the child, so fileOutgoing sees a full disk.
            std::signal(SIGXFSZ, SIG_IGN);
            // 10 bytes is too small for the record, so the write under the hidden name fails,
            // while a rename needs no space.
            struct rlimit rl = {limit, limit};
            setrlimit(RLIMIT_FSIZE, &rl);
            // Opening the pipe by its /proc/self/fd name lets EventLog log into it; a pipe is not
            // bound by RLIMIT_FSIZE, so log lines still get through.
            std::string logPath = "/proc/self/fd/" + std::to_string(pipeEnds[1]);
            EventLog pipeLog(logPath.c_str());
            FilingResult result =
                fileOutgoing(source.c_str(), target.c_str(), record, phoneAccepted, pipeLog);
            // The result goes back as the exit status; _exit runs no destructors or exit handlers
            // in the child, which leaves the temporary directory to the parent.
            _exit(static_cast<int>(result));
        }
        // The parent must close its copy of the write end, or read would never see end-of-file
        // after the child exits.
        close(pipeEnds[1]);
        char buffer[4096];
        ssize_t count;
        while ((count = read(pipeEnds[0], buffer, sizeof buffer)) > 0)
            logText->append(buffer, count);
        close(pipeEnds[0]);
        int status = 0;
        waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status));
        // The enum values fit in an exit status and map straight back to FilingResult.
        return static_cast<FilingResult>(WEXITSTATUS(status));
    }

    TempDir dir;
    std::string source = dir.at("outbox/N");
    std::string target = dir.at("sent/N");
    EventLog log{dir.at("smslog").c_str()};
    SmsMessage record;
};

TEST_F(OutboxFilingTest, WritesTheRecordThenRemovesTheSource) {
    EXPECT_EQ(fileOutgoing(source.c_str(), target.c_str(), record, true, log),
              FilingResult::kFiled);
    EXPECT_EQ(readFileText(target), recordText());
    EXPECT_FALSE(pathExists(source));
}

TEST_F(OutboxFilingTest, AcceptedMessageLeavesTheOutboxWholeWhenTheDiskIsFull) {
    std::string logText;
    EXPECT_EQ(fileOnFullDisk(10, true, &logText), FilingResult::kMovedUnchanged);
    EXPECT_FALSE(pathExists(source));
    EXPECT_EQ(readFileText(target), kOutboxText);
    EXPECT_NE(logText.find("Cannot write sent file " + target +
                           ": outbox file moved there unchanged (message reference 42)\n"),
              std::string::npos)
        << logText;
}

TEST_F(OutboxFilingTest, FailedSendKeepsTheSourceWhenTheDiskIsFull) {
    std::string logText;
    EXPECT_EQ(fileOnFullDisk(10, false, &logText), FilingResult::kKept);
    EXPECT_EQ(readFileText(source), kOutboxText);
    EXPECT_FALSE(pathExists(target));  // no partial file left behind
}

TEST_F(OutboxFilingTest, AcceptedMessageThatCannotBeMovedEitherIsLogged) {
    // The gone folder does not exist, so both the write and the fallback rename fail.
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
