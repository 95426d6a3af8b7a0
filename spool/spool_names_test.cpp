/*
 * Tests the two name sources and drawFreeName. The kernel source must give ten capitals and reach
 * all 26 letters, and the libc source must repeat under the same seed. drawFreeName is fed a
 * scripted source to show which entries make a name taken and when it gives up.
 */
#include "spool/spool_names.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "util/testing/temp_dir.h"

namespace {

bool isSpoolName(const char* name) {
    if (std::strlen(name) != static_cast<size_t>(kSpoolNameLength)) return false;
    for (const char* c = name; *c != '\0'; ++c)
        if (*c < 'A' || *c > 'Z') return false;
    return true;
}

TEST(NameSourcesTest, KernelSourceGivesTenCapitalLettersAndCoversTheAlphabet) {
    std::set<char> seen;
    std::set<std::string> names;
    for (int i = 0; i < 200; ++i) {
        char name[kSpoolNameSize];
        // Prefilled with '?', so a letter or the zero byte the source fails to write shows up in
        // isSpoolName.
        std::memset(name, '?', sizeof name);
        ASSERT_TRUE(drawKernelRandomName(name));
        ASSERT_TRUE(isSpoolName(name)) << name;
        // Only the ten letters go into the set, not the zero byte.
        seen.insert(name, name + kSpoolNameLength);
        names.insert(name);
    }
    // 2000 letters miss one of the 26 with a chance far below 1e-30.
    EXPECT_EQ(seen.size(), 26u);
    // With 26^10 names a repeat among 200 draws is vanishingly unlikely, so a repeat points to a
    // source that does not vary.
    EXPECT_EQ(names.size(), 200u);
}

TEST(NameSourcesTest, LibcSourceFollowsTheSeededGenerator) {
    char first[kSpoolNameSize], again[kSpoolNameSize];
    std::srand(42);
    ASSERT_TRUE(drawLibcRandomName(first));
    EXPECT_TRUE(isSpoolName(first)) << first;
    std::srand(42);
    drawLibcRandomName(again);
    EXPECT_STREQ(first, again);
}

class DrawFreeNameTest : public ::testing::Test {
  protected:
    void SetUp() override {
        folderFd = open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
        ASSERT_GE(folderFd, 0);
    }
    void TearDown() override { close(folderFd); }

    // Hands out `names` in turn, then fails.
    NameSource inTurn(std::vector<std::string> names) {
        // The lambda captures `this`, so the fixture's handedOut counts the names handed out; a
        // failing call does not add to it.
        return [this, names](char* name) {
            if (handedOut >= names.size()) return false;
            // snprintf cuts a longer scripted name at kSpoolNameSize - 1 characters and always
            // ends it with a zero byte.
            std::snprintf(name, kSpoolNameSize, "%s", names[handedOut++].c_str());
            return true;
        };
    }

    TempDir dir;
    int folderFd = -1;
    size_t handedOut = 0;
};

TEST_F(DrawFreeNameTest, SkipsNamesWhoseFileOrLockOrLinkStands) {
    writeFileText(dir.at("FILEAAAAAA"), "earlier\n");
    writeFileText(dir.at("LOCKAAAAAA.lock"), "");
    ASSERT_EQ(symlink("/nonexistent", dir.at("LINKAAAAAA").c_str()), 0);
    // A dangling link where the lock file would be still makes the name taken.
    ASSERT_EQ(symlink("/nonexistent", dir.at("LLNKAAAAAA.lock").c_str()), 0);
    char name[kSpoolNameSize];
    EXPECT_EQ(
        drawFreeName(folderFd,
                     inTurn({"FILEAAAAAA", "LOCKAAAAAA", "LINKAAAAAA", "LLNKAAAAAA", "FREEAAAAAA"}),
                     name),
        NameDraw::kDrawn);
    EXPECT_STREQ(name, "FREEAAAAAA");
    // Five calls: one for each of the four taken names and one for the free one.
    EXPECT_EQ(handedOut, 5u);
}

TEST_F(DrawFreeNameTest, GivesUpAfterTheDrawLimitOrWhenTheSourceFails) {
    writeFileText(dir.at("TAKENAAAAA"), "");
    char name[kSpoolNameSize];
    EXPECT_EQ(drawFreeName(folderFd, inTurn(std::vector<std::string>(200, "TAKENAAAAA")), name),
              NameDraw::kAllTaken);
    // The draw limit stops it after kMaxNameDraws calls, though 200 names were scripted.
    EXPECT_EQ(handedOut, static_cast<size_t>(kMaxNameDraws));
    EXPECT_STREQ(name, "");

    handedOut = 0;
    // The one scripted name is taken and the second call fails, so the result is kSourceFailed,
    // not kAllTaken.
    EXPECT_EQ(drawFreeName(folderFd, inTurn({"TAKENAAAAA"}), name), NameDraw::kSourceFailed);
}

}  // namespace
