/*
 * Tests writeLockedAt, writeLockedIn and writeNewFile in a fresh temporary folder held open as
 * folderFd for each test. Cases cover a clean write under both policies, existing locks, links,
 * FIFOs and folders at the lock's name, and new-file versus replace mode. They also cover a write
 * cut short by a file-size limit, a missing folder, a name taken between draw and lock, and the
 * final mode under several umasks. Each check looks at the returned outcome and at what is left in
 * the folder.
 */
#include "spool/locked_write.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include "spool/new_file.h"
#include "util/testing/scoped_umask.h"
#include "util/testing/temp_dir.h"

namespace {

// Ten bytes, which is longer than the four-byte size limit of the full-disk test.
const char kText[] = "\n+4912\nhi\n";

class LockedWriteTest : public ::testing::Test {
  protected:
    void SetUp() override {
        folderFd = open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
        ASSERT_GE(folderFd, 0);
    }
    void TearDown() override { close(folderFd); }

    // Always writes kText, so each test can compare a file's contents against it.
    LockedWriteOutcome write(const char* name, WriteMode mode, LockPolicy policy) {
        return writeLockedAt(folderFd, name, kText, std::strlen(kText), mode, policy);
    }
    // Uses lstat, so a link is seen as itself and not as its target.
    bool isLink(const std::string& path) {
        struct stat status;
        return lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode);
    }

    TempDir dir;
    int folderFd = -1;
};

TEST_F(LockedWriteTest, WritesTheFileAndLeavesNoLock) {
    for (LockPolicy policy : {LockPolicy::kMustCreate, LockPolicy::kCreateOrTruncateAndGoOn}) {
        // Separate names let both policies create new files side by side.
        const char* name = policy == LockPolicy::kMustCreate ? "CLIENTAAAA" : "DAEMONAAAA";
        LockedWriteOutcome outcome = write(name, WriteMode::kNewFile, policy);
        EXPECT_EQ(outcome.lock, LockResult::kCreated);
        EXPECT_EQ(outcome.file, WriteResult::kWritten);
        EXPECT_TRUE(outcome.lockRemoved);
        EXPECT_EQ(readFileText(dir.at(name)), kText);
    }
    // Only the two message files remain, because each lock was removed after its write.
    EXPECT_EQ(listDirectory(dir.path()), (std::vector<std::string>{"CLIENTAAAA", "DAEMONAAAA"}));
}

// Another writer's lock, or a link planted at the lock's name, under each
// policy: a client keeps off; the daemon takes over a plain lock (creat)
// and writes, but never writes through or removes a link.
TEST_F(LockedWriteTest, ExistingLocksAndLinksUnderEachPolicy) {
    struct Case {
        const char* name;
        bool lockIsLink;
        LockPolicy policy;
        LockResult lock;
        WriteResult file;
        bool lockStays;
    };
    // A plain lock stops a client but is truncated and removed by the daemon. A link stops a
    // client and is never removed, while the daemon writes NAME beside it anyway.
    const Case cases[] = {
        {"AAAAAAAAAA", false, LockPolicy::kMustCreate, LockResult::kTaken, WriteResult::kNotTried,
         true},
        {"BBBBBBBBBB", false, LockPolicy::kCreateOrTruncateAndGoOn, LockResult::kCreated,
         WriteResult::kWritten, false},
        {"CCCCCCCCCC", true, LockPolicy::kMustCreate, LockResult::kIsLink, WriteResult::kNotTried,
         true},
        {"DDDDDDDDDD", true, LockPolicy::kCreateOrTruncateAndGoOn, LockResult::kIsLink,
         WriteResult::kWritten, true},
    };
    // The link target must still hold its text at the end, which shows that nothing wrote through
    // a link.
    const std::string secret = dir.at("secret");
    writeFileText(secret, "keep me\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string lock = dir.at(std::string(c.name) + ".lock");
        if (c.lockIsLink) {
            ASSERT_EQ(symlink(secret.c_str(), lock.c_str()), 0);
        } else {
            writeFileText(lock, "another writer's\n");
        }
        LockedWriteOutcome outcome = write(c.name, WriteMode::kNewFile, c.policy);
        EXPECT_EQ(outcome.lock, c.lock);
        EXPECT_EQ(outcome.file, c.file);
        EXPECT_EQ(pathExists(lock), c.lockStays);
        if (c.lockIsLink) {
            EXPECT_TRUE(isLink(lock));
        } else if (c.lockStays) {
            EXPECT_EQ(readFileText(lock), "another writer's\n");
        }
        // NAME exists exactly when the outcome reports it written.
        EXPECT_EQ(pathExists(dir.at(c.name)), c.file == WriteResult::kWritten);
    }
    EXPECT_EQ(readFileText(secret), "keep me\n");
}

