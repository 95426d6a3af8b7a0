/*
 * Tests the spool file helpers on a temporary directory: writing the nine-line form in new and
 * replace modes, the locked write and its reports, reading files into records, the entry filter
 * and the folder check. Each test plants links, FIFOs, sockets, missing folders or oversized files
 * and checks that the helpers leave them and any link targets untouched and log the expected
 * lines. The fixture gives a fresh record and an event log file that the tests read back.
 */
#include "spool/spool_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <functional>
#include <string>

#include "spool/testing/file_size_limit.h"
#include "util/testing/recording_log.h"
#include "util/testing/temp_dir.h"

namespace {

const char kThreeLines[] = "+3611\n+3622\nhello\n";
// The nine-line text toText gives after reading kThreeLines: the six absent lines come back as the
// fields' defaults.
const char kThreeLinesAsNine[] = "+3611\n+3622\nhello\n0\n\n6\n-1\n0\n0\n";

class SpoolFilesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The record is cleared first so fields not set here hold their cleared values in every
        // test.
        record.clear();
        std::strcpy(record.sender, "+3611");
        std::strcpy(record.recipient, "+3622");
        std::strcpy(record.text, "hello");
        record.reference = 17;
    }

    std::string logText() { return readFileText(logFile); }
    std::string recordText() {
        char text[SmsMessage::kTextFormSize];
        return record.toText(text, sizeof text);
    }

    TempDir dir;
    std::string logFile = dir.at("smslog");
    // The log appends to a file inside the temporary directory, which logText reads back whole.
    AppendingLog log{logFile};
    SmsMessage record;
};

TEST_F(SpoolFilesTest, WritesTheNineLineFormAndReplacesOnlyWhenAsked) {
    std::string path = dir.at("N");
    EXPECT_EQ(writeMessageFile(path.c_str(), record, WriteMode::kNewFile, log),
              WriteResult::kWritten);
    EXPECT_EQ(readFileText(path), recordText());

    // The name is now taken, so the kNewFile write must fail and leave the file's content as it
    // was.
    writeFileText(path, "other\n");
    EXPECT_EQ(writeMessageFile(path.c_str(), record, WriteMode::kNewFile, log),
              WriteResult::kOpenFailed);
    EXPECT_EQ(readFileText(path), "other\n");

    // Only kReplace overwrites an existing file.
    EXPECT_EQ(writeMessageFile(path.c_str(), record, WriteMode::kReplace, log),
              WriteResult::kWritten);
    EXPECT_EQ(readFileText(path), recordText());
}

TEST_F(SpoolFilesTest, WriteLeavesALinkAndItsTargetAlone) {
    std::string secret = dir.at("secret");
    writeFileText(secret, "keep me\n");
    std::string link = dir.at("N");
    ASSERT_EQ(symlink(secret.c_str(), link.c_str()), 0);
    struct Case {
        WriteMode mode;
        WriteResult result;
    };
    // A new file never takes an existing name, so the link is refused as taken.
    const Case cases[] = {{WriteMode::kNewFile, WriteResult::kOpenFailed},
                          {WriteMode::kReplace, WriteResult::kIsLink}};
    // In both modes the link's target must keep its content and the link must still stand.
    for (const Case& c : cases) {
        EXPECT_EQ(writeMessageFile(link.c_str(), record, c.mode, log), c.result);
        EXPECT_EQ(readFileText(secret), "keep me\n");
        struct stat status;
        ASSERT_EQ(lstat(link.c_str(), &status), 0);
        EXPECT_TRUE(S_ISLNK(status.st_mode));
    }
    // The log line comes from the kReplace case, where the link is recognised as a link.
    EXPECT_NE(logText().find("Symbolic link left alone: " + link + "\n"), std::string::npos);
}

TEST_F(SpoolFilesTest, WriteRefusesAFifoWithoutHanging) {
    std::string fifo = dir.at("N");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // The test would hang if the helper waited for a reader on the FIFO; instead the write fails
    // and the FIFO stays.
    EXPECT_EQ(writeMessageFile(fifo.c_str(), record, WriteMode::kReplace, log),
              WriteResult::kOpenFailed);
    EXPECT_TRUE(pathExists(fifo));
    EXPECT_NE(logText().find("Not a regular file, left alone: " + fifo + "\n"), std::string::npos)
        << logText();
}

