/*
 * Tests the daemon's helpers: names of ten capitals that repeat under one seed, and an existence
 * test that sees dangling links and folders.
 */
#include "spool/spool_paths.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "util/testing/temp_dir.h"

namespace {

TEST(RandomSpoolNameTest, TenCapitalLettersFromTheSeededGenerator) {
    char first[kSpoolNameSize], again[kSpoolNameSize];
    std::srand(42);
    randomSpoolName(first);
    ASSERT_EQ(std::strlen(first), 10u);
    for (char c : std::string(first)) EXPECT_TRUE(c >= 'A' && c <= 'Z') << first;
    std::srand(42);
    randomSpoolName(again);
    EXPECT_STREQ(first, again);
}

TEST(SpoolEntryExistsTest, SeesLinksWithoutFollowingThem) {
    TempDir dir;
    ASSERT_EQ(symlink("/nonexistent/target", dir.at("dangling").c_str()), 0);
    EXPECT_TRUE(spoolEntryExists(dir.at("dangling").c_str()));
    // A folder counts as an entry too.
    EXPECT_TRUE(spoolEntryExists(dir.path().c_str()));
    EXPECT_FALSE(spoolEntryExists(dir.at("absent").c_str()));
}

}  // namespace
