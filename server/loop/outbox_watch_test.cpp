// The outbox watch on a real folder: which events end the loop's pause.
#include "server/loop/outbox_watch.h"

#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "util/testing/temp_dir.h"

namespace {

TEST(OutboxWatchTest, EventsThatMayCompleteAMessage) {
    const struct {
        const char* name;
        unsigned mask;
        bool completes;
    } cases[] = {
        {"KWQZHMTBAE", IN_CLOSE_WRITE, true},      // written and closed
        {"KWQZHMTBAE", IN_MOVED_TO, true},         // written elsewhere, moved in
        {"KWQZHMTBAE.lock", IN_DELETE, true},      // its writer let go
        {"KWQZHMTBAE.lock", IN_CLOSE_WRITE, false},  // a writer starting
        {"KWQZHMTBAE.lock.x", IN_MOVED_TO, false},
        {"KWQZHMTBAE", IN_DELETE, false},          // a message taken away
        {".in-hand.KWQZHMTBAE", IN_MOVED_TO, false},  // the daemon's own step
        {".new.KWQZHMTBAE", IN_CLOSE_WRITE, false},
        {".hidden", IN_CLOSE_WRITE, true},         // any other name may be a message
        {"", IN_CLOSE_WRITE, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(OutboxWatch::completesMessage(c.name, c.mask), c.completes) << c.name;
    }
}

TEST(OutboxWatchTest, WriterUnderTheLockFileRuleEndsTheWaitOnceItIsDone) {
    TempDir dir;
    OutboxWatch watch(dir.path().c_str());
    ASSERT_TRUE(watch.active());
    EXPECT_GE(watch.fd(), 0);
    EXPECT_FALSE(watch.takeEvents());

    writeFileText(dir.at("MSG.lock"), "");
    EXPECT_FALSE(watch.takeEvents());
    writeFileText(dir.at("MSG"), "\n+36301234567\ntext\n");
    EXPECT_TRUE(watch.takeEvents());  // closed; the lock still holds it back
    ASSERT_EQ(unlink(dir.at("MSG.lock").c_str()), 0);
    EXPECT_TRUE(watch.takeEvents());
    EXPECT_FALSE(watch.takeEvents());  // taken

    ASSERT_EQ(std::rename(dir.at("MSG").c_str(), dir.at(".in-hand.MSG").c_str()), 0);
    ASSERT_EQ(unlink(dir.at(".in-hand.MSG").c_str()), 0);
    EXPECT_FALSE(watch.takeEvents());
}

TEST(OutboxWatchTest, FolderThatCannotBeWatchedOrGoesAwayLeavesItInactive) {
    TempDir dir;
    OutboxWatch missing(dir.at("none").c_str());
    EXPECT_FALSE(missing.active());
    EXPECT_EQ(missing.fd(), -1);
    EXPECT_FALSE(missing.takeEvents());

    writeFileText(dir.at("file"), "");
    OutboxWatch notAFolder(dir.at("file").c_str());
    EXPECT_FALSE(notAFolder.active());

    std::string outbox = dir.at("outbox");
    ASSERT_EQ(mkdir(outbox.c_str(), 0755), 0);
    OutboxWatch gone(outbox.c_str());
    ASSERT_TRUE(gone.active());
    ASSERT_EQ(rmdir(outbox.c_str()), 0);
    EXPECT_TRUE(gone.takeEvents());  // one more look at the outbox
    EXPECT_FALSE(gone.active());
}

}  // namespace