TEST_F(SpoolFilesTest, FailedWriteOnAFullDiskLeavesNoPartialFile) {
    std::string path = dir.at("N");
    std::string lock = path + ".lock";
    // A 10-byte size limit is less than the record's nine-line form, so the write cannot finish
    // and the partial file must be gone.
    EXPECT_FALSE(runWithFileSizeLimit(10, [&] {
        return writeMessageFile(path.c_str(), record, WriteMode::kNewFile, log) ==
               WriteResult::kWritten;
    }));
    EXPECT_FALSE(pathExists(path));

    EXPECT_FALSE(runWithFileSizeLimit(10, [&] {
        return writeLocked(path.c_str(), record, ReportChannel::kEventLog, WriteMode::kNewFile,
                           log);
    }));
    EXPECT_FALSE(pathExists(path));
    // The locked write must remove its lock as well when the message write fails.
    EXPECT_FALSE(pathExists(lock));

    // With room enough the same write goes through.
    EXPECT_TRUE(runWithFileSizeLimit(4096, [&] {
        return writeLocked(path.c_str(), record, ReportChannel::kStandardOutput,
                           WriteMode::kNewFile, log);
    }));
    EXPECT_EQ(readFileText(path), recordText());
}

TEST_F(SpoolFilesTest, WriteLockedRemovesItsLockAfterWriting) {
    std::string path = dir.at("N");
    EXPECT_TRUE(
        writeLocked(path.c_str(), record, ReportChannel::kEventLog, WriteMode::kNewFile, log));
    EXPECT_EQ(readFileText(path), recordText());
    EXPECT_FALSE(pathExists(path + ".lock"));
    // A successful locked write logs nothing.
    EXPECT_EQ(logText(), "");
}

TEST_F(SpoolFilesTest, WriteLockedReportsAMissingFolderOnItsChannel) {
    std::string path = dir.at("missing/N");
    testing::internal::CaptureStderr();
    // The folder is missing, so creating the lock and the file both fail and are logged in that
    // order, and the lock removal also fails.
    EXPECT_FALSE(
        writeLocked(path.c_str(), record, ReportChannel::kEventLog, WriteMode::kNewFile, log));
    std::string errors = testing::internal::GetCapturedStderr();
    std::string text = logText();
    size_t lockEntry = text.find("Cannot create lock file\n");
    size_t fileEntry = text.find("Cannot create sms file\n");
    EXPECT_NE(lockEntry, std::string::npos) << text;
    EXPECT_NE(fileEntry, std::string::npos) << text;
    EXPECT_LT(lockEntry, fileEntry);
    // The removal failure reaches stderr through perror even though the channel is the event log.
    EXPECT_EQ(errors.rfind("Cannot delete lock file: ", 0), 0u) << errors;

    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_FALSE(writeLocked(path.c_str(), record, ReportChannel::kStandardOutput,
                             WriteMode::kNewFile, log));
    testing::internal::GetCapturedStderr();
    // On standard output the two reports run together, since no line feed is added.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Cannot create lock fileCannot create sms file");
}

TEST_F(SpoolFilesTest, WriteLockedLeavesAPlantedLockLinkAlone) {
    std::string secret = dir.at("secret");
    writeFileText(secret, "keep me\n");
    std::string path = dir.at("N");
    ASSERT_EQ(symlink(secret.c_str(), (path + ".lock").c_str()), 0);
    // A lock that is a planted link is reported yet the message file is still written.
    EXPECT_TRUE(
        writeLocked(path.c_str(), record, ReportChannel::kEventLog, WriteMode::kNewFile, log));
    // The link's target must not be truncated through the lock link.
    EXPECT_EQ(readFileText(secret), "keep me\n");  // not truncated through the link
    struct stat status;
    ASSERT_EQ(lstat((path + ".lock").c_str(), &status), 0);
    EXPECT_TRUE(S_ISLNK(status.st_mode));
    EXPECT_NE(logText().find("Symbolic link left alone: " + path + ".lock\n"), std::string::npos);
}

TEST_F(SpoolFilesTest, ReadsAMessageFileIntoTheRecord) {
    std::string path = dir.at("N");
    writeFileText(path, kThreeLines);
    SmsMessage read;
    ASSERT_TRUE(readMessageFile(path.c_str(), read, log));
    char text[SmsMessage::kTextFormSize];
    EXPECT_STREQ(read.toText(text, sizeof text), kThreeLinesAsNine);
}

TEST_F(SpoolFilesTest, ReadsLongFilesThroughItsSmallBuffer) {
    // Lines far longer than the reader's buffer still reach their fields.
    std::string path = dir.at("N");
    // 160 characters give a line far longer than any short read buffer the parser might use.
    std::string text(160, 'x');
    writeFileText(path, "+1\n+2\n" + text + "\n5\n2003-04-17 15:23:52\n3\n1\n0\n0\n");
    SmsMessage read;
    ASSERT_TRUE(readMessageFile(path.c_str(), read, log));
    EXPECT_EQ(std::string(read.text), text);
    EXPECT_EQ(read.reference, 5);
    EXPECT_STREQ(read.timeStamp, "2003-04-17 15:23:52");
    EXPECT_EQ(read.triesLeft, 3);
    EXPECT_EQ(read.pduType, 1);
}

