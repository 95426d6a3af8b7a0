#include "spool/spool_tree.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "util/testing/scoped_umask.h"
#include "util/testing/temp_dir.h"

namespace {

TEST(MakeDirectoryTest, CreatesOnlyWhatIsMissingAndReportsFailures) {
    TempDir dir;
    std::string folder = dir.at("new");
    testing::internal::CaptureStdout();
    makeDirectory(folder.c_str());
    makeDirectory(folder.c_str());  // exists now: nothing printed
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Creating directory:" + folder + "\n");
    EXPECT_TRUE(pathExists(folder));

    std::string nested = dir.at("missing/parent");
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    makeDirectory(nested.c_str());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Couldn't create dir");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Creating directory:" + nested + "\n");
    EXPECT_FALSE(pathExists(nested));
}

}  // namespace

namespace {

// The folders get their modes whatever the umask: neither an open umask
// (0000) nor the usual ones (0022, 0002) widen them, nor does a tight one
// (0077) take the group's rights away.
TEST(CreateSpoolTreeTest, GivesEachFolderItsModeWhateverTheUmask) {
    for (mode_t mask : {0000, 0002, 0022, 0077}) {
        TempDir dir;
        const std::string spool = dir.at("spool");
        testing::internal::CaptureStdout();
        {
            ScopedUmask scoped(mask);
            createSpoolTree(spool.c_str());
        }
        testing::internal::GetCapturedStdout();
        SCOPED_TRACE("umask " + std::to_string(mask));
        EXPECT_EQ(permissionsOf(spool.c_str()), 02750);
        EXPECT_EQ(permissionsOf((spool + "/folders").c_str()), 02750);
        for (const char* shared : {"outbox", "waiting"}) {
            EXPECT_EQ(permissionsOf((spool + "/folders/" + shared).c_str()), 03770) << shared;
        }
        for (const char* handOver : {"inbox", "sent", "deleted", "received"}) {
            EXPECT_EQ(permissionsOf((spool + "/folders/" + handOver).c_str()), 02770) << handOver;
        }
    }
}

// A folder that exists already keeps the mode its owner gave it.
TEST(CreateSpoolTreeTest, LeavesAnExistingFolderAsItIs) {
    TempDir dir;
    const std::string folder = dir.at("mine");
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    ASSERT_EQ(chmod(folder.c_str(), 0711), 0);
    makeDirectory(folder.c_str(), kSharedFolderMode);
    EXPECT_EQ(permissionsOf(folder.c_str()), 0711);
}

}  // namespace
