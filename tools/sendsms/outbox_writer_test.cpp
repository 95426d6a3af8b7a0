/*
 * Exercises the outbox writer on a real folder. Each fixture test makes an outbox inside a
 * temporary directory, calls the writer, then compares a snapshot of every entry (content, or link
 * target) with the folder it expects. Names come either from drawKernelRandomName or from
 * namesInTurn, which hands out fixed names so that a test can aim at names already taken or run
 * the source dry. Write failures are forced with a four-byte RLIMIT_FSIZE while SIGXFSZ is
 * ignored. The read-only case runs in a forked child.
 */
#include "tools/sendsms/outbox_writer.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <vector>

#include "util/testing/scoped_umask.h"
#include "util/testing/temp_dir.h"

namespace sendsms {
namespace {

// A fresh outbox folder per test, removed afterwards.
class OutboxTest : public ::testing::Test {
  protected:
    void SetUp() override {
        root = temp.path();
        outbox = root + "/outbox";
        ASSERT_EQ(mkdir(outbox.c_str(), 0755), 0);
    }
    // Writable again, so that the folder can be removed with what is in it.
    void TearDown() override { chmod(outbox.c_str(), 0755); }

    // Every entry of the outbox: name -> content (or link target).
    std::map<std::string, std::string> snapshot() const {
        std::map<std::string, std::string> entries;
        DIR* dir = opendir(outbox.c_str());
        if (dir == nullptr) return entries;
        while (dirent* entry = readdir(dir)) {
            std::string name = entry->d_name;
            if (name == "." || name == "..") continue;
            std::string path = outbox + "/" + name;
            char target[256];
            // readlink succeeds only on a symbolic link, so links are recorded by their target and
            // never opened. It writes no terminating zero, hence the string is built from the
            // returned length n.
            ssize_t n = readlink(path.c_str(), target, sizeof target);
            if (n >= 0) {
                entries[name] = "link -> " + std::string(target, static_cast<size_t>(n));
            } else {
                std::ifstream in(path);
                std::stringstream content;
                content << in.rdbuf();
                entries[name] = content.str();
            }
        }
        closedir(dir);
        return entries;
    }

    void put(const std::string& name, const std::string& content) {
        // The temporary stream closes at the end of this statement, so the file is complete before
        // the writer looks at the folder.
        std::ofstream(outbox + "/" + name) << content;
    }

