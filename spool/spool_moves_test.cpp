/*
 * Tests the no-replace moves in a temporary folder: a refused rename leaves both files as they
 * were, and filing skips every variant name that a file, a lock file or a dangling link holds.
 */
#include "spool/spool_moves.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "util/testing/temp_dir.h"

namespace {

TEST(SpoolMovesTest, RenameNeverReplacesAFile) {
    TempDir dir;
    writeFileText(dir.at("from"), "new\n");
    writeFileText(dir.at("to"), "earlier\n");
    EXPECT_FALSE(renameNoReplace(dir.at("from"), dir.at("to")));
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(readFileText(dir.at("to")), "earlier\n");
    EXPECT_EQ(readFileText(dir.at("from")), "new\n");

    EXPECT_TRUE(renameNoReplace(dir.at("from"), dir.at("free")));
    EXPECT_EQ(listDirectory(dir.path()), (std::vector<std::string>{"free", "to"}));
}

TEST(SpoolMovesTest, TakenNamesGetTheFirstFreeVariant) {
    TempDir dir;
    writeFileText(dir.at("alert"), "first\n");
    writeFileText(dir.at("alert-2.lock"), "");  // a writer's lock counts as taken
    // A dangling link counts as taken: the existence test uses lstat, so the link itself is seen
    // although its target is missing.
    ASSERT_EQ(symlink("/nonexistent", dir.at("alert-3").c_str()), 0);
    EXPECT_EQ(freeVariantPath(dir.path(), "other"), dir.at("other"));
    // "alert" is taken by a file, "alert-2" by its lock and "alert-3" by the link, so the first
    // free variant is "alert-4".
    EXPECT_EQ(freeVariantPath(dir.path(), "alert"), dir.at("alert-4"));

    writeFileText(dir.at("incoming"), "second\n");
    EXPECT_EQ(renameIntoFreeName(dir.at("incoming"), dir.path(), "alert"), dir.at("alert-4"));
    EXPECT_EQ(readFileText(dir.at("alert")), "first\n");
    EXPECT_EQ(readFileText(dir.at("alert-4")), "second\n");
    EXPECT_EQ(readFileText(dir.at("alert-2.lock")), "");
}

}  // namespace