TEST_F(SpoolFilesTest, ReadRefusesLinksFifosAndMissingFiles) {
    std::string secret = dir.at("secret");
    writeFileText(secret, "+1\n+2\nsecret text\n");
    ASSERT_EQ(symlink(secret.c_str(), dir.at("link").c_str()), 0);
    ASSERT_EQ(mkfifo(dir.at("fifo").c_str(), 0600), 0);
    // A link, a FIFO and a missing path all fail to read and leave the record's text empty.
    for (const char* name : {"link", "fifo", "missing"}) {
        SmsMessage read;
        EXPECT_FALSE(readMessageFile(dir.at(name).c_str(), read, log)) << name;
        EXPECT_STREQ(read.text, "") << name;
    }
    EXPECT_NE(logText().find("Symbolic link left alone: " + dir.at("link") + "\n"),
              std::string::npos);
}

TEST(EntryFilterTest, TakesOnlyRegularFilesOfTheScannedFolder) {
    TempDir dir;
    std::string folder = dir.at("outbox");
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    writeFileText(folder + "/regular", kThreeLines);
    writeFileText(dir.at("secret"), kThreeLines);
    ASSERT_EQ(mkdir((folder + "/subdir").c_str(), 0755), 0);
    ASSERT_EQ(symlink(dir.at("secret").c_str(), (folder + "/link").c_str()), 0);
    // A dangling link and a link to a directory join the plain link, so no kind of link is taken.
    ASSERT_EQ(symlink("/nonexistent", (folder + "/dangling").c_str()), 0);
    ASSERT_EQ(symlink(dir.path().c_str(), (folder + "/dirlink").c_str()), 0);
    ASSERT_EQ(mkfifo((folder + "/fifo").c_str(), 0600), 0);
    std::string socketPath = folder + "/socket";
    // Binding a Unix socket to a path inside the folder creates a socket entry there.
    int sock = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    close(sock);

    // A same-named file in the working directory must not matter.
    char oldDir[4096];
    ASSERT_NE(getcwd(oldDir, sizeof oldDir), nullptr);
    // Entering the folder checks that names resolved relative to the working directory would give
    // the same answer.
    ASSERT_EQ(chdir(folder.c_str()), 0);
    DIR* listing = opendir(folder.c_str());
    ASSERT_NE(listing, nullptr);
    std::string taken;
    while (struct dirent* entry = readdir(listing)) {
        if (isMessageEntry(listing, entry->d_name)) taken += std::string(entry->d_name) + " ";
    }
    closedir(listing);
    EXPECT_EQ(taken, "regular ");

    // Now the working directory holds a regular "secret" that the folder lacks, so a lookup that
    // ignored the folder would wrongly take it.
    ASSERT_EQ(chdir(dir.path().c_str()), 0);  // "secret" exists here but not in the folder
    listing = opendir(folder.c_str());
    EXPECT_TRUE(isMessageEntry(listing, "regular"));
    EXPECT_FALSE(isMessageEntry(listing, "secret"));
    closedir(listing);
    ASSERT_EQ(chdir(oldDir), 0);
}

TEST_F(SpoolFilesTest, CanFileInNeedsAWritableFolder) {
    std::string folder = dir.at("sent");
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    writeFileText(dir.at("plainfile"), "");
    EXPECT_TRUE(canFileIn(folder.c_str()));
    EXPECT_FALSE(canFileIn(dir.at("missing").c_str()));
    // A missing path and a plain file are both refused.
    EXPECT_FALSE(canFileIn(dir.at("plainfile").c_str()));
}

TEST_F(SpoolFilesTest, ReadRefusesAFileLargerThanAMessageFileUnread) {
    struct Case {
        const char* name;
        off_t size;
        ReadResult result;
    };
    const Case cases[] = {
        {"at the limit", 4096, ReadResult::kRead},
        {"one byte more", 4097, ReadResult::kTooLarge},
        {"sparse 16 GiB", off_t{16} << 30, ReadResult::kTooLarge},
    };
    for (const Case& c : cases) {
        std::string path = dir.at("N");
        writeFileText(path, "+1\n+2\nsized\n");
        // truncate pads with NUL bytes or cuts the file, so at 4096 bytes the text line still
        // reads "sized".
        ASSERT_EQ(truncate(path.c_str(), c.size), 0);
        SmsMessage read;
        EXPECT_EQ(readMessageFileChecked(path.c_str(), read, log), c.result) << c.name;
        // A refused file leaves the record's text empty.
        EXPECT_STREQ(read.text, c.result == ReadResult::kRead ? "sized" : "") << c.name;
    }
}

}  // namespace
