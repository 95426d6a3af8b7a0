// What the loop remembers about outbox entries: notices logged once per
// state of an entry, within a bound that forgets entries gone first; and
// entries held while a folder cannot take them.
#include "server/loop/outbox_notes.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "util/testing/temp_dir.h"

namespace {

TEST(OutboxNotesTest, ANoticeComesOncePerReasonAndStateOfItsEntry) {
    OutboxNotes notes;
    const struct {
        const char* reason;
        const char* entry;
        const char* version;
        bool first;
    } steps[] = {
        {"too large", "/o/A", "10@1", true},
        {"too large", "/o/A", "10@1", false},
        {"locked", "/o/A", "10@1", true},  // another reason
        {"too large", "/o/A", "11@2", true},  // changed
        {"too large", "/o/A", "11@2", false},
        {"too large", "/o/B", "10@1", true},  // another entry
    };
    for (const auto& s : steps) {
        EXPECT_EQ(notes.firstNotice(s.reason, s.entry, s.version), s.first)
            << s.reason << " " << s.entry << " " << s.version;
    }
}

// 20,000 names that came and went leave a bounded memory; a name still
// there is remembered and not logged again.
TEST(OutboxNotesTest, NamesGoneAreForgottenAndTheMemoryIsBounded) {
    TempDir dir;
    const std::string staying = dir.at("STAYING");
    writeFileText(staying, "x");
    OutboxNotes notes;
    ASSERT_TRUE(notes.firstNotice("left alone", staying, "1@1"));
    for (int i = 0; i < 20000; ++i) {
        ASSERT_TRUE(notes.firstNotice("left alone", dir.at("GONE" + std::to_string(i)), "1@1"));
        EXPECT_LE(notes.noticedEntries(), OutboxNotes::kMaxNoticedEntries);
    }
    EXPECT_FALSE(notes.firstNotice("left alone", staying, "1@1"));
}

TEST(OutboxNotesTest, AnUnmovableEntryIsHeldUntilItChangesOrItsFolderTakesFiles) {
    TempDir dir;
    const std::string sent = dir.at("sent");
    writeFileText(sent, "");  // not a folder: cannot take files
    OutboxNotes notes;
    EXPECT_FALSE(notes.isUnmovable("N", "1@1"));
    notes.holdUnmovable("N", "1@1", {sent});
    EXPECT_TRUE(notes.isUnmovable("N", "1@1"));
    EXPECT_TRUE(notes.isUnmovable("N", "1@1"));
    EXPECT_FALSE(notes.isUnmovable("N", "2@3"));  // changed: the hold goes
    EXPECT_FALSE(notes.isUnmovable("N", "1@1"));

    notes.holdUnmovable("N", "1@1", {sent});
    ASSERT_EQ(unlink(sent.c_str()), 0);
    ASSERT_EQ(mkdir(sent.c_str(), 0755), 0);
    EXPECT_FALSE(notes.isUnmovable("N", "1@1"));  // the folder takes files again

    notes.holdUnmovable("GONE", "1@1", {dir.at("missing")});
    notes.forgetUnmovable("GONE");
    EXPECT_FALSE(notes.isUnmovable("GONE", "1@1"));
}

}  // namespace