    TempDir temp;
    std::string root;
    std::string outbox;
};

// Hands out the given names in turn, then fails.
NameSource namesInTurn(std::vector<std::string> names) {
    // The position sits behind a shared_ptr so that every copy of the returned NameSource advances
    // one counter. For example, namesInTurn({"A", "B"}) yields A, then B, then false, which the
    // writer treats as a failed random source.
    auto next = std::make_shared<size_t>(0);
    return [names, next](char* name) {
        if (*next >= names.size()) return false;
        std::snprintf(name, kSpoolNameSize, "%s", names[(*next)++].c_str());
        return true;
    };
}

TEST(UnicodeOutboxFile, KeepsTheTextAndEscapesLineBreaksAndBackslashes) {
    // Each expected file is an empty first line, the number, the escaped text and a closing line
    // feed. Every escape takes two characters, so "\r\n" becomes the four characters \r\n, and one
    // backslash becomes two.
    struct Case {
        std::string text;
        std::string file;
    } cases[] = {
        {"hi", "\n+4912\nhi\n"},
        {"one\ntwo\r\nthree\rfour", "\n+4912\none\\ntwo\\r\\nthree\\rfour\n"},
        {"C:\\temp \\n", "\n+4912\nC:\\\\temp \\\\n\n"},
        // Cyrillic, an emoji and a euro sign pass through byte for byte.
        {"\xD0\x9F\xD1\x80\xD0\xB8 \xF0\x9F\x98\x80 5\xE2\x82\xAC",
         "\n+4912\n\xD0\x9F\xD1\x80\xD0\xB8 \xF0\x9F\x98\x80 5\xE2\x82\xAC\n"},
        {"", "\n+4912\n\n"},
    };
    for (const Case& c : cases) {
        std::string file, why;
        ASSERT_EQ(unicodeOutboxFile("+4912", c.text, file, why), 0) << why;
        EXPECT_EQ(file, c.file);
    }
}

TEST(UnicodeOutboxFile, RefusesAFileLargerThanTheDaemonReads) {
    // "\n+4912\n" and the final "\n" take 8 bytes of the 65536; a line feed
    // takes two once escaped.
    struct Case {
        std::string text;
        const char* why;  // "" when accepted
    } cases[] = {
        {std::string(65528, 'a'), ""},
        {std::string(65529, 'a'),
         "the text makes a message file of 65537 bytes; the daemon reads at most 65536"},
        {std::string(32764, '\n'), ""},
        {std::string(32765, '\n'),
         "the text makes a message file of 65538 bytes; the daemon reads at most 65536"},
    };
    for (const Case& c : cases) {
        std::string file, why;
        // An empty why marks an accepted case, which must return 0 and yield exactly 65536 bytes:
        // 65528 + 8, or 32764 line feeds at two bytes each + 8. A refused case must leave the file
        // empty.
        EXPECT_EQ(unicodeOutboxFile("+4912", c.text, file, why), *c.why ? -1 : 0) << c.why;
        EXPECT_EQ(why, c.why);
        EXPECT_EQ(file.size(), *c.why ? 0u : 65536u);
    }
}

TEST_F(OutboxTest, WritesTheMessageUnderARandomNameAndLeavesNoLock) {
    std::string name, why;
    ASSERT_EQ(queueMessage(outbox, "\n+4912\nhi\n", drawKernelRandomName, name, why), 0) << why;
    ASSERT_EQ(name.size(), 10u);
    for (char c : name) EXPECT_TRUE(c >= 'A' && c <= 'Z') << name;
    std::map<std::string, std::string> expected = {{name, "\n+4912\nhi\n"}};
    EXPECT_EQ(snapshot(), expected);
}

// Under the umask 002 usual for users with a group of their own, a queued
// file was 0664: another member of the daemon's group could rewrite it.
TEST_F(OutboxTest, QueuedFileIsNeverGroupWritableWhateverTheUmask) {
    // Under each of the three masks the file must come out 0640, so its mode cannot be left to the
    // umask.
    for (mode_t mask : {0000, 0002, 0022}) {
        std::string name, why;
        {
            ScopedUmask scoped(mask);
            ASSERT_EQ(queueMessage(outbox, "\n+4912\nhi\n", drawKernelRandomName, name, why), 0)
                << why;
        }
        EXPECT_EQ(permissionsOf((outbox + "/" + name).c_str()), 0640) << "umask " << mask;
    }
}

TEST_F(OutboxTest, DrawsAgainWhenTheFileOrItsLockIsTaken) {
    // Four ways a name can be taken: AAAAAAAAAA as a file, BBBBBBBBBB by its lock, CCCCCCCCCC as a
    // link to /etc/passwd, and DDDDDDDDDD.lock as a dangling link out of the outbox. All four must
    // be passed over for the fifth name.
    put("AAAAAAAAAA", "earlier message\n");
    put("BBBBBBBBBB.lock", "");
    ASSERT_EQ(symlink("/etc/passwd", (outbox + "/CCCCCCCCCC").c_str()), 0);
    ASSERT_EQ(symlink((root + "/planted").c_str(), (outbox + "/DDDDDDDDDD.lock").c_str()), 0);
    auto before = snapshot();

    std::string name, why;
    ASSERT_EQ(queueMessage(outbox, "new\n",
                           namesInTurn({"AAAAAAAAAA", "BBBBBBBBBB", "CCCCCCCCCC", "DDDDDDDDDD",
                                        "EEEEEEEEEE"}),
                           name, why),
              0)
        << why;
    EXPECT_EQ(name, "EEEEEEEEEE");
    auto expected = before;
    expected["EEEEEEEEEE"] = "new\n";
    EXPECT_EQ(snapshot(), expected);  // nothing else created, replaced or removed
    struct stat info;
    // Had the lock been created through the DDDDDDDDDD.lock link, root/planted would exist now.
    EXPECT_NE(lstat((root + "/planted").c_str(), &info), 0);  // the link was not followed
}

TEST_F(OutboxTest, GivesUpWhenEveryNameIsTaken) {
    put("AAAAAAAAAA", "earlier\n");
    auto before = snapshot();
    std::string name, why;
    // The source repeats one taken name forever, so the writer has to stop drawing at some point
    // instead of looping, and leave the folder as it was.
    EXPECT_EQ(queueMessage(
                  outbox, "new\n",
                  [](char* n) {
                      std::snprintf(n, kSpoolNameSize, "AAAAAAAAAA");
                      return true;
                  },
                  name, why),
              -1);
    EXPECT_NE(why.find("taken"), std::string::npos) << why;
    EXPECT_EQ(snapshot(), before);
}

TEST_F(OutboxTest, FailsCleanlyWhenTheRandomSourceFails) {
    std::string name, why;
    EXPECT_EQ(queueMessage(outbox, "new\n", namesInTurn({}), name, why), -1);
    EXPECT_NE(why.find("random"), std::string::npos) << why;
    EXPECT_TRUE(snapshot().empty());
}

TEST_F(OutboxTest, RemovesAPartlyWrittenFileAndItsLock) {
    // A file size limit makes the write fail as a full disk would.
    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // SIGXFSZ would end the process once a write passes the limit; with it ignored, the write
    // fails with an error instead. The empty lock file still fits under four bytes, so it is the
    // message write that fails.
    sighandler_t oldHandler = signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    small.rlim_cur = 4;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    std::string name, why;
    int result =
        queueMessage(outbox, "\n+4912\nlonger than four bytes\n", drawKernelRandomName, name, why);
    // Restored straight after the call, so that the snapshot and any later file writes in this
    // process are not held to four bytes.
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(result, -1);
    EXPECT_NE(why.find("cannot write"), std::string::npos) << why;
    EXPECT_TRUE(snapshot().empty());
}

TEST_F(OutboxTest, CheckOutboxWantsAWritableDirectory) {
    std::string why;
    EXPECT_EQ(checkOutbox(outbox, why), 0) << why;

    EXPECT_EQ(checkOutbox(root + "/missing", why), -1);
    EXPECT_NE(why.find("No such file"), std::string::npos) << why;

    put("plain", "");
    EXPECT_EQ(checkOutbox(outbox + "/plain", why), -1);
    EXPECT_NE(why.find("not a directory"), std::string::npos) << why;
}

TEST_F(OutboxTest, ReadOnlyOutboxIsRefusedAndLeftUntouched) {
    ASSERT_EQ(chmod(outbox.c_str(), 0555), 0);
    // root stays searchable, so only the outbox's own missing write permission can make the
    // child's calls refuse.
    ASSERT_EQ(chmod(root.c_str(), 0755), 0);
    // Root may write anywhere, so the check runs as an ordinary user then.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // setuid cannot be undone, hence the fork. Each exit code from 10 to 13 names the step
        // that failed.
        if (geteuid() == 0 && setuid(65534) != 0) _exit(10);
        std::string why, name;
        if (checkOutbox(outbox, why) != -1) _exit(11);
        if (why.find("not writable") == std::string::npos) _exit(12);
        if (queueMessage(outbox, "new\n", drawKernelRandomName, name, why) != -1) _exit(13);
        // _exit ends the child without exit handlers and without flushing stdio buffers copied
        // from the parent, so output is not written twice.
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(snapshot().empty());
}

// Several messages: all written under their locks before any lock goes, so
// that the daemon takes none of them until every one is in place.
TEST_F(OutboxTest, QueuesSeveralMessagesAllLockedUntilEveryOneIsWritten) {
    put("AAAAAAAAAA", "earlier message\n");
    const std::vector<std::string> names = {"AAAAAAAAAA", "BBBBBBBBBB", "CCCCCCCCCC", "DDDDDDDDDD"};
    std::vector<std::map<std::string, std::string>> seenAtDraw;
    auto next = std::make_shared<size_t>(0);
    // The whole folder is recorded at each draw, before the name is handed out. Because AAAAAAAAAA
    // is taken, three messages use four draws.
    NameSource draw = [&, next](char* name) {
        seenAtDraw.push_back(snapshot());
        std::snprintf(name, kSpoolNameSize, "%s", names[(*next)++].c_str());
        return true;
    };
    std::vector<std::string> queued;
    std::string why;
    ASSERT_EQ(queueMessages(outbox, {"one\n", "two\n", "three\n"}, draw, queued, why), 0) << why;
    EXPECT_EQ(queued, (std::vector<std::string>{"BBBBBBBBBB", "CCCCCCCCCC", "DDDDDDDDDD"}));
    EXPECT_EQ(snapshot(), (std::map<std::string, std::string>{{"AAAAAAAAAA", "earlier message\n"},
                                                              {"BBBBBBBBBB", "one\n"},
                                                              {"CCCCCCCCCC", "two\n"},
                                                              {"DDDDDDDDDD", "three\n"}}));
    // When the third name was drawn the first two were written and locked.
    ASSERT_EQ(seenAtDraw.size(), 4u);
    // Index 3 is the fourth draw, made for the third message. Both earlier files are complete and
    // both locks still stand, so the daemon could take neither yet.
    EXPECT_EQ(seenAtDraw[3], (std::map<std::string, std::string>{
                                 {"AAAAAAAAAA", "earlier message\n"},
                                 {"BBBBBBBBBB", "one\n"},
                                 {"BBBBBBBBBB.lock", ""},
                                 {"CCCCCCCCCC", "two\n"},
                                 {"CCCCCCCCCC.lock", ""}}));
}

TEST_F(OutboxTest, SeveralMessagesAreQueuedAllOrNone) {
    put("AAAAAAAAAA", "earlier\n");
    const auto before = snapshot();
    std::vector<std::string> queued;
    std::string why;
    // The names run out at the third message: the first two go again.
    EXPECT_EQ(queueMessages(outbox, {"one\n", "two\n", "three\n"},
                            namesInTurn({"BBBBBBBBBB", "CCCCCCCCCC"}), queued, why),
              -1);
    // The third draw fails like a dead random source, so BBBBBBBBBB, CCCCCCCCCC and their locks
    // must be gone again.
    EXPECT_NE(why.find("random"), std::string::npos) << why;
    EXPECT_TRUE(queued.empty());
    EXPECT_EQ(snapshot(), before);

    // The second write fails as on a full disk: the first goes again.
    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    sighandler_t oldHandler = signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    small.rlim_cur = 4;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    // "one\n" is exactly four bytes and fits under the limit, so the first file is written in full
    // and the failure comes with the second; the snapshot then shows that the first was removed
    // too.
    const int result = queueMessages(outbox, {"one\n", "longer than four bytes\n"},
                                     drawKernelRandomName, queued, why);
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(result, -1);
    EXPECT_NE(why.find("cannot write"), std::string::npos) << why;
    EXPECT_EQ(snapshot(), before);
}

}  // namespace
}  // namespace sendsms
