/*
 * Tests the per-device instance lock kept in the spool folder. instanceNameFor turns a device path
 * into a file-name part. InstanceLock::acquire takes instance.NAME.pid with a flock and records
 * the process id and any settings path in it. recordedSettingsFiles collects the settings paths
 * that such lock files name. Each test gets a fresh TempDir, so lock files from one test never
 * reach another.
 */
#include "spool/instance_lock.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "util/testing/temp_dir.h"

namespace {

// Only letters, digits, dots, dashes and underscores are kept; every other byte, slashes and the
// line feed included, becomes an underscore. A name of only dots gets a leading underscore so it
// cannot name a folder, and the empty name becomes a lone underscore.
TEST(InstanceNameTest, KeepsLettersDigitsDotsDashesAndUnderlinesOnly) {
    const struct {
        const char* device;
        const char* name;
    } cases[] = {
        {"ttyUSB0", "ttyUSB0"},
        {"pts_3", "pts_3"},
        {"serial/by-id/usb-Quectel_EC25-if02", "serial_by-id_usb-Quectel_EC25-if02"},
        {"tty with space\n", "tty_with_space_"},
        {"..", "_.."},  // never a name that means a folder
        {"", "_"},
    };
    for (const auto& c : cases) EXPECT_EQ(instanceNameFor(c.device), c.name) << c.device;
}

class InstanceLockTest : public ::testing::Test {
  protected:
    // The path acquire is expected to use for device ttyUSB0: instance.<name>.pid inside the spool
    // folder.
    std::string lockPath() const { return dir.at("instance.ttyUSB0.pid"); }
    TempDir dir;
};

// Order matters here: first must still hold its lock when second tries, and second can succeed
// only after first.release(). The recorded text is the pid, a line feed, the settings path and a
// line feed.
TEST_F(InstanceLockTest, TheFirstTakesItWithItsProcessIdAndASecondIsToldWho) {
    InstanceLock first;
    ASSERT_EQ(first.acquire(dir.path(), "ttyUSB0", "/etc/smsconf.ini"),
              InstanceLock::Result::kLocked);
    EXPECT_EQ(first.path(), lockPath());
    const std::string recorded = std::to_string(getpid()) + "\n/etc/smsconf.ini\n";
    EXPECT_EQ(readFileText(lockPath()), recorded);

    // flock(2) locks belong to an open file, so a second open in this very
    // process is refused as another process's would be.
    InstanceLock second;
    EXPECT_EQ(second.acquire(dir.path(), "ttyUSB0"), InstanceLock::Result::kHeld);
    // holder() reports the pid of the process holding the lock, here this test's own.
    EXPECT_EQ(second.holder(), getpid());
    EXPECT_EQ(readFileText(lockPath()), recorded) << "left as it was";

    // Each device name gives its own lock file, so locks for two modems coexist in one spool.
    InstanceLock otherDevice;
    EXPECT_EQ(otherDevice.acquire(dir.path(), "ttyUSB1"), InstanceLock::Result::kLocked)
        << "another modem's daemon shares the spool";

    first.release();
    EXPECT_EQ(second.acquire(dir.path(), "ttyUSB0"), InstanceLock::Result::kLocked);
}

// Only the flock decides who owns the lock. Whatever text an ended daemon left (a stray pid,
// nothing, or more text than a pid) keeps no one out and is replaced.
TEST_F(InstanceLockTest, AFileLeftByAnEndedDaemonKeepsNoOneOut) {
    const struct {
        const char* what;
        const char* text;
    } cases[] = {
        {"a number, no lock", "999999\n"},
        {"empty", ""},
        {"longer text", "0123456789012345678901234567890123456789\n"},
    };
    for (const auto& c : cases) {
        writeFileText(lockPath(), c.text);
        InstanceLock lock;
        EXPECT_EQ(lock.acquire(dir.path(), "ttyUSB0"), InstanceLock::Result::kLocked) << c.what;
        // The whole file is rewritten: the 41-byte leftover leaves no tail behind. With no
        // settings path given, the second line is empty.
        EXPECT_EQ(readFileText(lockPath()), std::to_string(getpid()) + "\n\n") << c.what;
    }
}

// The lock file is opened without following links and must be a regular file; each refusal reports
// its errno through error().
TEST_F(InstanceLockTest, ALinkOrFolderAtItsNameIsRefusedAndNeverFollowed) {
    ASSERT_EQ(symlink(dir.at("elsewhere").c_str(), lockPath().c_str()), 0);
    InstanceLock lock;
    EXPECT_EQ(lock.acquire(dir.path(), "ttyUSB0"), InstanceLock::Result::kFailed);
    EXPECT_EQ(lock.error(), ELOOP);
    // The link's target was never created, so the open did not go through the link.
    EXPECT_FALSE(pathExists(dir.at("elsewhere")));

    ASSERT_EQ(unlink(lockPath().c_str()), 0);
    ASSERT_EQ(mkdir(lockPath().c_str(), 0700), 0);
    EXPECT_EQ(lock.acquire(dir.path(), "ttyUSB0"), InstanceLock::Result::kFailed);
    EXPECT_EQ(lock.error(), EISDIR);

    // A spool folder that does not exist fails with ENOENT; it is not created.
    EXPECT_EQ(lock.acquire(dir.at("missing"), "ttyUSB0"), InstanceLock::Result::kFailed);
    EXPECT_EQ(lock.error(), ENOENT);
}

// A client given only the spool finds the settings its daemons run on.
TEST_F(InstanceLockTest, TheRecordedSettingsFilesAreFoundOnceEachInNameOrder) {
    // A file counts only if it is an instance.*.pid entry, is not reached through a link, and has
    // a second line holding an absolute path ended by a line feed. The paths that count are listed
    // once each, in name order.
    writeFileText(dir.at("instance.ttyUSB1.pid"), "12\n/etc/talvo-smsd/b.ini\n");
    writeFileText(dir.at("instance.ttyUSB0.pid"), "11\n/etc/talvo-smsd/a.ini\n");
    writeFileText(dir.at("instance.ttyUSB2.pid"), "13\n/etc/talvo-smsd/a.ini\n");  // again
    writeFileText(dir.at("instance.pts_1.pid"), "14\nrelative.ini\n");      // not absolute
    writeFileText(dir.at("instance.pts_2.pid"), "15\n");                     // none recorded
    writeFileText(dir.at("instance.pts_3.pid"), "16\n/no/line/end");         // cut short
    writeFileText(dir.at("other.pid"), "17\n/etc/other.ini\n");            // not an instance
    writeFileText(dir.at("elsewhere"), "18\n/etc/linked.ini\n");
    ASSERT_EQ(symlink(dir.at("elsewhere").c_str(), dir.at("instance.link.pid").c_str()), 0);
    EXPECT_EQ(recordedSettingsFiles(dir.path()),
              (std::vector<std::string>{"/etc/talvo-smsd/a.ini", "/etc/talvo-smsd/b.ini"}));
    // A missing spool gives an empty list, not an error.
    EXPECT_TRUE(recordedSettingsFiles(dir.at("missing")).empty());
}

}  // namespace
