// StatusWriter on a spool in a temporary directory, with a period of a few
// milliseconds.
#include "server/ops/status_writer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <thread>

#include "server/testing/log_text.h"
#include "util/testing/scoped_umask.h"
#include "util/testing/temp_dir.h"

namespace {

using std::chrono::milliseconds;

class StatusWriterTest : public ::testing::Test {
  protected:
    StatusWriterTest() {
        for (const char* folder : {"/folders", "/folders/outbox", "/folders/waiting"}) {
            mkdir((spool + folder).c_str(), 0755);
        }
    }
    std::string statusText() const { return readFileText(spool + "/status"); }
    static ino_t inodeOf(const std::string& path) {
        struct stat status;
        return stat(path.c_str(), &status) == 0 ? status.st_ino : 0;
    }
    // Polls until `condition` holds (at most 5 s).
    template <typename Condition>
    static bool eventually(Condition condition) {
        for (int i = 0; i < 500; ++i) {
            if (condition()) return true;
            std::this_thread::sleep_for(milliseconds(10));
        }
        return false;
    }

    TempDir dir;
    std::string spool = dir.path();
    std::string logPath = dir.at("smslog");
    EventLog log{logPath.c_str()};
    StatusBoard board{77, 1713360232};
};

TEST_F(StatusWriterTest, CountsOnlyMessagesInTheOutboxAndWaitingFolders) {
    const std::string outbox = spool + "/folders/outbox/";
    for (const char* name :
         {"QUEUED", ".in-hand.TAKEN", "WRITING", "WRITING.lock", "ORPHAN.lock"}) {
        writeFileText(outbox + name, "\n+1\nx\n");
    }
    mkdir((outbox + "FOLDER").c_str(), 0755);
    symlink("/etc/passwd", (outbox + "LINK").c_str());
    const std::string waiting = spool + "/folders/waiting/";
    writeFileText(waiting + "AGAIN", "\n+1\nx\n");
    writeFileText(waiting + ".new.HALF", "\n+1\n");
    EXPECT_EQ(countMessages(spool + "/folders/outbox"), 3);
    EXPECT_EQ(countMessages(spool + "/folders/waiting"), 1);
    EXPECT_EQ(countMessages(spool + "/folders/missing"), 0);
}

TEST_F(StatusWriterTest, WritesAtOnceThenWhenAFigureChangesAndAtTheStop) {
    StatusWriter writer(board, spool, "", log, milliseconds(10));
    writer.start();
    EXPECT_NE(statusText().find("\nsent: 0\n"), std::string::npos) << statusText();
    EXPECT_NE(statusText().find("pid: 77\n"), std::string::npos);

    // Nothing changes: the file stays the very same file.
    ino_t first = inodeOf(spool + "/status");
    std::this_thread::sleep_for(milliseconds(100));
    EXPECT_EQ(inodeOf(spool + "/status"), first);

    board.sendAttempted(true);
    EXPECT_TRUE(eventually([&] { return statusText().find("\nsent: 1\n") != std::string::npos; }));
    writeFileText(spool + "/folders/outbox/NEW", "\n+1\nx\n");
    EXPECT_TRUE(
        eventually([&] { return statusText().find("\noutbox: 1\n") != std::string::npos; }));

    writer.stop(1713360300);
    EXPECT_NE(statusText().find("\nstopped: "), std::string::npos) << statusText();
    EXPECT_EQ(listDirectory(spool), (std::vector<std::string>{"folders", "status"}));  // no log
}

TEST_F(StatusWriterTest, APrometheusFileInAMissingFolderIsLoggedOnceAndWrittenOnceItCanBe) {
    const std::string folder = dir.at("textfile");
    const std::string prometheus = folder + "/talvo.prom";
    StatusWriter writer(board, spool, prometheus, log, milliseconds(10));
    writer.start();
    EXPECT_NE(statusText().find("pid: 77\n"), std::string::npos);
    board.sendAttempted(false);
    EXPECT_TRUE(
        eventually([&] { return statusText().find("\nfailed: 1\n") != std::string::npos; }));
    std::this_thread::sleep_for(milliseconds(50));
    EXPECT_EQ(logEntriesOf(logPath),
              entry("Cannot write the status file " + prometheus + ": No such file or directory"));

    mkdir(folder.c_str(), 0755);
    EXPECT_TRUE(eventually([&] {
        return readFileText(prometheus)
                   .find("talvo_messages_total{event=\"failed\",spool=\"" + spool + "\"} 1\n") !=
               std::string::npos;
    }));
    EXPECT_EQ(listDirectory(folder), std::vector<std::string>{"talvo.prom"});
    writer.stop(1713360300);
}

// The status and Prometheus files were 0644 whatever the umask: any local
// user read them. Now the daemon's group reads them, others nothing, and an
// open umask widens nothing.
TEST_F(StatusWriterTest, TheFilesAreReadableByTheGroupAloneWhateverTheUmask) {
    for (mode_t mask : {0000, 0022, 0077}) {
        const std::string path = dir.at("file" + std::to_string(mask));
        {
            ScopedUmask scoped(mask);
            ASSERT_EQ(replaceFile(path, "figures\n"), 0);
        }
        EXPECT_EQ(permissionsOf(path.c_str()), 0640) << "umask " << mask;
        EXPECT_EQ(readFileText(path), "figures\n");
    }
}

}  // namespace
