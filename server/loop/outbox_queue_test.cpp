// The outbox queue on a real folder: its order, what the watch tells it,
// and the full listings that stand in for a watch that lost events or is
// absent; then the send phase fed the way the polling loop feeds it.
#include "server/loop/outbox_queue.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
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

// A listing goes a slice per refresh, the queue usable meanwhile: the
// entries listed so far are queued, and those known before stay queued
// until the listing completes without finding them. A name the watch told
// of during the listing is queued at once.
TEST(OutboxQueueTest, ListingInSlicesKeepsTheQueueUsableUntilItCompletes) {
    TempDir dir;
    const std::vector<std::string> oldestFirst = {"F1", "F2", "F3", "F4",
                                                  "F5", "F6", "F7", "F8"};
    for (size_t i = 0; i < oldestFirst.size(); ++i) {
        writeAt(dir.at(oldestFirst[i]), 2000 - 10 * static_cast<time_t>(oldestFirst.size() - i));
    }
    OutboxQueue queue(3);
    queue.setWatched(true);
    EXPECT_FALSE(queue.refresh(dir.path(), 100, nullptr));
    EXPECT_TRUE(queue.listing());
    EXPECT_TRUE(queue.busy());
    EXPECT_GE(queue.size(), 1u);
    EXPECT_LE(queue.size(), 3u);
    // Eight files and the folder's two own entries, three a refresh.
    int refreshes = 1;
    while (!queue.refresh(dir.path(), 100, nullptr) && refreshes < 10) ++refreshes;
    EXPECT_EQ(refreshes + 1, 4);
    EXPECT_FALSE(queue.listing());
    EXPECT_FALSE(queue.busy());
    EXPECT_EQ(namesInOrder(queue), oldestFirst);

    // Lost events: a second listing, while F3 went and OLDEST came.
    ASSERT_EQ(unlink(dir.at("F3").c_str()), 0);
    queue.lost();
    EXPECT_FALSE(queue.refresh(dir.path(), 101, nullptr));
    ASSERT_TRUE(queue.listing());
    EXPECT_EQ(queue.size(), oldestFirst.size()) << "known entries stay queued meanwhile";
    writeAt(dir.at("OLDEST"), 1000);
    queue.changed("OLDEST");
    EXPECT_FALSE(queue.refresh(dir.path(), 101, nullptr));
    EXPECT_EQ(queue.next(std::nullopt)->name, "OLDEST");
    refreshes = 0;
    while (!queue.refresh(dir.path(), 101, nullptr) && refreshes < 10) ++refreshes;
    EXPECT_FALSE(queue.listing());
    EXPECT_EQ(namesInOrder(queue),
              (std::vector<std::string>{"OLDEST", "F1", "F2", "F4", "F5", "F6", "F7", "F8"}));
}

// Events lost while a listing is in progress (the watch overflowed once
// more, or it stopped) have another listing follow it; a name told of
// meanwhile is kept for the listing in progress, which may have read past
// it.
TEST(OutboxQueueTest, EventsLostDuringAListingHaveAnotherFollowIt) {
    const struct {
        const char* name;
        void (*lose)(OutboxQueue& queue);
    } cases[] = {
        {"overflow", [](OutboxQueue& q) { q.lost(); }},
        {"watch gone", [](OutboxQueue& q) { q.setWatched(false); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        for (const char* name : {"A", "B", "C", "D", "E", "F"}) writeAt(dir.at(name), 2000);
        OutboxQueue queue(2);
        queue.setWatched(true);
        EXPECT_FALSE(queue.refresh(dir.path(), 100, nullptr));
        ASSERT_TRUE(queue.listing());
        c.lose(queue);
        int refreshes = 0;
        while (!queue.refresh(dir.path(), 100, nullptr) && refreshes < 10) ++refreshes;
        ASSERT_FALSE(queue.listing());
        EXPECT_EQ(queue.size(), 6u);
        // The next refresh begins another listing.
        EXPECT_FALSE(queue.refresh(dir.path(), 100, nullptr));
        EXPECT_TRUE(queue.listing());
    }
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

// A listing in slices, with the watch or without: the messages listed so
// far go out while it is in progress, one dropped meanwhile is not lost,
// and once the folder was listed the rest go oldest first; every message
// goes once.
TEST_F(QueuedSendingTest, SlicedListingSendsEveryMessageOnceAndOldestFirstOnceListed) {
    for (bool watched : {true, false}) {
        SCOPED_TRACE(watched ? "watched" : "no watch");
        phone.commands.clear();
        notes.queue = OutboxQueue(3);
        OutboxWatch watch(folder("outbox").c_str());
        ASSERT_TRUE(watch.active());
        OutboxWatch* feeding = watched ? &watch : nullptr;
        for (int i = 12; i >= 1; --i) {
            char name[4];
            std::snprintf(name, sizeof name, "M%02d", i);
            drop(name, 1000 + i);
        }
        size_t sentWhileListing = 0;
        bool dropped = false;
        for (int i = 0; i < 40 && !listDirectory(folder("outbox")).empty(); ++i) {
            pass(feeding);
            if (notes.queue.listing() && !dropped) {
                drop("M00", 1000);  // the oldest, dropped during the listing
                dropped = true;
            }
            if (notes.queue.listing()) sentWhileListing = phone.commands.size();
        }
        ASSERT_TRUE(dropped);
        EXPECT_EQ(listDirectory(folder("outbox")), std::vector<std::string>{});
        const std::vector<std::string> sent = sentTexts();
        EXPECT_GT(sentWhileListing, 0u);
        EXPECT_TRUE(std::is_sorted(sent.begin() + sentWhileListing, sent.end()));
        std::vector<std::string> all = sent;
        std::sort(all.begin(), all.end());
        EXPECT_EQ(all, (std::vector<std::string>{"M00", "M01", "M02", "M03", "M04", "M05", "M06",
                                                 "M07", "M08", "M09", "M10", "M11", "M12"}));
    }
}

}  // namespace
