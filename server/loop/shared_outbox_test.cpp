// Two daemons, each with its own phone and instance, sending one outbox on
// one spool: every message is taken in hand by one of them only, under a
// name that says which, and what one holds the other passes over quietly.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "server/loop/entry_notice.h"
#include "server/loop/incoming.h"
#include "server/loop/outgoing.h"
#include "server/loop/requeue.h"
#include "server/loop/testing/phase_fixture.h"
#include "spool/in_hand_recovery.h"

namespace {

// The fixture's daemon is instance A; B shares its spool and settings.
class SharedOutboxTest : public PhaseFixture {
  protected:
    SharedOutboxTest() {
        for (const char* instance : {"A", "B"}) {
            writeFileText(spoolDir + "/instance." + instance + ".pid", "1\n\n");
        }
        spool.setInstance("A");
        spoolB.setInstance("B");
    }

    std::string logEntriesB() const { return logEntriesOf(logPathB); }
    // The messages a phone was given, by their text (the last word of a
    // send command before the service centre).
    static std::vector<std::string> sentTexts(const FakePhone& phone) {
        std::vector<std::string> texts;
        for (const std::string& command : phone.commands) {
            if (command.compare(0, 5, "send ") != 0) continue;
            const size_t end = command.find(" [");
            const size_t start = command.rfind(' ', end - 1) + 1;
            texts.push_back(command.substr(start, end - start));
        }
        return texts;
    }

