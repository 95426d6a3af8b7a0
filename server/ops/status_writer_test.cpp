// StatusWriter on a spool in a temporary directory, with a period of a few
// milliseconds.
#include "server/ops/status_writer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "server/testing/log_text.h"
#include "util/testing/scoped_umask.h"
#include "util/testing/temp_dir.h"

namespace {

using std::chrono::milliseconds;

// Each test gets a fresh temporary directory that is the spool itself, holding folders/outbox and
// folders/waiting, which are the two folders the writer counts; folders/missing is never made, so
// the count of an absent folder can be checked.
class StatusWriterTest : public ::testing::Test {
  protected:
    StatusWriterTest() {
        for (const char* folder : {"/folders", "/folders/outbox", "/folders/waiting"}) {
            mkdir((spool + folder).c_str(), 0755);
        }
    }
    // The status file sits directly in the spool, at the path that kStatusFile names.
    std::string statusText() const { return readFileText(spool + "/status"); }
    // Gives 0 when stat fails, so a missing file reads as inode 0. A replace-by-rename gives the
    // path a new inode, so an unchanged inode shows that no rewrite took place.
    static ino_t inodeOf(const std::string& path) {
        struct stat status;
        return stat(path.c_str(), &status) == 0 ? status.st_ino : 0;
    }
    // Polls until `condition` holds (at most 5 s).
    template <typename Condition>
    static bool eventually(Condition condition) {
        // 500 polls 10 ms apart bound the wait at about 5 s; the loop returns true on the first
        // poll where the condition holds, so a quick writer ends the wait early.
        for (int i = 0; i < 500; ++i) {
            if (condition()) return true;
            std::this_thread::sleep_for(milliseconds(10));
        }
        return false;
    }