// A FIFO (with or without a reader) or a folder at the lock's name is not a
// lock file: it is never waited on, written into or removed; the daemon
// writes the message all the same, a client does not.
TEST_F(LockedWriteTest, ALockThatIsAFifoOrAFolderIsLeftAloneUnderEachPolicy) {
    // With no reader, the nonblocking open of a FIFO for writing fails with ENXIO. With a reader
    // it succeeds, and createLock must reject the FIFO by its type.
    enum class Stands { kFifo, kFifoWithReader, kFolder };
    struct Case {
        const char* name;
        Stands stands;
        LockPolicy policy;
        WriteResult file;
    };
    const Case cases[] = {
        {"FIFOCLIENT", Stands::kFifo, LockPolicy::kMustCreate, WriteResult::kNotTried},
        {"FIFODAEMON", Stands::kFifo, LockPolicy::kCreateOrTruncateAndGoOn, WriteResult::kWritten},
        {"READCLIENT", Stands::kFifoWithReader, LockPolicy::kMustCreate, WriteResult::kNotTried},
        {"READDAEMON", Stands::kFifoWithReader, LockPolicy::kCreateOrTruncateAndGoOn,
         WriteResult::kWritten},
        {"DIRCLIENTA", Stands::kFolder, LockPolicy::kMustCreate, WriteResult::kNotTried},
        {"DIRDAEMONA", Stands::kFolder, LockPolicy::kCreateOrTruncateAndGoOn,
         WriteResult::kWritten},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string lock = dir.at(std::string(c.name) + ".lock");
        int reader = -1;
        if (c.stands == Stands::kFolder) {
            ASSERT_EQ(mkdir(lock.c_str(), 0755), 0);
        } else {
            ASSERT_EQ(mkfifo(lock.c_str(), 0600), 0);
            if (c.stands == Stands::kFifoWithReader) {
                // The reader is nonblocking so that opening it here does not wait for a writer.
                reader = open(lock.c_str(), O_RDONLY | O_NONBLOCK);
                ASSERT_GE(reader, 0);
            }
        }
        LockedWriteOutcome outcome = write(c.name, WriteMode::kNewFile, c.policy);
        if (reader >= 0) close(reader);
        EXPECT_EQ(outcome.lock, LockResult::kNotRegular);
        EXPECT_EQ(outcome.file, c.file);
        // Something other than a lock file at the lock's name is never unlinked, under either
        // policy.
        EXPECT_FALSE(outcome.lockRemovalTried);
        struct stat status;
        ASSERT_EQ(lstat(lock.c_str(), &status), 0);
        EXPECT_EQ(S_ISDIR(status.st_mode), c.stands == Stands::kFolder);
        EXPECT_EQ(S_ISFIFO(status.st_mode), c.stands != Stands::kFolder);
        // The message file exists only for the daemon's policy.
        EXPECT_EQ(pathExists(dir.at(c.name)), c.file == WriteResult::kWritten);
    }
}

TEST_F(LockedWriteTest, NewFileNeverReplacesAndReplaceModeDoes) {
    writeFileText(dir.at("N"), "other\n");
    // The lock is new and this writer's own, so it is removed even though the O_EXCL open of N
    // failed with EEXIST.
    LockedWriteOutcome refused = write("N", WriteMode::kNewFile, LockPolicy::kMustCreate);
    EXPECT_EQ(refused.file, WriteResult::kOpenFailed);
    EXPECT_EQ(refused.error, EEXIST);
    EXPECT_EQ(readFileText(dir.at("N")), "other\n");
    EXPECT_FALSE(pathExists(dir.at("N.lock")));

    EXPECT_EQ(write("N", WriteMode::kReplace, LockPolicy::kCreateOrTruncateAndGoOn).file,
              WriteResult::kWritten);
    EXPECT_EQ(readFileText(dir.at("N")), kText);

    // L is a link to N; replace mode refuses to write through it, and N keeps the text from
    // before.
    ASSERT_EQ(symlink(dir.at("N").c_str(), dir.at("L").c_str()), 0);
    EXPECT_EQ(write("L", WriteMode::kReplace, LockPolicy::kCreateOrTruncateAndGoOn).file,
              WriteResult::kIsLink);
    EXPECT_EQ(readFileText(dir.at("N")), kText);
}

