#include "spool/spool_tree.h"

#include <gtest/gtest.h>

#include <string>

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
