/*
 * Checks, one case per kind of entry, what isOwnInHandFile and removeInHandSquatter make of each
 * thing that can stand at ".in-hand.N". Each case runs in its own TempDir, so no case sees
 * another's files. It also checks how folders planted again and again are numbered, up to the last
 * free variant.
 */
#include "spool/in_hand_squatter.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <string>

#include "util/testing/temp_dir.h"

namespace {

// What can stand at an in-hand name in a temporary outbox, and what the
// daemon makes of it.
TEST(InHandSquatterTest, OnlyTheDaemonsOwnSingleFileIsKeptAndTrusted) {
    // One row per entry kind. make builds the entry at path, using elsewhere for the daemon's own
    // file that a link can point to. trusted is what isOwnInHandFile must say, removal is what
    // removeInHandSquatter must return, and standsAfter says whether anything is left at the name.
    struct Case {
        const char* what;
        std::function<void(const std::string& path, const std::string& elsewhere)> make;
        bool trusted;
        SquatterRemoval removal;
        bool standsAfter;
    };
    // Makes a regular file owned by the test's user with a single name, which stands for the
    // daemon's own in-hand file.
    const auto file = [](const std::string& path, const std::string&) {
        writeFileText(path, "\n+4912\nhi\n");
    };
    const Case cases[] = {
        {"nothing", [](const std::string&, const std::string&) {}, false, SquatterRemoval::kNone,
         false},
        {"the daemon's own file", file, true, SquatterRemoval::kOwnFile, true},
        {"an empty file of another user",
         [](const std::string& path, const std::string&) {
             writeFileText(path, "");
             // Gives the file to uid 65534 so that the ownership check, not the link count, is
             // what rejects it.
             ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
         },
         false, SquatterRemoval::kRemoved, false},
        {"a hard link of one of the daemon's files",
         [](const std::string& path, const std::string& elsewhere) {
             writeFileText(elsewhere, "x");
             // A hard link gives the file a second name, so its link count of 2 makes it untrusted
             // even though its owner matches.
             ASSERT_EQ(link(elsewhere.c_str(), path.c_str()), 0);
         },
         false, SquatterRemoval::kRemoved, false},
        {"a link to one of the daemon's files",
         [](const std::string& path, const std::string& elsewhere) {
             writeFileText(elsewhere, "x");
             // The link's target is the daemon's own file, but lstat sees the link itself, so the
             // link is removed and the target is kept.
             ASSERT_EQ(symlink(elsewhere.c_str(), path.c_str()), 0);
         },
         false, SquatterRemoval::kRemoved, false},
        {"a FIFO",
         [](const std::string& path, const std::string&) {
             ASSERT_EQ(mkfifo(path.c_str(), 0666), 0);
         },
         false, SquatterRemoval::kRemoved, false},
        {"an empty folder",
         [](const std::string& path, const std::string&) {
             ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
         },
         false, SquatterRemoval::kRemoved, false},
        {"a folder with an entry",
         [](const std::string& path, const std::string&) {
             ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
             writeFileText(path + "/inside", "x");
         },
         false, SquatterRemoval::kMovedAside, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Without root, chown to another user fails, so that case is skipped rather than failing.
        if (geteuid() != 0 && std::string(c.what) == "an empty file of another user") {
            continue;  // chown needs root
        }
        TempDir dir;
        const std::string path = dir.at(".in-hand.N");
        const std::string elsewhere = dir.at("OTHER");
        c.make(path, elsewhere);
        EXPECT_EQ(isOwnInHandFile(path), c.trusted);
        std::string movedTo;
        EXPECT_EQ(removeInHandSquatter(path, &movedTo), c.removal);
        // A moved folder must keep its entry unread and unchanged under ".planted.N".
        if (c.removal == SquatterRemoval::kMovedAside) {
            EXPECT_EQ(movedTo, dir.at(".planted.N"));
            EXPECT_EQ(readFileText(dir.at(".planted.N/inside")), "x") << "its contents untouched";
        }
        struct stat status;
        // Uses lstat so that a dangling name, such as a link whose target was removed, still
        // counts as something standing at the path.
        EXPECT_EQ(lstat(path.c_str(), &status) == 0, c.standsAfter);
        // For the two link cases, removal takes only the planted name away. The daemon's file
        // named by elsewhere keeps its text "x".
        if (pathExists(elsewhere)) {
            EXPECT_EQ(readFileText(elsewhere), "x") << "left as it was";
        }
    }
}

// Folders planted again and again are each moved aside under a free name;
// past the last variant the name stays blocked.
TEST(InHandSquatterTest, FoldersPlantedAgainGoToFreeVariants) {
    TempDir dir;
    const std::string path = dir.at(".in-hand.N");
    // Each pass plants a new folder at the same name. The first goes to ".planted.N", and the next
    // two take ".planted.N.2" and ".planted.N.3", since the earlier names are taken.
    for (const std::string expected : {".planted.N", ".planted.N.2", ".planted.N.3"}) {
        ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
        writeFileText(path + "/inside", expected);
        std::string movedTo;
        EXPECT_EQ(removeInHandSquatter(path, &movedTo), SquatterRemoval::kMovedAside);
        EXPECT_EQ(movedTo, dir.at(expected));
        EXPECT_EQ(readFileText(dir.at(expected + "/inside")), expected);
    }
    // Variants 4 to 100 are filled as well, so all 100 names are now taken.
    for (int variant = 4; variant <= 100; ++variant) {
        ASSERT_EQ(mkdir(dir.at(".planted.N." + std::to_string(variant)).c_str(), 0755), 0);
    }
    ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
    writeFileText(path + "/inside", "");
    // With every variant taken, the loop in moveAside ends and returns kFailed. The planted folder
    // keeps its entry and still blocks the name.
    EXPECT_EQ(removeInHandSquatter(path), SquatterRemoval::kFailed);
    EXPECT_TRUE(pathExists(path + "/inside"));
}

}  // namespace
