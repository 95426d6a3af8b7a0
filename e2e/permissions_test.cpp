// End-to-end: who can do what in the daemon's spool. The daemon's folders
// and files have their modes whatever its umask; members of the spool's
// group queue files no other member can rewrite, cannot replace or remove
// each other's files, and cannot hold a message back by planting a file at
// its in-hand name. The members are plain user and group ids given to
// forked children, so these tests need root (and skip otherwise).
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "e2e/testing/smsd_fixture.h"
#include "spool/locked_write.h"
#include "util/testing/scoped_umask.h"

namespace {

// Ids nobody on a test machine uses, different for parallel test runs.
const uid_t kAlice = 61000 + static_cast<uid_t>(getpid() % 1000) * 3;
const uid_t kBob = kAlice + 1;
const gid_t kGroup = kAlice + 2;

class PermissionsTest : public SmsdFixture {
  protected:
    void SetUp() override {
        if (geteuid() != 0) GTEST_SKIP() << "needs root: runs children as other users";
        // The members reach the spool through the test's folder.
        ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    }

    // Gives the spool tree the daemon made to the members' group, as the
    // packaging gives it to the group talvo.
    void shareSpoolWithTheGroup() {
        for (const std::string& path :
             {spool, spool + "/folders", folder("outbox"), folder("waiting"), folder("sent"),
              folder("deleted"), folder("inbox"), folder("received")}) {
            const int mode = permissionsOf(path.c_str());
            ASSERT_EQ(chown(path.c_str(), static_cast<uid_t>(-1), kGroup), 0) << path;
            ASSERT_EQ(chmod(path.c_str(), static_cast<mode_t>(mode)), 0) << path;
        }
        ASSERT_EQ(chown(settingsFile.c_str(), static_cast<uid_t>(-1), kGroup), 0);
        ASSERT_EQ(chmod(settingsFile.c_str(), 0640), 0);
    }

