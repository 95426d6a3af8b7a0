// The outbox queue on a real folder: its order, what the watch tells it,
// and the full listings that stand in for a watch that lost events or is
// absent; then the send phase fed the way the polling loop feeds it.
#include "server/loop/outbox_queue.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "server/loop/outbox_watch.h"
#include "server/loop/outgoing.h"
#include "server/loop/testing/phase_fixture.h"
#include "util/testing/temp_dir.h"

namespace {

// Writes `path` with modification time `seconds`.`nanoseconds`.
void writeAt(const std::string& path, time_t seconds, long nanoseconds = 0,
             const std::string& text = "x") {
    writeFileText(path, text);
    struct timespec stamps[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), stamps, 0), 0) << path;
}

std::vector<std::string> namesInOrder(const OutboxQueue& queue) {
    std::vector<std::string> names;
    std::optional<OutboxQueue::Key> at;
    while ((at = queue.next(at))) names.push_back(at->name);
    return names;
}

TEST(OutboxQueueTest, ListsRegularFilesOldestFirstThenByName) {
    TempDir dir;
    const struct {
        const char* name;
        time_t seconds;
        long nanoseconds;
    } files[] = {
        {"D", 2000, 0},   {"B", 1000, 500}, {"C", 1000, 500},
        {"A", 1000, 900}, {"E", 999, 999999999},
    };
    for (const auto& f : files) writeAt(dir.at(f.name), f.seconds, f.nanoseconds);
    ASSERT_EQ(mkdir(dir.at("folder").c_str(), 0755), 0);
    ASSERT_EQ(mkfifo(dir.at("fifo").c_str(), 0600), 0);
    ASSERT_EQ(symlink(dir.at("D").c_str(), dir.at("link").c_str()), 0);

    OutboxQueue queue;
    std::vector<std::string> others;
    EXPECT_TRUE(queue.refresh(dir.path(), 100, &others));
    EXPECT_EQ(namesInOrder(queue), (std::vector<std::string>{"E", "B", "C", "A", "D"}));
    EXPECT_EQ(others, (std::vector<std::string>{"fifo", "folder", "link"}));
}

// With a watch, a refresh looks only at the names the watch told of: a file
// added, rewritten (a new time moves it), deleted, or replaced by something
// that is not a regular file.
TEST(OutboxQueueTest, ChangedNamesAreAddedMovedAndDroppedWithoutAListing) {
    TempDir dir;
    writeAt(dir.at("OLD"), 1000);
    writeAt(dir.at("MID"), 2000);
    writeAt(dir.at("NEW"), 3000);
    writeAt(dir.at("GOES"), 2500);
    OutboxQueue queue;
    queue.setWatched(true);
    ASSERT_TRUE(queue.refresh(dir.path(), 100, nullptr));

    writeAt(dir.at("ADDED"), 1500);
    writeAt(dir.at("OLD"), 4000);  // rewritten
    ASSERT_EQ(unlink(dir.at("GOES").c_str()), 0);
    ASSERT_EQ(unlink(dir.at("MID").c_str()), 0);
    ASSERT_EQ(mkfifo(dir.at("MID").c_str(), 0600), 0);
    writeAt(dir.at("UNTOLD"), 500);  // no event: not seen before a listing
    for (const char* name : {"ADDED", "OLD", "GOES", "MID", "NEVERTHERE"}) queue.changed(name);

    std::vector<std::string> others;
    EXPECT_FALSE(queue.refresh(dir.path(), 101, &others));
    EXPECT_EQ(namesInOrder(queue), (std::vector<std::string>{"ADDED", "NEW", "OLD"}));
    EXPECT_EQ(others, std::vector<std::string>{"MID"});
    EXPECT_EQ(queue.size(), 3u);

    // The safety interval lists the folder again.
    EXPECT_TRUE(queue.refresh(dir.path(), 100 + OutboxQueue::kSafetyRescanSeconds, nullptr));
    EXPECT_EQ(namesInOrder(queue), (std::vector<std::string>{"UNTOLD", "ADDED", "NEW", "OLD"}));
}

