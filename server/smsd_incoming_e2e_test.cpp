// End-to-end: messages and status reports coming in through the SIM slots.
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <string>

#include "server/spool_paths.h"
#include "server/testing/smsd_fixture.h"

namespace {

using IncomingTest = SmsdFixture;

// Shapes handed to matchesShape: the first for the names of spooled files, the second for the time
// stamp line of a filed message or report.
const char kSpoolName[] = "AAAAAAAAAA";
const char kTimeStamp[] = "20dd-dd-dd dd:dd:dd";

// Waits for exactly one file in `path` and returns its name.
std::string waitForOneFile(const std::string& path) {
    std::string name;
    waitFor(
        [&] {
            std::vector<std::string> names = listDirectory(path);
            // Two entries mean the message file and its lock both exist, so writing is not
            // finished; a lone .lock entry means writing has not begun. In either case the poll
            // goes on, so a name is taken only once its lock is gone.
            if (names.size() != 1 || names[0].find(".lock") != std::string::npos) return false;
            name = names[0];
            return true;
        },
        SmsdFixture::kWaitMs);
    // waitFor's result is not checked, so on time-out `name` is still empty, and the callers'
    // shape or emptiness checks fail on it.
    return name;
}

TEST_F(IncomingTest, ReceivedMessageIsFiledInTheInboxAndItsSlotDeleted) {
    startAll({}, 10);
    ASSERT_TRUE(waitPasses(1));
    // The returned 1 is the slot that slotFilled(1) and the AT+CMGD=1 count below refer to.
    ASSERT_EQ(sim.deliver("+36701234567", "Hello there"), 1);
    std::string name = waitForOneFile(folder("inbox"));
    ASSERT_TRUE(matchesShape(name, kSpoolName)) << name;
    std::string path = folder("inbox/" + name);
    // The slot must end up empty, with exactly one delete command for slot 1.
    ASSERT_TRUE(waitFor([&] { return !sim.slotFilled(1); }, kWaitMs));
    EXPECT_EQ(countCommands("AT+CMGD=1"), 1);

    std::string content = readFileText(path);
    std::vector<std::string> lines = fileLines(path);
    // Nine lines: sender, own number and text come first, then the fields checked below.
    ASSERT_EQ(lines.size(), 9u) << content;
    EXPECT_EQ(lines[0], "+36701234567");
    EXPECT_EQ(lines[1], kOwnNumber);
    EXPECT_EQ(lines[2], "Hello there");
    EXPECT_EQ(lines[3], "0");
    EXPECT_TRUE(matchesShape(lines[4], kTimeStamp)) << lines[4];
    // The last four lines are compared as one block.
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 5, lines.end()),
              (std::vector<std::string>{"6", "1", "0", "0"}));

    // The text form logged is the file's content.
    EXPECT_NE(
        logEntries().find(entry("Incoming message found....\n") + entry("Incoming message (") +
                          entry(path) + entry(")\n------------------------\n") + entry(content) +
                          entry("\n------------------------\n")),
        std::string::npos)
        << logEntries();
    // A later pass must neither file the message again nor send a second delete, so the inbox
    // still holds only the first name and the count stays 1.
    ASSERT_TRUE(waitPasses(2));
    EXPECT_EQ(listDirectory(folder("inbox")), std::vector<std::string>{name});
    EXPECT_EQ(countCommands("AT+CMGD=1"), 1);
    EXPECT_EQ(stopDaemon(), 0);
}

TEST_F(IncomingTest, StatusReportIsFiledInTheReceivedFolder) {
    startAll();
    // The 17 given to report comes back as the fourth line of the filed report, and the text line
    // holds 0.
    ASSERT_EQ(sim.report("+36701234567", 17, 0), 1);
    std::string name = waitForOneFile(folder("received"));
    ASSERT_TRUE(matchesShape(name, kSpoolName)) << name;
    std::string path = folder("received/" + name);
    std::vector<std::string> lines = fileLines(path);
    ASSERT_EQ(lines.size(), 9u);
    EXPECT_EQ(lines[0], "+36701234567");
    EXPECT_EQ(lines[1], kOwnNumber);
    EXPECT_EQ(lines[2], "0");
    EXPECT_EQ(lines[3], "17");
    EXPECT_TRUE(matchesShape(lines[4], kTimeStamp)) << lines[4];
    EXPECT_EQ(lines[6], "2");
    EXPECT_EQ(lines[7], "0");
    ASSERT_TRUE(waitFor([&] { return !sim.slotFilled(1); }, kWaitMs));
    std::string log = logEntries();
    EXPECT_NE(log.find(entry("Incoming status report (") + entry(path)), std::string::npos);
    // A status report is neither logged as an incoming message nor filed in the inbox.
    EXPECT_EQ(log.find("Incoming message found"), std::string::npos);
    EXPECT_EQ(listDirectory(folder("inbox")).size(), 0u);
    EXPECT_EQ(stopDaemon(), 0);
}

TEST_F(IncomingTest, ReportOnAMessageNotYetReceivedIsOnlyLoggedAndDeleted) {
    startAll();
    // The extra true gives a report that the daemon only logs as being on a message not yet
    // received; it is deleted from the SIM, and no file is written in either folder.
    ASSERT_EQ(sim.report("+36701234567", 18, 0, true), 1);
    ASSERT_TRUE(waitFor([&] { return !sim.slotFilled(1); }, kWaitMs));
    EXPECT_EQ(countCommands("AT+CMGD=1"), 1);
    EXPECT_TRUE(waitForLog(entry("Incoming status report (message not yet received)!\n")));
    EXPECT_EQ(listDirectory(folder("received")).size(), 0u);
    EXPECT_EQ(listDirectory(folder("inbox")).size(), 0u);
    EXPECT_EQ(stopDaemon(), 0);
}