TEST_F(LockedWriteTest, FullDiskRemovesThePartialFileAndTheLock) {
    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // SIGXFSZ is ignored so that going past the limit fails the write with EFBIG instead of
    // killing the process.
    sighandler_t oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // A 4-byte limit cuts off the 10-byte kText; the empty lock file still fits within it.
    small.rlim_cur = 4;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    LockedWriteOutcome outcome = write("N", WriteMode::kNewFile, LockPolicy::kMustCreate);
    // The limits are restored before any expectation can end the test early.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(outcome.file, WriteResult::kWriteFailed);
    EXPECT_EQ(outcome.error, EFBIG);
    EXPECT_TRUE(outcome.lockRemoved);
    // Neither the partial file nor the lock is left behind.
    EXPECT_EQ(listDirectory(dir.path()), std::vector<std::string>{});
}

TEST_F(LockedWriteTest, MissingFolderFailsAndOnlyTheDaemonTriesTheLockRemoval) {
    const std::string missing = dir.at("missing");
    LockedWriteOutcome daemon =
        writeLockedIn(missing.c_str(), "N", kText, std::strlen(kText), WriteMode::kNewFile,
                      LockPolicy::kCreateOrTruncateAndGoOn);
    EXPECT_EQ(daemon.lock, LockResult::kFailed);
    EXPECT_EQ(daemon.file, WriteResult::kOpenFailed);
    // Only kCreateOrTruncateAndGoOn records a removal attempt, which fails with the folder's own
    // ENOENT.
    EXPECT_TRUE(daemon.lockRemovalTried);
    EXPECT_EQ(daemon.removalError, ENOENT);

    LockedWriteOutcome client = writeLockedIn(missing.c_str(), "N", kText, std::strlen(kText),
                                              WriteMode::kNewFile, LockPolicy::kMustCreate);
    EXPECT_EQ(client.error, ENOENT);
    EXPECT_FALSE(client.lockRemovalTried);
}

TEST_F(LockedWriteTest, ClientDrawsAgainWhenAnotherWriterTakesTheNameMeanwhile) {
    // Between the draw and the lock, another writer takes the first name.
    std::vector<std::string> names = {"RACEDAAAAA", "SECONDAAAA"};
    size_t next = 0;
    // Hands out the listed names in order; names.at throws if a third draw is made.
    NameSource inTurn = [&](char* name) {
        std::snprintf(name, kSpoolNameSize, "%s", names.at(next++).c_str());
        return true;
    };
    char name[kSpoolNameSize];
    NewFileOutcome outcome = writeNewFile(folderFd, inTurn, kText, std::strlen(kText),
                                          LockPolicy::kMustCreate, name, [&](const char* drawn) {
                                              if (std::string(drawn) == "RACEDAAAAA")
                                                  writeFileText(dir.at("RACEDAAAAA.lock"), "");
                                          });
    EXPECT_EQ(outcome.draw, NameDraw::kDrawn);
    EXPECT_STREQ(name, "SECONDAAAA");
    EXPECT_EQ(readFileText(dir.at("SECONDAAAA")), kText);
    // The planted lock stays because it is not this writer's, and no file exists under the raced
    // name.
    EXPECT_EQ(listDirectory(dir.path()),
              (std::vector<std::string>{"RACEDAAAAA.lock", "SECONDAAAA"}));
}

// A message file is readable by the group and writable by its owner alone,
// whatever the umask of the program that writes it: a member with umask 002
// queues nothing another member could rewrite, and a daemon started by hand
// under 022 or 000 files nothing others could read.
TEST_F(LockedWriteTest, MessageFilesAreOwnerWritableAndGroupReadableWhateverTheUmask) {
    // Every umask from 000 to 077, under both policies, must end at 0640, because giveOwnFileMode
    // sets the mode after creation.
    for (mode_t mask : {0000, 0002, 0022, 0077}) {
        for (LockPolicy policy : {LockPolicy::kCreateOrTruncateAndGoOn, LockPolicy::kMustCreate}) {
            // Names look like M18P1: the umask in decimal (0022 is 18), then the policy's enum
            // value, so each pair gets its own new file.
            const std::string name =
                "M" + std::to_string(mask) + "P" + std::to_string(static_cast<int>(policy));
            ScopedUmask scoped(mask);
            EXPECT_EQ(write(name.c_str(), WriteMode::kNewFile, policy).file, WriteResult::kWritten);
            EXPECT_EQ(permissionsOf(dir.at(name).c_str()), 0640) << "umask " << mask;
        }
    }
}

}  // namespace