    std::string logPathB = dir.at("smslogB");
    EventLog logB{logPathB.c_str()};
    FakePhone phoneB;
    Spool spoolB{spoolDir.c_str()};
    OutboxNotes notesB;
    PollingContext contextB{phoneB, spoolB, logB, settings, form, [] { return false; }, notesB};
};

// While A's phone sends the oldest message, B takes the next ones: never the
// one A holds, and without a word about it.
TEST_F(SharedOutboxTest, AMessageInHandOfOneDaemonIsNeverTakenByTheOther) {
    const std::vector<std::string> names = {"M1", "M2", "M3", "M4", "M5"};
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string path = folder("outbox/" + names[i]);
        writeFileText(path, "\n+36301234567\n" + names[i] + "\n");
        const struct timespec times[2] = {{1000 + static_cast<time_t>(i), 0},
                                          {1000 + static_cast<time_t>(i), 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    }
    std::vector<std::string> outboxDuringSend;
    int sendsOfB = -1;
    phone.onSend = [&] {
        if (sendsOfB >= 0) return;
        outboxDuringSend = listDirectory(folder("outbox"));
        sendsOfB = sendOutbox(contextB);
    };
    EXPECT_EQ(sendOutbox(context, 1), 1);

    EXPECT_EQ(outboxDuringSend, (std::vector<std::string>{".in-hand.A@M1", "M2", "M3", "M4", "M5"}));
    EXPECT_EQ(sendsOfB, 4);
    EXPECT_EQ(sentTexts(phone), std::vector<std::string>{"M1"});
    EXPECT_EQ(sentTexts(phoneB), (std::vector<std::string>{"M2", "M3", "M4", "M5"}));
    EXPECT_EQ(listDirectory(folder("sent")), names);
    EXPECT_EQ(listDirectory(folder("outbox")), std::vector<std::string>{});
    EXPECT_EQ(logEntriesB().find("M1"), std::string::npos) << logEntriesB();
    // Nothing is left for A.
    EXPECT_EQ(sendOutbox(context), 0);
    EXPECT_EQ(phone.count("send"), 1);
}

// B read the message, then A took it in hand first: B's claim finds nothing
// to take and B says nothing of it, holds nothing back, sends nothing.
TEST_F(SharedOutboxTest, AClaimLostToTheOtherDaemonIsQuiet) {
    writeFileText(folder("outbox/RACE"), "\n+36301234567\nrace\n");
    OutboxEntry entryB;
    ASSERT_TRUE(pickOutboxEntry(contextB, "RACE", entryB));
    EXPECT_EQ(entryB.inHandPath, folder("outbox/.in-hand.B@RACE"));
    const std::string logBeforeClaim = logEntriesB();

    EXPECT_EQ(sendOutbox(context), 1);
    EXPECT_FALSE(takeInHand(contextB, entryB));
    EXPECT_EQ(logEntriesB(), logBeforeClaim);
    EXPECT_FALSE(notesB.isUnmovable("RACE", entryVersion(folder("outbox/RACE"))));
    EXPECT_EQ(phoneB.count("send"), 0);
    EXPECT_EQ(listDirectory(folder("sent")), std::vector<std::string>{"RACE"});
    // A new message of the same name is B's to take as any other.
    writeFileText(folder("outbox/RACE"), "\n+36301234567\nagain\n");
    EXPECT_EQ(sendOutbox(contextB), 1);
    EXPECT_EQ(sentTexts(phoneB), std::vector<std::string>{"again"});
}

// A temporary refusal files the message in the shared waiting folder: the
// other daemon's re-queue puts it back in the outbox, and its phone sends it.
TEST_F(SharedOutboxTest, AMessageOneModemRefusedForNowGoesOutThroughTheOther) {
    writeFileText(folder("outbox/BUSY"), "\n+36301234567\nbusy\n");
    phone.sendAnswers = {-1};
    phone.refusal = 42;  // congestion: a temporary cause
    EXPECT_EQ(sendOutbox(context), 1);
    ASSERT_EQ(listDirectory(folder("waiting")), std::vector<std::string>{"BUSY"});

    std::time_t lastRequeue = 0;
    requeueWaiting(contextB, lastRequeue, 1000);
    EXPECT_EQ(sendOutbox(contextB), 1);
    EXPECT_EQ(sentTexts(phoneB), std::vector<std::string>{"busy"});
    EXPECT_EQ(listDirectory(folder("sent")), std::vector<std::string>{"BUSY"});
    EXPECT_EQ(listDirectory(folder("waiting")), std::vector<std::string>{});
}

// A message that names its modem goes through that one; the other daemon
// leaves it without a word, and takes the messages that name none.
TEST_F(SharedOutboxTest, AMessageNamingItsModemIsLeftToThatModemsDaemon) {
    const std::string nine = "\n+36301234567\nfor B\n\n\n\n\n\n\n";
    writeFileText(folder("outbox/FORB"), nine + "Modem: B\n");
    writeFileText(folder("outbox/ANY"), "\n+36301234567\nany\n");
    EXPECT_EQ(sendOutbox(context), 1);
    EXPECT_EQ(sentTexts(phone), std::vector<std::string>{"any"});
    EXPECT_EQ(logEntries().find("FORB"), std::string::npos) << logEntries();
    EXPECT_EQ(listDirectory(folder("outbox")), std::vector<std::string>{"FORB"});
    // Left alone on the next passes too.
    EXPECT_EQ(sendOutbox(context), 0);

    EXPECT_EQ(sendOutbox(contextB), 1);
    EXPECT_EQ(sentTexts(phoneB), std::vector<std::string>{"B"});
    EXPECT_EQ(listDirectory(folder("sent")), (std::vector<std::string>{"ANY", "FORB"}));
    EXPECT_EQ(readFileText(folder("sent/FORB")).find("Modem:"), std::string::npos);
}

// A received message names the modem that took it in (a line after its
// own) while another instance's daemon runs on the spool; a daemon alone on
// its spool files it as ever.
TEST_F(SharedOutboxTest, AReceivedMessageNamesItsModemWhileTheSpoolIsShared) {
    // Alone: B's daemon is gone (the process its file names ended); the
    // lock that guards the recovery of the older versions' files is no
    // instance's.
    const pid_t gone = fork();
    if (gone == 0) _exit(0);
    ASSERT_EQ(waitpid(gone, nullptr, 0), gone);
    writeFileText(spoolDir + "/instance.B.pid", std::to_string(gone) + "\n\n");
    writeFileText(spoolDir + "/instance." + kOlderVersionsLock + ".pid",
                  std::to_string(getppid()) + "\n\n");
    drawNames({"ALONEAAAAA", "SHAREDAAAA"});
    phone.putMessage(1, "+36701234567", "hello");
    pollSimSlots(context, 1);
    const std::string alone = readFileText(folder("inbox/ALONEAAAAA"));
    EXPECT_EQ(alone.find("Modem:"), std::string::npos) << alone;

    // B's daemon runs.
    writeFileText(spoolDir + "/instance.B.pid", std::to_string(getppid()) + "\n\n");
    phone.putMessage(1, "+36701234567", "hello");
    pollSimSlots(context, 1);
    EXPECT_EQ(readFileText(folder("inbox/SHAREDAAAA")), alone + "Modem: A\n");
}

}  // namespace