    // Member order matters: dir comes first, so spool and logPath are built from it, and log takes
    // logPath.c_str() only after logPath exists.
    TempDir dir;
    std::string spool = dir.path();
    std::string logPath = dir.at("smslog");
    EventLog log{logPath.c_str()};
    // The board is built with pid 77; the tests look for "pid: 77" in the status file to tell that
    // the file was written from this board.
    StatusBoard board{77, 1713360232};
};

// Counted in the outbox are QUEUED, the in-hand .in-hand.TAKEN and WRITING, which counts despite
// its lock file beside it, giving 3. Not counted are the two .lock files, the FOLDER directory and
// the LINK symlink. In waiting, AGAIN counts and the half-written .new.HALF does not, giving 1.
TEST_F(StatusWriterTest, CountsOnlyMessagesInTheOutboxAndWaitingFolders) {
    const std::string outbox = spool + "/folders/outbox/";
    for (const char* name :
         {"QUEUED", ".in-hand.TAKEN", "WRITING", "WRITING.lock", "ORPHAN.lock"}) {
        writeFileText(outbox + name, "\n+1\nx\n");
    }
    mkdir((outbox + "FOLDER").c_str(), 0755);
    // The link points at a regular file, so the count of 3 shows that links are not followed into
    // their targets.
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
    // start() writes before it returns, so the file can be read at once without polling.
    EXPECT_NE(statusText().find("\nsent: 0\n"), std::string::npos) << statusText();
    EXPECT_NE(statusText().find("pid: 77\n"), std::string::npos);

    // Nothing changes: the file stays the very same file.
    ino_t first = inodeOf(spool + "/status");
    // 100 ms is ten periods with no somethingChanged call, which is under the kRecheckPeriods
    // recheck of 30 periods (300 ms here), so the file must not be replaced.
    std::this_thread::sleep_for(milliseconds(100));
    EXPECT_EQ(inodeOf(spool + "/status"), first);

    // Only the board hears of this send and the writer is not called, so the new figure can show
    // up as late as the periodic recheck, which is still well inside eventually's 5 s.
    board.sendAttempted(true);
    EXPECT_TRUE(eventually([&] { return statusText().find("\nsent: 1\n") != std::string::npos; }));
    // A file dropped in by someone else reaches the status file only through the periodic recheck
    // of the folders.
    writeFileText(spool + "/folders/outbox/NEW", "\n+1\nx\n");
    EXPECT_TRUE(
        eventually([&] { return statusText().find("\noutbox: 1\n") != std::string::npos; }));

    writer.stop(1713360300);
    EXPECT_NE(statusText().find("\nstopped: "), std::string::npos) << statusText();
    // Only the final names remain: no hidden name is left over from a replace, and no smslog
    // appears, so the run logged nothing.
    EXPECT_EQ(listDirectory(spool), (std::vector<std::string>{"folders", "status"}));  // no log
}

TEST_F(StatusWriterTest, APrometheusFileInAMissingFolderIsLoggedOnceAndWrittenOnceItCanBe) {
    // The Prometheus folder does not exist yet, so each write of that file fails while the status
    // file is still written.
    const std::string folder = dir.at("textfile");
    const std::string prometheus = folder + "/talvo.prom";
    StatusWriter writer(board, spool, prometheus, log, milliseconds(10));
    writer.start();
    EXPECT_NE(statusText().find("pid: 77\n"), std::string::npos);
    board.sendAttempted(false);
    EXPECT_TRUE(
        eventually([&] { return statusText().find("\nfailed: 1\n") != std::string::npos; }));
    // Five more periods go by, each retrying the failed write; the log must still hold the single
    // entry, because the reason has not changed.
    std::this_thread::sleep_for(milliseconds(50));
    EXPECT_EQ(logEntriesOf(logPath),
              entry("Cannot write the status file " + prometheus + ": No such file or directory"));

    // The writer retries every period while a write fails, so making the folder is enough for the
    // file to appear, with no change notice needed.
    mkdir(folder.c_str(), 0755);
    EXPECT_TRUE(eventually([&] {
        return readFileText(prometheus)
                   .find("talvo_messages_total{event=\"failed\",spool=\"" + spool + "\"} 1\n") !=
               std::string::npos;
    }));
    // Only the final name is in the folder, so no hidden file was left beside it by the failed
    // writes or by the later successful one.
    EXPECT_EQ(listDirectory(folder), std::vector<std::string>{"talvo.prom"});
    writer.stop(1713360300);
}

// Daemons sharing a spool: each writes its own status file and its own
// Prometheus file, whose series say which modem they are about; a daemon
// alone on its spool writes the files under their usual names.
TEST_F(StatusWriterTest, OnASharedSpoolEachInstanceWritesItsOwnFiles) {
    const std::string textfile = dir.at("textfile");
    mkdir(textfile.c_str(), 0755);
    // The only instance file is this writer's own ttyUSB0, so no other instance runs and the usual
    // names must be used.
    writeFileText(spool + "/instance.ttyUSB0.pid", "1\n\n");
    {
        StatusWriter alone(board, spool, textfile + "/talvo.prom", log, milliseconds(10));
        alone.setInstance("ttyUSB0");
        alone.start();
        alone.stop(1713360300);
    }
    EXPECT_TRUE(pathExists(spool + "/status"));
    EXPECT_EQ(listDirectory(textfile), std::vector<std::string>{"talvo.prom"});
    // Both files are removed so that the shared-spool run below is judged on what it writes by
    // itself.
    ASSERT_EQ(unlink((spool + "/status").c_str()), 0);
    ASSERT_EQ(unlink((textfile + "/talvo.prom").c_str()), 0);

    // Another instance's daemon runs (the process its file names is alive).
    writeFileText(spool + "/instance.ttyUSB1.pid", std::to_string(getppid()) + "\n\n");
    StatusWriter shared(board, spool, textfile + "/talvo.prom", log, milliseconds(10));
    shared.setInstance("ttyUSB0");
    shared.start();
    shared.stop(1713360300);
    // With another instance running, the usual status name stays absent and the name with the
    // .ttyUSB0 suffix is used.
    EXPECT_FALSE(pathExists(spool + "/status"));
    EXPECT_NE(readFileText(spool + "/status.ttyUSB0").find("pid: 77\n"), std::string::npos);
    EXPECT_EQ(listDirectory(textfile), std::vector<std::string>{"talvo.ttyUSB0.prom"});
    // modem comes before the existing labels; the value is 0 because this fixture's board has seen
    // no failed send.
    EXPECT_NE(readFileText(textfile + "/talvo.ttyUSB0.prom")
                  .find("talvo_messages_total{modem=\"ttyUSB0\",event=\"failed\",spool=\"" +
                        spool + "\"} 0\n"),
              std::string::npos)
        << readFileText(textfile + "/talvo.ttyUSB0.prom");
}

// The suffix goes before a final ".prom", or at the end when there is none; a ".prom" in a folder
// name does not count, and a name that is only ".prom" gets the suffix after it.
TEST(StatusFileNamesTest, APrometheusPathGetsTheInstanceBeforeItsExtension) {
    const struct {
        const char* path;
        const char* expected;
    } cases[] = {
        {"/var/lib/node/talvo.prom", "/var/lib/node/talvo.pts_3.prom"},
        {"/var/lib/node/metrics", "/var/lib/node/metrics.pts_3"},
        {"/var/lib/x.prom/metrics", "/var/lib/x.prom/metrics.pts_3"},
        {"/var/lib/node/.prom", "/var/lib/node/.prom.pts_3"},
    };
    for (const auto& c : cases) EXPECT_EQ(instancePrometheusPath(c.path, "pts_3"), c.expected);
}

TEST(StatusFileNamesTest, TheModemLabelComesFirstInEverySeries) {
    // The label goes inside every pair of braces, with a comma only when other labels follow, as
    // in "b{}", which becomes b{modem="pts_3"}; the # HELP and # TYPE lines are left as they are.
    EXPECT_EQ(withModemLabel("# HELP a_total Things.\n# TYPE a_total counter\n"
                             "a_total{event=\"sent\",spool=\"/s\"} 1\nb{} 2\n",
                             "pts_3"),
              "# HELP a_total Things.\n# TYPE a_total counter\n"
              "a_total{modem=\"pts_3\",event=\"sent\",spool=\"/s\"} 1\nb{modem=\"pts_3\"} 2\n");
}

// The status and Prometheus files were 0644 whatever the umask: any local
// user read them. Now the daemon's group reads them, others nothing, and an
// open umask widens nothing.
TEST_F(StatusWriterTest, TheFilesAreReadableByTheGroupAloneWhateverTheUmask) {
    // An open mask, a common one and the strictest one all must give 0640, so the mode is set
    // outright and not taken from the umask.
    for (mode_t mask : {0000, 0022, 0077}) {
        const std::string path = dir.at("file" + std::to_string(mask));
        {
            // The scoped umask is restored when the block ends, before the mode is checked.
            ScopedUmask scoped(mask);
            ASSERT_EQ(replaceFile(path, "figures\n"), 0);
        }
        EXPECT_EQ(permissionsOf(path.c_str()), 0640) << "umask " << mask;
        EXPECT_EQ(readFileText(path), "figures\n");
    }
}

}  // namespace