// Files that came while the watch lost events (its queue overflowed, more
// names than the queue keeps, the watch gone or never there) are found by
// the full listing that follows.
TEST(OutboxQueueTest, LostEventsOrNoWatchMeanAFullListing) {
    const struct {
        const char* name;
        void (*lose)(OutboxQueue& queue);
    } cases[] = {
        {"overflow", [](OutboxQueue& q) { q.lost(); }},
        {"too many names",
         [](OutboxQueue& q) {
             for (size_t i = 0; i <= OutboxQueue::kMaxPendingNames; ++i) {
                 q.changed("GONE" + std::to_string(i));
             }
         }},
        {"watch gone", [](OutboxQueue& q) { q.setWatched(false); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        writeAt(dir.at("FIRST"), 2000);
        OutboxQueue queue;
        queue.setWatched(true);
        ASSERT_TRUE(queue.refresh(dir.path(), 100, nullptr));
        writeAt(dir.at("UNTOLD"), 1000);
        EXPECT_FALSE(queue.refresh(dir.path(), 101, nullptr));
        EXPECT_EQ(namesInOrder(queue), std::vector<std::string>{"FIRST"});

        c.lose(queue);
        EXPECT_TRUE(queue.refresh(dir.path(), 102, nullptr));
        EXPECT_EQ(namesInOrder(queue), (std::vector<std::string>{"UNTOLD", "FIRST"}));
    }
    // Never watched: every refresh lists.
    TempDir dir;
    OutboxQueue queue;
    EXPECT_TRUE(queue.refresh(dir.path(), 100, nullptr));
    writeAt(dir.at("LATER"), 1000);
    EXPECT_TRUE(queue.refresh(dir.path(), 101, nullptr));
    EXPECT_EQ(namesInOrder(queue), std::vector<std::string>{"LATER"});
}

// The watch names each entry whose event it read: a lock file's as the
// entry it locks, never the daemon's own hidden names.
TEST(OutboxQueueTest, WatchTellsTheQueueWhichEntriesChanged) {
    TempDir dir;
    OutboxWatch watch(dir.path().c_str());
    ASSERT_TRUE(watch.active());
    OutboxQueue queue;
    queue.setWatched(true);
    ASSERT_TRUE(queue.refresh(dir.path(), 100, nullptr));

    writeAt(dir.at("MSG"), 1000);
    writeFileText(dir.at("LOCKED.lock"), "");
    writeAt(dir.at("LOCKED"), 2000);  // created before its lock went, told by the lock
    writeAt(dir.at(".in-hand.HIDDEN"), 500);
    watch.takeEvents(&queue);
    ASSERT_EQ(unlink(dir.at("LOCKED.lock").c_str()), 0);
    watch.takeEvents(&queue);
    EXPECT_FALSE(queue.refresh(dir.path(), 101, nullptr));
    EXPECT_EQ(namesInOrder(queue), (std::vector<std::string>{"MSG", "LOCKED"}));

    ASSERT_EQ(unlink(dir.at("MSG").c_str()), 0);
    watch.takeEvents(&queue);
    EXPECT_FALSE(queue.refresh(dir.path(), 102, nullptr));
    EXPECT_EQ(namesInOrder(queue), std::vector<std::string>{"LOCKED"});
}

// The daemon's own move of an entry back into the outbox ends no pause;
// anyone else's move in does, the same name included.
TEST(OutboxQueueTest, TheDaemonsOwnMoveBackWakesNobody) {
    TempDir dir;
    OutboxWatch watch(dir.path().c_str());
    ASSERT_TRUE(watch.active());
    OutboxQueue queue;
    queue.setWatched(true);
    ASSERT_TRUE(queue.refresh(dir.path(), 100, nullptr));
    writeFileText(dir.at(".in-hand.BACK"), "x");
    writeFileText(dir.at("staging"), "x");
    watch.takeEvents(&queue);

    queue.expectPutBack("BACK");
    ASSERT_EQ(std::rename(dir.at(".in-hand.BACK").c_str(), dir.at("BACK").c_str()), 0);
    EXPECT_FALSE(watch.takeEvents(&queue));
    EXPECT_FALSE(queue.refresh(dir.path(), 101, nullptr));
    EXPECT_EQ(namesInOrder(queue), (std::vector<std::string>{"BACK", "staging"}));  // still queued

    ASSERT_EQ(unlink(dir.at("BACK").c_str()), 0);
    ASSERT_EQ(std::rename(dir.at("staging").c_str(), dir.at("BACK").c_str()), 0);
    EXPECT_TRUE(watch.takeEvents(&queue));  // expected once only
}

// The send phase fed as the polling loop feeds it: a queue built partly
// while the watch lost events, or with no watch, still sends every message
// once, oldest first.
class QueuedSendingTest : public PhaseFixture {
  protected:
    void drop(const std::string& name, time_t seconds) {
        writeAt(folder("outbox/" + name), seconds, 0, "\n+36301234567\n" + name + "\n");
    }
    // One pass's outbox half, as runPollingLoop runs it.
    void pass(OutboxWatch* watch) {
        if (watch != nullptr && watch->active()) watch->takeEvents(&notes.queue);
        notes.queue.setWatched(watch != nullptr && watch->active());
        sendOutbox(context);
    }
    std::vector<std::string> sentTexts() const {
        std::vector<std::string> texts;
        for (const std::string& command : phone.commands) {
            // "send +36301234567 TEXT [+36309888000 1]"
            const size_t from = command.find(' ', 5) + 1;
            texts.push_back(command.substr(from, command.find(" [") - from));
        }
        return texts;
    }
};

TEST_F(QueuedSendingTest, EveryMessageGoesOnceOldestFirstWhateverTheWatchSaw) {
    const std::vector<std::string> oldestFirst = {"M01", "M02", "M03", "M04", "M05",
                                                  "M06", "M07", "M08", "M09", "M10"};
    const struct {
        const char* name;
        bool watched;
        bool loseEvents;
    } cases[] = {
        {"watched", true, false},
        {"watch overflowed", true, true},
        {"no watch", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        phone.commands.clear();
        notes.queue = OutboxQueue();
        OutboxWatch watch(folder("outbox").c_str());
        ASSERT_TRUE(watch.active());
        OutboxWatch* feeding = c.watched ? &watch : nullptr;
        // Half the queue before the first pass, written newest first.
        for (int i = 9; i >= 5; --i) drop(oldestFirst[i], 1000 + i);
        pass(feeding);
        // The rest (older) while the watch's events are lost: drained here
        // without being told to the queue, which then hears of the loss.
        for (int i = 4; i >= 0; --i) drop(oldestFirst[i], 1000 + i);
        if (c.loseEvents) {
            watch.takeEvents();
            notes.queue.lost();
        }
        for (int i = 0; i < 5 && !listDirectory(folder("outbox")).empty(); ++i) pass(feeding);
        EXPECT_EQ(listDirectory(folder("outbox")), std::vector<std::string>{});
        std::vector<std::string> expected(oldestFirst.begin() + 5, oldestFirst.begin() + 9);
        expected.insert(expected.end(), oldestFirst.begin(), oldestFirst.begin() + 5);
        expected.push_back(oldestFirst[9]);
        EXPECT_EQ(sentTexts(), expected);
    }
}

}  // namespace