    // Runs `body` in a child as `member` of the group with umask `mask`;
    // the child's exit status (0 when `body` returned true).
    // Alice queues ALICE under the lock-file rule, as a member under umask
    // 022; 0 when it was written.
    int aliceQueuesHerMessage() {
        static const char text[] = "\n+36301234567\nfrom alice\n";
        return asMember(kAlice, 022, [&] {
            return writeLockedIn(folder("outbox").c_str(), "ALICE", text, std::strlen(text),
                                 WriteMode::kNewFile, LockPolicy::kMustCreate)
                       .file == WriteResult::kWritten;
        });
    }
    static int asMember(uid_t member, mode_t mask, const std::function<bool()>& body) {
        pid_t child = fork();
        if (child == 0) {
            const gid_t groups[] = {kGroup};
            if (setgroups(1, groups) != 0 || setgid(member) != 0 || setuid(member) != 0) _exit(99);
            umask(mask);
            _exit(body() ? 0 : 1);
        }
        int status = 0;
        waitpid(child, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};

// A daemon started by hand under umask 0000 or 0022 made its folders 0777 or
// 0755 and its files 0666 or 0644: every local user read the received
// messages, the log and the status.
class DaemonModesTest : public SmsdFixture, public ::testing::WithParamInterface<mode_t> {};

TEST_P(DaemonModesTest, FoldersAndFilesHaveTheirModesWhateverTheUmask) {
    mkdir(dir.at("textfile").c_str(), 0755);
    const std::string prometheus = dir.at("textfile/talvo.prom");
    extraSettings = "[status]\nprometheus = " + prometheus + "\n";
    {
        ScopedUmask scoped(GetParam());  // the daemon inherits it
        startAll({}, 3);
    }
    ASSERT_EQ(sim.deliver("+36701234567", "your code is 1234"), 1);
    writeFileText(folder("outbox/MODES"), "\n+36301234567\nmodes\n");
    ASSERT_TRUE(waitFor([&] { return isSent("MODES"); }, kWaitMs)) << logEntries();
    ASSERT_TRUE(waitFor([&] { return listDirectory(folder("inbox")).size() == 1; }, kWaitMs))
        << logEntries();
    ASSERT_TRUE(waitFor([&] { return pathExists(prometheus); }, 5000));

    for (const std::string& path : {spool, spool + "/logs", spool + "/folders"}) {
        EXPECT_EQ(permissionsOf(path.c_str()), 02750) << path;
    }
    for (const char* shared : {"outbox", "waiting"}) {
        EXPECT_EQ(permissionsOf(folder(shared).c_str()), 03770) << shared;
    }
    for (const char* handOver : {"inbox", "sent", "deleted", "received"}) {
        EXPECT_EQ(permissionsOf(folder(handOver).c_str()), 02770) << handOver;
    }
    const std::string inboxFile = folder("inbox/" + listDirectory(folder("inbox"))[0]);
    for (const std::string& path :
         {inboxFile, folder("sent/MODES"), logPath(), spool + "/status", prometheus}) {
        EXPECT_EQ(permissionsOf(path.c_str()), 0640) << path;
    }
    EXPECT_EQ(stopDaemon(), 0);
}

INSTANTIATE_TEST_SUITE_P(Umasks, DaemonModesTest, ::testing::Values(mode_t{0000}, mode_t{0022}));

// Bob plants a folder holding a file at her in-hand name; before, her message
// ALICE was never sent. The folder is moved aside, Bob's file in it as it was.
TEST_F(PermissionsTest, AFolderPlantedAtTheInHandNameDoesNotHoldTheMessageBack) {
    startAll({}, 3);
    shareSpoolWithTheGroup();
    const std::string planted = folder("outbox/.in-hand." + inHandTail("ALICE"));
    ASSERT_EQ(asMember(kBob, 022,
                       [&] {
                           if (mkdir(planted.c_str(), 0755) != 0) return false;
                           int fd =
                               open((planted + "/bobs").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
                           return fd >= 0 && write(fd, "bob", 3) == 3 && close(fd) == 0;
                       }),
              0);
    ASSERT_EQ(aliceQueuesHerMessage(), 0);
    ASSERT_TRUE(waitFor([&] { return isSent("ALICE"); }, kWaitMs)) << logEntries();
    EXPECT_EQ(sim.accepted().size(), 1u);
    const std::string movedTo = folder("outbox/.planted." + inHandTail("ALICE"));
    EXPECT_EQ(readFileText(movedTo + "/bobs"), "bob");
    EXPECT_NE(logEntries().find("Moved the folder " + planted +
                                ", which was not the daemon's, aside to " +
                                movedTo + ", its contents untouched"),
              std::string::npos)
        << logEntries();
    EXPECT_EQ(stopDaemon(), 0);
}

// Bob plants an empty file at her in-hand name in the sticky outbox, which Alice
// cannot remove; before, her message ALICE was never sent.
TEST_F(PermissionsTest, AFilePlantedAtTheInHandNameDoesNotHoldTheMessageBack) {
    startAll({}, 3);
    shareSpoolWithTheGroup();
    const std::string planted = folder("outbox/.in-hand." + inHandTail("ALICE"));
    ASSERT_EQ(asMember(kBob, 022,
                       [&] {
                           int fd = open(planted.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
                           return fd >= 0 && close(fd) == 0;
                       }),
              0);
    // Alice cannot take it away: the outbox is sticky.
    ASSERT_EQ(asMember(kAlice, 022, [&] { return unlink(planted.c_str()) != 0 && errno == EPERM; }),
              0);
    ASSERT_EQ(aliceQueuesHerMessage(), 0);
    ASSERT_TRUE(waitFor([&] { return isSent("ALICE"); }, kWaitMs)) << logEntries();
    EXPECT_EQ(sim.accepted().size(), 1u);
    EXPECT_NE(logEntries().find(entry("Removed " + planted +
                                      ", which was not the daemon's, to take the outgoing "
                                      "message in hand")),
              std::string::npos)
        << logEntries();
    EXPECT_EQ(stopDaemon(), 0);
}

// Under umask 002 a queued file was 0664: Bob rewrote Alice's queued message
// and it went to his number.
TEST_F(PermissionsTest, AFileQueuedUnderUmask002IsNotGroupWritable) {
    startAll({}, 3);
    EXPECT_EQ(stopDaemon(), 0);  // so that the queued file stays in the outbox
    shareSpoolWithTheGroup();
    const std::string command = std::string(TALVO_SENDSMS_PATH) + " -c " + settingsFile +
                                " +36301234567 hello >/dev/null 2>&1";
    ASSERT_EQ(asMember(kAlice, 002, [&] { return std::system(command.c_str()) == 0; }), 0);
    const std::vector<std::string> queued = listDirectory(folder("outbox"));
    ASSERT_EQ(queued.size(), 1u);
    const std::string path = folder("outbox/" + queued[0]);
    EXPECT_EQ(permissionsOf(path.c_str()), 0640);
    EXPECT_EQ(
        asMember(kBob, 002,
                 [&] { return open(path.c_str(), O_WRONLY | O_NONBLOCK) < 0 && errno == EACCES; }),
        0);
}

// waiting/ was not sticky: Bob replaced a message waiting there. Now a
// member adds files to it but replaces or removes only their own.
TEST_F(PermissionsTest, AMemberCannotReplaceOrRemoveAnotherMembersFileInWaiting) {
    startAll({}, 0);
    shareSpoolWithTheGroup();
    const std::string alices = folder("waiting/ALICE");
    const std::string bobs = folder("waiting/BOB");
    const auto put = [](const std::string& path) {
        int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0640);
        return fd >= 0 && close(fd) == 0;
    };
    ASSERT_EQ(asMember(kAlice, 022, [&] { return put(alices); }), 0);
    ASSERT_EQ(asMember(kBob, 022, [&] { return put(bobs); }), 0);
    EXPECT_EQ(asMember(kBob, 022,
                       [&] { return rename(bobs.c_str(), alices.c_str()) != 0 && errno == EPERM; }),
              0);
    EXPECT_EQ(asMember(kBob, 022, [&] { return unlink(alices.c_str()) != 0 && errno == EPERM; }),
              0);
    EXPECT_EQ(asMember(kBob, 022, [&] { return unlink(bobs.c_str()) == 0; }), 0);
    struct stat status;
    ASSERT_EQ(lstat(alices.c_str(), &status), 0);
    EXPECT_EQ(status.st_uid, kAlice);
    EXPECT_EQ(stopDaemon(), 0);
}

}  // namespace
