// End-to-end: outbox and spool files the daemon cannot handle the usual way:
// a file that cannot be taken out of the outbox, a failed send that cannot
// be filed, an accepted send that cannot be filed, huge and binary files, a name used twice, recipients that are no
// phone numbers, and a received text with line breaks. None of them may be
// sent, lost, replaced or logged on every pass.
//
// Tests that need root (mounts, chattr) or a tool that is missing skip.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "e2e/testing/smsd_fixture.h"

namespace {

const char kRecipient[] = "+36301234567";

bool isRoot() { return geteuid() == 0; }

bool haveTool(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string dirs = path != nullptr ? path : "/usr/sbin:/usr/bin:/sbin:/bin";
    size_t start = 0;
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        std::string candidate = dirs.substr(start, end - start) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}

// Runs a shell command quietly; true when it exited with 0.
bool run(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

std::string shellQuoted(const std::string& path) { return "'" + path + "'"; }

// Runs `undo` when it goes out of scope (unmounts, chattr -i), so that the
// temporary directory can be removed after a failed assertion too.
class Undo {
  public:
    explicit Undo(std::function<void()> action) : action(std::move(action)) {}
    ~Undo() {
        if (action) action();
    }
    Undo(const Undo&) = delete;
    Undo& operator=(const Undo&) = delete;

  private:
    std::function<void()> action;
};

// How often `text` occurs in `haystack`.
int occurrences(const std::string& haystack, const std::string& text) {
    int count = 0;
    for (size_t at = haystack.find(text); at != std::string::npos; at = haystack.find(text, at + 1))
        ++count;
    return count;
}

// True when `name` is in the event-log entry holding an occurrence of
// `phrase` or in the entry before or after it (a path may be an entry of
// its own).
bool namedNear(const std::string& log, const std::string& phrase, const std::string& name) {
    for (size_t at = log.find(phrase); at != std::string::npos; at = log.find(phrase, at + 1)) {
        size_t begin = log.rfind('\n', at);
        begin = begin == std::string::npos || begin == 0 ? 0 : log.rfind('\n', begin - 1);
        begin = begin == std::string::npos ? 0 : begin;
        size_t end = log.find('\n', at);
        end = end == std::string::npos ? log.size() : log.find('\n', end + 1);
        end = end == std::string::npos ? log.size() : end;
        if (log.substr(begin, end - begin).find(name) != std::string::npos) return true;
    }
    return false;
}

class SpoolFaultsTest : public SmsdFixture {
  protected:
    // Creates the folders the daemon would, so that files can be put in
    // place before it starts.
    void makeFolders() {
        for (const char* path : {"", "/folders", "/folders/outbox"})
            ASSERT_TRUE(mkdir((spool + path).c_str(), 0755) == 0 || errno == EEXIST) << path;
    }

    // Puts `text` into the outbox as `name` under the lock-file rule: written
    // elsewhere and renamed in.
    void queue(const std::string& name, const std::string& text) {
        std::string staging = dir.at("staging-" + name);
        writeFileText(staging, text);
        ASSERT_EQ(rename(staging.c_str(), folder("outbox/" + name).c_str()), 0) << name;
    }

    // Passes the daemon makes over at least `ms` milliseconds, and at
    // least `minimum` of them.
    void letPassesRun(int ms, int minimum) {
        int target = passes() + minimum;
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        ASSERT_TRUE(
            waitFor([&] { return passes() >= target && std::chrono::steady_clock::now() >= until; },
                    ms + kWaitMs))
            << logEntries();
    }
};

// --- a. An outbox file that cannot be taken out of the outbox -----------

enum class Pinned { kReadOnlyOutbox, kImmutableFile };

struct PinnedCase {
    const char* label;
    Pinned how;
};

void PrintTo(const PinnedCase& c, std::ostream* out) { *out << c.label; }

class PinnedOutboxFileTest : public SpoolFaultsTest,
                             public ::testing::WithParamInterface<PinnedCase> {};

TEST_P(PinnedOutboxFileTest, IsNeverSentAndIsLoggedOnce) {
    if (!isRoot()) GTEST_SKIP() << "needs root for " << GetParam().label;
    makeFolders();
    const std::string name = "PINNED";
    const std::string text = std::string("\n") + kRecipient + "\nmust not leave\n";
    queue(name, text);
    std::string outbox = folder("outbox");
    std::string path = folder("outbox/" + name);
    std::unique_ptr<Undo> undo;
    if (GetParam().how == Pinned::kReadOnlyOutbox) {
        if (!haveTool("mount") || !haveTool("umount")) GTEST_SKIP() << "mount/umount missing";
        if (!run("mount --bind " + shellQuoted(outbox) + " " + shellQuoted(outbox)))
            GTEST_SKIP() << "cannot bind-mount here (no mount permission in this environment)";
        undo = std::make_unique<Undo>([outbox] { run("umount " + shellQuoted(outbox)); });
        ASSERT_TRUE(run("mount -o remount,bind,ro " + shellQuoted(outbox)));
        ASSERT_NE(unlink(path.c_str()), 0) << "the outbox is still writable";
    } else {
        if (!haveTool("chattr")) GTEST_SKIP() << "chattr missing";
        if (!run("chattr +i " + shellQuoted(path)))
            GTEST_SKIP() << "the file system of " << dir.path() << " has no immutable flag";
        undo = std::make_unique<Undo>([path] { run("chattr -i " + shellQuoted(path)); });
        ASSERT_NE(unlink(path.c_str()), 0) << "the file is still removable";
    }

    startAll({}, 1);
    letPassesRun(5000, 4);
    EXPECT_TRUE(sim.pdus().empty()) << "a message that stays in the outbox would go out again";
    EXPECT_EQ(readFileText(path), text);
    std::string log = logEntries();
    EXPECT_EQ(occurrences(log, "cannot be taken out of the outbox"), 1) << log;
    EXPECT_TRUE(namedNear(log, "cannot be taken out of the outbox", name)) << log;
    EXPECT_EQ(stopDaemon(), 0);
}

INSTANTIATE_TEST_SUITE_P(SpoolFaults, PinnedOutboxFileTest,
                         ::testing::Values(PinnedCase{"ReadOnlyOutbox", Pinned::kReadOnlyOutbox},
                                           PinnedCase{"ImmutableFile", Pinned::kImmutableFile}),
                         [](const ::testing::TestParamInfo<PinnedCase>& info) {
                             return std::string(info.param.label);
                         });

// --- b. A failed send that cannot be filed ------------------------------

TEST_F(SpoolFaultsTest, FailedSendThatCannotBeFiledIsNotRetriedOnEveryPass) {
    if (!isRoot()) GTEST_SKIP() << "needs root to mount a small file system for the spool";
    if (!haveTool("mount") || !haveTool("umount")) GTEST_SKIP() << "mount/umount missing";
    ASSERT_EQ(mkdir(spool.c_str(), 0755), 0);
    if (!run("mount -t tmpfs -o size=256k tmpfs " + shellQuoted(spool)))
        GTEST_SKIP() << "cannot mount a tmpfs here (no mount permission in this environment)";
    Undo unmount([this] { run("umount -l " + shellQuoted(spool)); });

    startAll({}, 1);
    ASSERT_TRUE(sim.setMode({"fail-send"}));
    // The message is written under its lock, the file system filled up,
    // and only then the lock is removed, so that the daemon takes it when
    // nothing more can be written.
    const std::string name = "NOROOM";
    const std::string text = std::string("\n") + kRecipient + "\nno room to file me\n";
    std::string lock = folder("outbox/" + name + ".lock");
    writeFileText(lock, "");
    writeFileText(folder("outbox/" + name), text);
    {
        int filler = open((spool + "/filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(filler, 0);
        std::string block(4096, 'x');
        while (write(filler, block.data(), block.size()) > 0) {
        }
        close(filler);
    }
    ASSERT_EQ(unlink(lock.c_str()), 0);

    letPassesRun(10000, 4);
    EXPECT_LE(sim.pdus().size(), 1u) << logEntries();
    // Not lost either: still in the outbox or filed as waiting.
    bool kept = readFileText(folder("outbox/" + name)) == text ||
                fileLine(folder("waiting/" + name), 2) == "no room to file me";
    EXPECT_TRUE(kept) << logEntries();
    EXPECT_EQ(stopDaemon(), 0);
}

// --- An accepted message that cannot be filed ----------------------------

// The phone accepts a message while its name in sent cannot be used: every
// name it may take there is taken, or the sent folder is replaced by a file,
// after the daemon checked before the send. The sent folder is mended and
// the daemon killed and started again, or left running until its next
// re-queue: the message is filed as sent and the modem received it once.
struct BlockedFiling {
    const char* label;
    std::function<void(const std::string& sent)> block;
    std::function<void(const std::string& sent)> unblock;
    bool restart;  // else the re-queue (every second) files it
};

void PrintTo(const BlockedFiling& c, std::ostream* out) { *out << c.label; }

class AcceptedUnfiledTest : public SpoolFaultsTest,
                            public ::testing::WithParamInterface<BlockedFiling> {};

TEST_P(AcceptedUnfiledTest, IsFiledLaterAndSentOnce) {
    const bool restart = GetParam().restart;
    deviceSettings = std::string("sendPause = 0\n") + (restart ? "" : "retryInterval = 1\n");
    startAll({"--set", "send-delay=1500"}, 1);
    const std::string text = std::string("\n") + kRecipient + "\naccepted once\n";
    writeFileText(folder("outbox/ONCE"), text);
    ASSERT_TRUE(waitFor([&] { return !sim.pdus().empty(); }, kWaitMs)) << logEntries();
    GetParam().block(folder("sent"));
    ASSERT_TRUE(waitForLog("Cannot file sent message " +
                           folder("outbox/.in-hand." + inHandTail("ONCE"))))
        << logEntries();
    if (restart) {
        stopDaemon(SIGKILL);
        EXPECT_TRUE(pathExists(folder("outbox/.in-hand." + inHandTail("ONCE"))));
    }
    GetParam().unblock(folder("sent"));
    if (restart) startDaemon(1);
    ASSERT_TRUE(waitFor([&] { return isSent("ONCE"); }, kWaitMs)) << logEntries();
    ASSERT_TRUE(waitPasses(1));
    ASSERT_EQ(sim.accepted().size(), 1u) << logEntries();
    EXPECT_EQ(sim.pdus().size(), 1u);
    EXPECT_EQ(readFileText(folder("sent/ONCE")),
              text + std::to_string(sim.accepted()[0].mr) + "\n\n6\n-1\n0\n0\n");
    EXPECT_NE(logEntries().find("Outgoing message accepted by the phone is filed as " +
                                folder("sent/ONCE") + ", not sent again"),
              std::string::npos);
    EXPECT_EQ(stopDaemon(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Filing, AcceptedUnfiledTest,
    ::testing::Values(
        BlockedFiling{"EveryNameTaken",
                      [](const std::string& sent) {
                          writeFileText(sent + "/ONCE", "earlier\n");
                          for (int variant = 2; variant <= 100; ++variant)
                              writeFileText(sent + "/ONCE-" + std::to_string(variant), "earlier\n");
                      },
                      [](const std::string& sent) { ASSERT_EQ(unlink((sent + "/ONCE").c_str()), 0); },
                      true},
        BlockedFiling{"SentFolderReplacedByAFile",
                      [](const std::string& sent) {
                          ASSERT_EQ(rename(sent.c_str(), (sent + "-aside").c_str()), 0);
                          writeFileText(sent, "not a folder\n");
                      },
                      [](const std::string& sent) {
                          ASSERT_EQ(unlink(sent.c_str()), 0);
                          ASSERT_EQ(rename((sent + "-aside").c_str(), sent.c_str()), 0);
                      },
                      false}),
    [](const ::testing::TestParamInfo<BlockedFiling>& info) {
        return std::string(info.param.label);
    });

// --- c. Files too large to be message files -----------------------------

TEST_F(SpoolFaultsTest, HugeAndBinaryFilesStayAndHoldNothingUp) {
    makeFolders();
    std::string sparse = folder("outbox/HUGE");
    writeFileText(sparse, std::string("\n") + kRecipient + "\nsparse\n");
    if (truncate(sparse.c_str(), 16LL << 30) != 0)
        GTEST_SKIP() << "the file system of " << dir.path() << " takes no 16 GiB sparse file";
    std::string junk(5000, '\0');
    std::mt19937 random(7);
    for (char& c : junk) c = static_cast<char>(random());
    queue("JUNK", junk);

    startAll({}, 1);
    queue("NORMAL", std::string("\n") + kRecipient + "\nafter the big ones\n");
    ASSERT_TRUE(waitFor([&] { return isSent("NORMAL"); }, kWaitMs)) << logEntries();
    letPassesRun(3000, 3);

    EXPECT_EQ(sim.pdus().size(), 1u);
    struct stat status;
    ASSERT_EQ(stat(sparse.c_str(), &status), 0);
    EXPECT_EQ(status.st_size, 16LL << 30);
    EXPECT_EQ(readFileText(folder("outbox/JUNK")), junk);
    std::string log = logEntries();
    EXPECT_EQ(occurrences(log, "too large"), 2) << log;
    EXPECT_TRUE(namedNear(log, "too large", "HUGE")) << log;
    EXPECT_TRUE(namedNear(log, "too large", "JUNK")) << log;
    EXPECT_EQ(stopDaemon(), 0);
}

// --- d. A name used twice ------------------------------------------------

TEST_F(SpoolFaultsTest, ReusedNameNeverReplacesTheEarlierFile) {
    startAll({}, 1);
    ASSERT_TRUE(sim.setMode({"fail-send"}));
    queue("alert", std::string("\n") + kRecipient + "\nfirst alert\n");
    ASSERT_TRUE(waitFor([&] { return pathExists(folder("waiting/alert")); }, kWaitMs))
        << logEntries();
    ASSERT_TRUE(waitFor([&] { return !pathExists(folder("outbox/alert")); }, kWaitMs));
    queue("alert", std::string("\n") + kRecipient + "\nsecond alert\n");
    // Files under their names: one being filed has a hidden name until it is in place.
    auto waitingNames = [&] {
        std::vector<std::string> names;
        for (const std::string& name : listDirectory(folder("waiting")))
            if (name[0] != '.') names.push_back(name);
        return names;
    };
    ASSERT_TRUE(waitFor([&] { return waitingNames().size() >= 2; }, kWaitMs)) << logEntries();
    ASSERT_TRUE(waitFor([&] { return listDirectory(folder("outbox")).empty(); }, kWaitMs));

    std::vector<std::string> names = listDirectory(folder("waiting"));
    ASSERT_EQ(names.size(), 2u) << logEntries();
    EXPECT_EQ(names[0], "alert");
    EXPECT_EQ(names[1].rfind("alert", 0), 0u) << names[1];
    EXPECT_NE(names[1], "alert");
    EXPECT_EQ(fileLine(folder("waiting/alert"), 2), "first alert");
    EXPECT_EQ(fileLine(folder("waiting/" + names[1]), 2), "second alert");
    for (const std::string& name : names) EXPECT_EQ(fileLine(folder("waiting/" + name), 5), "5");
    EXPECT_EQ(sim.pdus().size(), 2u);
    EXPECT_EQ(stopDaemon(), 0);
}

// --- e. Recipients that are no phone numbers -----------------------------

struct BadRecipientCase {
    const char* label;
    const char* recipient;
};

void PrintTo(const BadRecipientCase& c, std::ostream* out) {
    *out << c.label << " \"" << c.recipient << "\"";
}

class BadRecipientTest : public SpoolFaultsTest,
                         public ::testing::WithParamInterface<BadRecipientCase> {};

TEST_P(BadRecipientTest, IsNotSentAndGoesToDeletedWithItsTriesUnchanged) {
    startAll({}, 1);
    const std::string name = std::string("BAD") + GetParam().label;
    // A full message file with 4 tries left (two failures behind it).
    const std::string text =
        std::string("\n") + GetParam().recipient + "\nto nobody\n\n\n4\n-1\n0\n0\n";
    queue(name, text);
    ASSERT_TRUE(waitFor([&] { return pathExists(folder("deleted/" + name)); }, kWaitMs))
        << logEntries();
    ASSERT_TRUE(waitPasses(2));
    EXPECT_FALSE(pathExists(folder("outbox/" + name)));
    std::vector<std::string> lines = fileLines(folder("deleted/" + name));
    ASSERT_GE(lines.size(), 6u) << readFileText(folder("deleted/" + name));
    EXPECT_EQ(lines[1], GetParam().recipient);
    EXPECT_EQ(lines[2], "to nobody");
    EXPECT_EQ(lines[5], "4");
    EXPECT_TRUE(sim.pdus().empty());
    std::string log = logEntries();
    EXPECT_TRUE(namedNear(log, "recipient", name)) << log;
    EXPECT_EQ(stopDaemon(), 0);
}

INSTANTIATE_TEST_SUITE_P(SpoolFaults, BadRecipientTest,
                         ::testing::Values(BadRecipientCase{"LetterO", "+49 O17O 1234567"},
                                           BadRecipientCase{"Empty", ""},
                                           BadRecipientCase{"Word", "abc"}),
                         [](const ::testing::TestParamInfo<BadRecipientCase>& info) {
                             return std::string(info.param.label);
                         });

// --- f. A received text with line breaks ---------------------------------

TEST_F(SpoolFaultsTest, ReceivedLineBreaksAreFiledAsSpaces) {
    startAll({}, 1);
    ASSERT_EQ(sim.deliver("+36701234567", "Hi\n999\n2099-01-01 00:00:00"), 1);
    ASSERT_TRUE(waitFor([&] { return !sim.slotFilled(1); }, kWaitMs)) << logEntries();
    std::vector<std::string> names;
    ASSERT_TRUE(waitFor(
        [&] {
            names = listDirectory(folder("inbox"));
            return names.size() == 1 && names[0].find(".lock") == std::string::npos;
        },
        kWaitMs));
    std::string path = folder("inbox/" + names[0]);
    std::vector<std::string> lines = fileLines(path);
    ASSERT_EQ(lines.size(), 9u) << readFileText(path);
    EXPECT_EQ(lines[0], "+36701234567");
    EXPECT_EQ(lines[2], "Hi 999 2099-01-01 00:00:00");
    EXPECT_EQ(lines[3], "0");
    EXPECT_NE(lines[4], "2099-01-01 00:00:00");
    EXPECT_EQ(stopDaemon(), 0);
}

}  // namespace
