// Start-up recovery on a spool shared by several instances: what the
// daemon's own instance left, what a stopped instance left and what the
// older versions left is recovered; what a running instance holds is not.
#include "spool/in_hand_recovery.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "spool/instance_lock.h"
#include "spool/spool.h"
#include "spool/spool_tree.h"
#include "util/testing/recording_log.h"
#include "util/testing/temp_dir.h"

namespace {

const char kText[] = "\n+36301234567\nin hand\n";
const char kAccepted[] = "\n+36301234567\ntaken\n57\n\n6\n-1\n0\n0\n";
const char kAcceptedLine[] = "accepted: part 1 of 1, message reference 57\n";

class InHandRecoveryTest : public ::testing::Test {
  protected:
    InHandRecoveryTest() {
        testing::internal::CaptureStdout();
        createSpoolTree(spoolDir.c_str());
        testing::internal::GetCapturedStdout();
        // A: this daemon's instance. B runs (its lock is held), C stopped
        // (its file stays, unlocked).
        for (const char* instance : {"A", "B", "C"}) {
            writeFileText(spoolDir + "/instance." + instance + ".pid",
                          std::string("4242\n/etc/talvo-smsd/") + instance + ".ini\n");
        }
        spool.setInstance("A");
        EXPECT_EQ(runningB.acquire(spoolDir, "B"), InstanceLock::Result::kLocked);
    }

    std::string folder(const std::string& name) const { return spoolDir + "/folders/" + name; }
    std::vector<std::string> list(const std::string& name) const {
        return listDirectory(folder(name));
    }

    TempDir dir;
    std::string spoolDir = dir.at("spool");
    Spool spool{spoolDir.c_str()};
    RecordingLog log;
    InstanceLock runningB;
};

TEST_F(InHandRecoveryTest, RecoversOwnStoppedAndOlderFilesButNeverARunningInstances) {
    // In hand: one message each.
    writeFileText(folder("outbox/.in-hand.A@OWN"), kText);
    writeFileText(folder("outbox/.in-hand.B@LIVE"), kText);
    writeFileText(folder("outbox/.in-hand.C@DEAD"), kText);
    writeFileText(folder("outbox/.in-hand.OLD"), kText);
    // Records of parts sent, cut short.
    writeFileText(folder("outbox/.new..in-hand.A@OWN"), "\n+36");
    writeFileText(folder("outbox/.new..in-hand.B@LIVE"), "\n+36");
    writeFileText(folder("outbox/.new..in-hand.C@DEAD"), "\n+36");
    // Copies being filed whose in-hand file is gone: whole.
    writeFileText(folder("sent/.new.B@FILING"), kAccepted);
    writeFileText(folder("sent/.new.C@FILED"), kAccepted);
    // A copy being filed whose in-hand file is still there: maybe cut.
    writeFileText(folder("waiting/.new.B@LIVE"), "\n+3630");
    writeFileText(folder("waiting/.new.C@DEAD"), "\n+3630");

    recoverInHandMessages(spool, log);

    EXPECT_EQ(list("outbox"),
              (std::vector<std::string>{".in-hand.B@LIVE", ".new..in-hand.B@LIVE", "DEAD", "OLD",
                                        "OWN"}));
    for (const char* name : {"DEAD", "OLD", "OWN"}) {
        EXPECT_EQ(readFileText(folder(std::string("outbox/") + name)), kText) << name;
    }
    EXPECT_EQ(list("sent"), (std::vector<std::string>{".new.B@FILING", "FILED"}));
    EXPECT_EQ(readFileText(folder("sent/FILED")), kAccepted);
    EXPECT_EQ(list("waiting"), std::vector<std::string>{".new.B@LIVE"});
    const std::string events = log.eventText();
    EXPECT_NE(events.find("Recovering the outgoing messages instance C had in hand: its daemon "
                          "is not running\n"),
              std::string::npos)
        << events;
    EXPECT_EQ(events.find("instance B"), std::string::npos) << events;
    for (const char* name : {"OWN", "DEAD", "OLD"}) {
        EXPECT_NE(events.find("Outgoing message was in hand when the daemon stopped; it goes out "
                              "again (" + folder(std::string("outbox/") + name) + ")\n"),
                  std::string::npos)
            << name;
    }
    EXPECT_NE(events.find("Outgoing message was being filed when the daemon stopped; filed as " +
                          folder("sent/FILED") + "\n"),
              std::string::npos);
    // C's lock was given back, its file as C's daemon left it.
    InstanceLock stopped;
    EXPECT_EQ(stopped.acquireWithoutRecord(spoolDir, "C"), InstanceLock::Result::kLocked);
    EXPECT_EQ(readFileText(spoolDir + "/instance.C.pid"), "4242\n/etc/talvo-smsd/C.ini\n");
}

// The phone accepted these whole before their daemons stopped: filed in
// sent under the message's own name, never sent again; a running
// instance's stays with it.
TEST_F(InHandRecoveryTest, FilesWhatThePhoneAcceptedForOwnAndStoppedInstancesOnly) {
    const std::string accepted = std::string(kAccepted) + kAcceptedLine;
    writeFileText(folder("outbox/.in-hand.A@MINE"), accepted);
    writeFileText(folder("outbox/.in-hand.B@THEIRS"), accepted);
    writeFileText(folder("outbox/.in-hand.C@LEFT"), accepted);

    recoverInHandMessages(spool, log);

    EXPECT_EQ(list("sent"), (std::vector<std::string>{"LEFT", "MINE"}));
    EXPECT_EQ(readFileText(folder("sent/MINE")), kAccepted);
    EXPECT_EQ(readFileText(folder("sent/LEFT")), kAccepted);
    EXPECT_EQ(list("outbox"), std::vector<std::string>{".in-hand.B@THEIRS"});
    // While running, the daemon files only its own instance's.
    writeFileText(folder("outbox/.in-hand.C@LATER"), accepted);
    writeFileText(folder("outbox/.in-hand.A@AGAIN"), accepted);
    EXPECT_EQ(fileAcceptedInHandMessages(spool, log),
              std::vector<std::string>{folder("sent/AGAIN")});
    EXPECT_EQ(list("outbox"),
              (std::vector<std::string>{".in-hand.B@THEIRS", ".in-hand.C@LATER"}));
}

// Two daemons starting at once: one holds the stopped instance's lock (and
// the older versions') while it recovers; the other leaves those files.
TEST_F(InHandRecoveryTest, AStoppedInstanceBeingRecoveredByAnotherDaemonIsLeftAlone) {
    writeFileText(folder("outbox/.in-hand.C@DEAD"), kText);
    writeFileText(folder("outbox/.in-hand.OLD"), kText);
    InstanceLock otherSurvivor;
    InstanceLock olderFiles;
    ASSERT_EQ(otherSurvivor.acquireWithoutRecord(spoolDir, "C"), InstanceLock::Result::kLocked);
    ASSERT_EQ(olderFiles.acquireWithoutRecord(spoolDir, kOlderVersionsLock),
              InstanceLock::Result::kLocked);

    recoverInHandMessages(spool, log);
    EXPECT_EQ(list("outbox"), (std::vector<std::string>{".in-hand.C@DEAD", ".in-hand.OLD"}));
    EXPECT_EQ(log.eventText(), "");

    // Once that daemon is gone too, the next start recovers them.
    otherSurvivor.release();
    olderFiles.release();
    recoverInHandMessages(spool, log);
    EXPECT_EQ(list("outbox"), (std::vector<std::string>{"DEAD", "OLD"}));
}

}  // namespace
