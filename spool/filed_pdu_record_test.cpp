/*
 * Tests FiledPduRecord through its file. Entries added by one object are read back by a second
 * object on the same path. The deques and the file stay bounded across many adds, and malformed
 * lines are skipped on load. A path holding anything but a plain single-named file is neither read
 * nor written, while the entry is still kept in memory.
 */
#include "spool/filed_pdu_record.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "util/testing/temp_dir.h"

namespace {

// Two received PDUs, a message and a status report (the record keeps them as
// text: their content does not matter here).
const char kDeliver[] = "07916303890800F0040B916307214365F700006221516002338006C8329BFD0E01";
const char kReport[] = "07916303890800F006110B916307214365F7622151600233806221516002438000";

// Flattens each slot to store/index/PDU so that one EXPECT_EQ checks both content and order; the
// current store shows as an empty field, as in "/3/".
std::vector<std::string> slotKeys(const FiledPduRecord& record) {
    std::vector<std::string> keys;
    for (const FiledPduRecord::Slot& slot : record.slots()) {
        keys.push_back(slot.store + "/" + std::to_string(slot.index) + "/" + slot.pdu);
    }
    return keys;
}

std::vector<std::string> directKeys(const FiledPduRecord& record) {
    std::vector<std::string> keys;
    for (const FiledPduRecord::Direct& direct : record.directs()) {
        keys.push_back(std::to_string(direct.filedAt) + "/" + direct.pdu);
    }
    return keys;
}

// Counts line feeds, which is the number of complete lines load would take.
size_t lineCount(const std::string& path) {
    const std::string text = readFileText(path);
    return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

TEST(FiledPduRecordTest, WhatWasAddedIsThereForTheNextRun) {
    TempDir dir;
    const std::string path = dir.at(filedPduRecordName("ttyUSB0"));
    EXPECT_EQ(path, dir.at("instance.ttyUSB0.filed"));
    {
        FiledPduRecord record(path);
        EXPECT_TRUE(record.slots().empty());
        EXPECT_TRUE(record.addSlot("", 3, kDeliver));
        EXPECT_TRUE(record.addSlot("ME", 0, kReport));
        EXPECT_TRUE(record.addDirect(kDeliver, 1765800000));
    }
    struct stat status;
    ASSERT_EQ(stat(path.c_str(), &status), 0);
    // Checks the 0600 mode the record is created with.
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    FiledPduRecord again(path);
    EXPECT_EQ(slotKeys(again), (std::vector<std::string>{std::string("/3/") + kDeliver,
                                                         std::string("ME/0/") + kReport}));
    EXPECT_EQ(directKeys(again), (std::vector<std::string>{std::string("1765800000/") + kDeliver}));
}

TEST(FiledPduRecordTest, KeepsTheNewestOfEachKindAndTheFileBounded) {
    TempDir dir;
    const std::string path = dir.at("instance.pts_1.filed");
    // 5 * 64 + 3 = 323 entries of each kind, at two lines per round, carry the file past 4 * kKept
    // several times and so through several rewrites.
    const size_t added = 5 * FiledPduRecord::kKept + 3;
    {
        FiledPduRecord record(path);
        for (size_t i = 0; i < added; ++i) {
            ASSERT_TRUE(record.addSlot("", static_cast<int>(i), kDeliver)) << i;
            ASSERT_TRUE(record.addDirect(kReport, static_cast<long long>(i))) << i;
            // An append that finds 4 * kKept lines counted rewrites the file instead of adding to
            // it, which keeps it near that size.
            ASSERT_LE(lineCount(path), 4 * FiledPduRecord::kKept + 1) << i;
        }
        EXPECT_FALSE(pathExists(path + ".new"));
    }
    FiledPduRecord again(path);
    ASSERT_EQ(again.slots().size(), FiledPduRecord::kKept);
    ASSERT_EQ(again.directs().size(), FiledPduRecord::kKept);
    // Only the newest 64 survive: indexes 323 - 64 = 259 through 322.
    EXPECT_EQ(again.slots().front().index, static_cast<int>(added - FiledPduRecord::kKept));
    EXPECT_EQ(again.slots().back().index, static_cast<int>(added - 1));
    EXPECT_EQ(again.directs().back().filedAt, static_cast<long long>(added - 1));
}

// What a stop in the middle of a write, a hand or another program may have
// left at the record's name.
TEST(FiledPduRecordTest, OnlyWellFormedLinesOfAPlainFileAreTaken) {
    TempDir dir;
    const std::string path = dir.at("instance.x.filed");
    writeFileText(path, std::string("slot - 1 ") + kDeliver +
                            "\n"
                            "slot SM one " + kDeliver + "\n"          // no index
                            "slot SM 2 NOTHEX\n"                      // no PDU
                            "slot SM 2 " + kDeliver + " extra\n"      // more than an entry
                            "direct -5 " + kDeliver + "\n"            // no time
                            "what 1 2 3\n"
                            "direct 1765800000 " + kReport + "\n"
                            "slot SM 4 " + kReport);                  // cut short: no line feed
    // Of the eight lines, only two pass: the first slot, with "-" read back as the current store,
    // and the direct line with a valid time. The last line is dropped for lacking a line feed.
    FiledPduRecord record(path);
    EXPECT_EQ(slotKeys(record), (std::vector<std::string>{std::string("/1/") + kDeliver}));
    EXPECT_EQ(directKeys(record), (std::vector<std::string>{std::string("1765800000/") + kReport}));
}

TEST(FiledPduRecordTest, WhatIsNotAPlainFileOfItsOwnIsNeitherReadNorWritten) {
    const struct {
        const char* name;
        bool (*plant)(const std::string& path, const std::string& other);
    } cases[] = {
        {"FIFO", [](const std::string& path, const std::string&) {
             return mkfifo(path.c_str(), 0600) == 0;
         }},
        {"link", [](const std::string& path, const std::string& other) {
             return symlink(other.c_str(), path.c_str()) == 0;
         }},
        {"second name of another file", [](const std::string& path, const std::string& other) {
             return link(other.c_str(), path.c_str()) == 0;
         }},
        {"folder", [](const std::string& path, const std::string&) {
             return mkdir(path.c_str(), 0700) == 0;
         }},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const std::string path = dir.at("instance.x.filed");
        const std::string other = dir.at("other");
        const std::string otherText = std::string("slot - 1 ") + kDeliver + "\n";
        writeFileText(other, otherText);
        ASSERT_TRUE(c.plant(path, other)) << c.name;
        FiledPduRecord record(path);  // must not wait on a FIFO
        EXPECT_TRUE(record.slots().empty()) << c.name;
        // Each case fails in append in its own way. O_EXCL stops at the existing name; then the
        // FIFO has no reader for a non-blocking write open, the link is refused by O_NOFOLLOW, the
        // second name fails the link-count check, and the folder cannot be opened for writing.
        EXPECT_FALSE(record.addSlot("", 2, kReport)) << c.name;
        EXPECT_EQ(record.slots().size(), 1u) << c.name << ": remembered in memory";
        // The file that the link and the second name point at is left untouched.
        EXPECT_EQ(readFileText(other), otherText) << c.name;
    }
}

}  // namespace