TEST_F(IncomingTest, WritesUnderTheLockFileRule) {
    startAll();
    // IN_NONBLOCK makes the read loop below end with -1 once the queued events are drained,
    // instead of blocking.
    int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(
        inotify_add_watch(watch, folder("inbox").c_str(), IN_CREATE | IN_CLOSE_WRITE | IN_DELETE),
        0);
    ASSERT_EQ(sim.deliver("+36701234567", "locked"), 1);
    std::string name = waitForOneFile(folder("inbox"));
    ASSERT_FALSE(name.empty());
    ASSERT_TRUE(waitPasses(1));

    // The order of events: N.lock made, N made and closed, N.lock removed.
    std::string events;
    alignas(inotify_event) char buffer[4096];
    ssize_t count;
    while ((count = read(watch, buffer, sizeof buffer)) > 0) {
        for (char* at = buffer; at < buffer + count;) {
            auto* event = reinterpret_cast<inotify_event*>(at);
            // IN_CREATE is written as create, IN_DELETE as delete, and any other mask, here
            // IN_CLOSE_WRITE, as close.
            std::string what = event->mask & IN_CREATE   ? "create "
                               : event->mask & IN_DELETE ? "delete "
                                                         : "close ";
            events += what + (event->len ? event->name : "") + "\n";
            // Each record is a fixed inotify_event header followed by `len` bytes of name, so
            // stepping by both reaches the next record in the buffer.
            at += sizeof(inotify_event) + event->len;
        }
    }
    close(watch);
    std::string lockName = name + ".lock";
    EXPECT_EQ(events, "create " + lockName + "\nclose " + lockName + "\ncreate " + name +
                          "\nclose " + name + "\ndelete " + lockName + "\n");
    EXPECT_EQ(stopDaemon(), 0);
}

TEST_F(IncomingTest, NewFileNeverReplacesAFileWithTheDrawnName) {
    // The daemon seeds rand() with its start time in seconds; every name its
    // first draw can give is taken before the message arrives.
    std::time_t before = std::time(nullptr);
    startAll();
    std::time_t after = std::time(nullptr);
    std::vector<std::string> taken;
    // Every whole second between the two reads around startAll is covered; with before 100 and
    // after 101, seeds 100 and 101 are both drawn, so whichever second the daemon used, its first
    // name is already taken.
    for (std::time_t seed = before; seed <= after; ++seed) {
        std::srand(static_cast<unsigned>(seed));
        char name[kSpoolNameSize];
        randomSpoolName(name);
        writeFileText(folder("inbox/") + name, "earlier message\n");
        taken.push_back(name);
    }
    ASSERT_EQ(sim.deliver("+36701234567", "not over the others"), 1);
    ASSERT_TRUE(waitFor([&] { return !sim.slotFilled(1); }, kWaitMs));
    for (const std::string& name : taken)
        EXPECT_EQ(readFileText(folder("inbox/") + name), "earlier message\n") << name;
    std::vector<std::string> names = listDirectory(folder("inbox"));
    // One entry more than `taken` shows that the new message got a name of its own instead of
    // replacing an earlier file.
    ASSERT_EQ(names.size(), taken.size() + 1);
    std::string fresh;
    for (const std::string& name : names)
        if (std::find(taken.begin(), taken.end(), name) == taken.end()) fresh = name;
    EXPECT_EQ(fileLines(folder("inbox/") + fresh).at(2), "not over the others");
    EXPECT_EQ(stopDaemon(), 0);
}

TEST_F(IncomingTest, FullDiskLeavesTheMessageOnTheSim) {
    // No file of the daemon may grow past 1 byte: the message file cannot be
    // written whole, so the slot must stay and no partial file may remain.
    startAll({}, 3, 1);
    ASSERT_EQ(sim.deliver("+36701234567", "keep me on the SIM"), 1);
    // After three passes the message must still be on the SIM, with no delete sent and no partial
    // file left.
    ASSERT_TRUE(waitPasses(3));
    EXPECT_TRUE(sim.slotFilled(1));
    EXPECT_EQ(countCommands("AT+CMGD=1"), 0);
    EXPECT_EQ(listDirectory(folder("inbox")).size(), 0u);
    EXPECT_EQ(stopDaemon(), 0);
}

TEST_F(IncomingTest, MissingInboxIsReportedAndTheMessageStaysOnTheSim) {
    startAll();
    // With the inbox gone, both the lock file and the message file fail to open.
    ASSERT_EQ(rmdir(folder("inbox").c_str()), 0);
    ASSERT_EQ(sim.deliver("+36701234567", "no inbox"), 1);
    // The two failures must be logged in this order: the lock first, then the message file.
    ASSERT_TRUE(waitForLog(entry("Cannot create lock file") + entry("Cannot create sms file")));
    ASSERT_TRUE(waitPasses(2));
    EXPECT_TRUE(sim.slotFilled(1));
    EXPECT_EQ(countCommands("AT+CMGD=1"), 0);
    // The lock was never created, so removing it fails with ENOENT, and perror writes this line to
    // stderr.
    EXPECT_NE(daemon.errors().find("Cannot delete lock file: No such file or directory\n"),
              std::string::npos)
        << daemon.errors();
    EXPECT_EQ(stopDaemon(), 0);
}

}  // namespace
