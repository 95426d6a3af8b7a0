// The second and third phases of a pass, sendOutbox and requeueWaiting, on a
// scripted phone and a spool tree on a temporary directory.
#include "server/outgoing.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "server/testing/file_size_limit.h"
#include "server/testing/phase_fixture.h"

namespace {

using OutgoingTest = PhaseFixture;

// The path, the closing parenthesis and the ruler each form one log entry, in the same order that
// pickOutboxEntry logs them.
const char kFoundRuler[] = ")\n------------------------\n";
const char kRuler[] = "\n------------------------\n";

TEST_F(OutgoingTest, SentMessageIsFiledWithItsReference) {
    writeFileText(folder("outbox/MSGONE"), "\n+36301234567\nHello from the outbox\n");
    phone.sendAnswers = {57};
    SmsMessage record;
    sendOutbox(context, record);

    EXPECT_EQ(phone.commands,
              std::vector<std::string>{"send +36301234567 Hello from the outbox [+36309888000 1]"});
    EXPECT_EQ(readFileText(folder("sent/MSGONE")),
              "\n+36301234567\nHello from the outbox\n57\n\n6\n-1\n0\n0\n");
    EXPECT_EQ(listDirectory(folder("outbox")), std::vector<std::string>{});
    const std::string path = folder("outbox/MSGONE");
    EXPECT_EQ(logEntries(), entry("Outgoing message found (") + entry(path) + entry(kFoundRuler) +
                                entry("+36301234567") + entry("\n") +
                                entry("Hello from the outbox") + entry(kRuler) +
                                entry("Outgoing message sent (") + entry(path) + entry(")\n"));
}

TEST_F(OutgoingTest, FailedSendGoesToWaitingWhileTriesAreLeftElseToDeleted) {
    struct Case {
        const char* name;
        const char* outboxText;  // line 6 is triesLeft
        const char* filedAs;
        const char* filedText;
        const char* logOpening;
    };
    const Case cases[] = {
        {"SIX", "\n+36301111111\nsix\n", "waiting/SIX", "\n+36301111111\nsix\n0\n\n5\n-1\n0\n0\n",
         "Outgoing message waiting to be resent ("},
        {"TWO", "\n+36302222222\ntwo\n0\n\n2\n", "waiting/TWO",
         "\n+36302222222\ntwo\n0\n\n1\n0\n0\n0\n", "Outgoing message waiting to be resent ("},
        {"ONE", "\n+36303333333\none\n0\n\n1\n", "deleted/ONE",
         "\n+36303333333\none\n0\n\n0\n0\n0\n0\n", "Outgoing message deleted ("},
        {"ZERO", "\n+36304444444\nzero\n0\n\n0\n", "deleted/ZERO",
         "\n+36304444444\nzero\n0\n\n-1\n0\n0\n0\n", "Outgoing message deleted ("},
        {"LOWEST", "\n+36305555555\nlowest\n0\n\n-2147483648\n", "deleted/LOWEST",
         "\n+36305555555\nlowest\n0\n\n-2147483648\n0\n0\n0\n", "Outgoing message deleted ("},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFileText(folder(std::string("outbox/") + c.name), c.outboxText);
        phone.sendAnswers = {-1};
        SmsMessage record;
        sendOutbox(context, record);
        EXPECT_EQ(readFileText(folder(c.filedAs)), c.filedText);
        EXPECT_FALSE(pathExists(folder(std::string("outbox/") + c.name)));
        EXPECT_NE(logEntries().find(entry(c.logOpening) +
                                    entry(folder(std::string("outbox/") + c.name)) + entry(")\n")),
                  std::string::npos);
    }
}

// LOCKED waits for its lock file, and a dangling LINKED.lock still holds LINKED. NAME.lock.x holds
// the lock suffix, LINK is a symlink, FIFO is a fifo and SUBDIR a directory, so none of these is
// sent.
TEST_F(OutgoingTest, OnlyCompleteRegularFilesAreTaken) {
    std::string secret = dir.at("secret");
    writeFileText(secret, "\n+36309999999\nsecret text\n");
    writeFileText(folder("outbox/LOCKED.lock"), "");
    writeFileText(folder("outbox/LOCKED"), "\n+36301234567\nwait for the lock\n");
    writeFileText(folder("outbox/NAME.lock.x"), "\n+36301234567\nnever sent\n");
    ASSERT_EQ(symlink("/nonexistent", folder("outbox/LINKED.lock").c_str()), 0);
    writeFileText(folder("outbox/LINKED"), "\n+36301234567\nheld by a dangling link\n");
    ASSERT_EQ(symlink(secret.c_str(), folder("outbox/LINK").c_str()), 0);
    ASSERT_EQ(mkfifo(folder("outbox/FIFO").c_str(), 0600), 0);
    ASSERT_EQ(mkdir(folder("outbox/SUBDIR").c_str(), 0755), 0);
    // A file of an outbox name in the working directory must not matter.
    writeFileText(dir.at("SAMENAME"), "unrelated\n");
    writeFileText(folder("outbox/SAMENAME"), "\n+36301234567\nsame name\n");
    char oldDir[4096];
    ASSERT_NE(getcwd(oldDir, sizeof oldDir), nullptr);
    // With the working directory holding an unrelated SAMENAME, this checks that outbox paths are
    // built from the spool and not taken relative to the working directory.
    ASSERT_EQ(chdir(dir.path().c_str()), 0);

    SmsMessage record;
    sendOutbox(context, record);
    // Only SAMENAME goes out on the first pass.
    EXPECT_EQ(phone.commands,
              std::vector<std::string>{"send +36301234567 same name [+36309888000 1]"});
    EXPECT_EQ(logEntries().find("Outgoing message found (" + folder("outbox/LOCKED")),
              std::string::npos);

    // Once the lock file is gone, LOCKED is sent on the next pass.
    ASSERT_EQ(unlink(folder("outbox/LOCKED.lock").c_str()), 0);
    sendOutbox(context, record);
    ASSERT_EQ(chdir(oldDir), 0);
    EXPECT_EQ(phone.count("send"), 2);
    EXPECT_EQ(listDirectory(folder("sent")), (std::vector<std::string>{"LOCKED", "SAMENAME"}));
    EXPECT_EQ(listDirectory(folder("outbox")),
              (std::vector<std::string>{"FIFO", "LINK", "LINKED", "LINKED.lock", "NAME.lock.x",
                                        "SUBDIR"}));
    EXPECT_EQ(readFileText(secret), "\n+36309999999\nsecret text\n");
    EXPECT_EQ(readFileText(dir.at("SAMENAME")), "unrelated\n");
}

TEST_F(OutgoingTest, MessageIsNotSentWhileItCannotBeFiled) {
    std::string outside = dir.at("outside");
    writeFileText(outside, "precious\n");
    struct Case {
        const char* name;
        std::function<void()> block;    // makes filing impossible
        std::function<void()> unblock;  // and possible again
    };
    // NOSENT removes the sent folder, TRAP puts a symlink where the sent file would go, and NOWAIT
    // removes waiting, which is where a failure with the default tries would file.
    const Case cases[] = {
        {"NOSENT", [&] { ASSERT_EQ(rmdir(folder("sent").c_str()), 0); },
         [&] { ASSERT_EQ(mkdir(folder("sent").c_str(), 0755), 0); }},
        {"TRAP", [&] { ASSERT_EQ(symlink(outside.c_str(), folder("sent/TRAP").c_str()), 0); },
         [&] { ASSERT_EQ(unlink(folder("sent/TRAP").c_str()), 0); }},
        {"NOWAIT", [&] { ASSERT_EQ(rmdir(folder("waiting").c_str()), 0); },
         [&] { ASSERT_EQ(mkdir(folder("waiting").c_str(), 0755), 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The phone is reset so that each case counts only its own sends.
        phone = FakePhone();
        const std::string path = folder(std::string("outbox/") + c.name);
        writeFileText(path, "\n+36301234567\nonly once\n");
        c.block();
        SmsMessage record;
        // The second pass shows that the blocked entry is not sent on a later pass either.
        sendOutbox(context, record);
        sendOutbox(context, record);
        EXPECT_EQ(phone.count("send"), 0);
        EXPECT_TRUE(pathExists(path));
        EXPECT_NE(logEntries().find(
                      entry("Outgoing message not sent: it could not be filed afterwards (") +
                      entry(path) + entry(")\n")),
                  std::string::npos)
            << logEntries();

        c.unblock();
        sendOutbox(context, record);
        // Two passes after unblocking still give a single send, because the first one files the
        // entry out of the outbox.
        sendOutbox(context, record);
        EXPECT_EQ(phone.count("send"), 1);
        EXPECT_TRUE(pathExists(folder(std::string("sent/") + c.name)));
    }
    // The symlink's target is never written through.
    EXPECT_EQ(readFileText(outside), "precious\n");
    EXPECT_NE(logEntries().find(entry("Symbolic link left alone: " + folder("sent/TRAP"))),
              std::string::npos);
}

TEST_F(OutgoingTest, AcceptedMessageIsNeverSentAgainWhenTheDiskIsFull) {
    const std::string original = "\n+36301234567\nsend me once\n";
    writeFileText(folder("outbox/FULL"), original);
    // With a 1-byte limit, the sent file cannot be written, so the outbox file is moved into sent
    // unchanged; the second pass finds the outbox empty and the send count stays at 1.
    EXPECT_TRUE(runWithFileSizeLimit(1, [&] {
        SmsMessage record;
        sendOutbox(context, record);
        sendOutbox(context, record);
        return phone.count("send") == 1;
    }));
    EXPECT_EQ(readFileText(folder("sent/FULL")), original);
    EXPECT_EQ(listDirectory(folder("outbox")), std::vector<std::string>{});
}

TEST_F(OutgoingTest, SendsOldestFirstAndAtMostAFewPerPass) {
    // Modification times out of name order: the oldest goes first.
    const char* names[] = {"NEWEST", "MIDDLE", "OLDEST", "ALSOOLD", "FIFTH"};
    // OLDEST and ALSOOLD share time 1000, and ALSOOLD goes first. The order is then MIDDLE at 3000
    // and FIFTH at 4000, and the cap of 4 leaves NEWEST at 5000 in the outbox.
    const time_t times[] = {5000, 3000, 1000, 1000, 4000};
    for (int i = 0; i < 5; ++i) {
        std::string path = folder(std::string("outbox/") + names[i]);
        // The last digit of the recipient is the name's index, so the expected commands can tell
        // the entries apart.
        writeFileText(path,
                      std::string("\n+3630123456") + std::to_string(i) + "\n" + names[i] + "\n");
        struct timespec stamps[2] = {{times[i], 0}, {times[i], 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), stamps, 0), 0);
    }
    SmsMessage record;
    sendOutbox(context, record);
    ASSERT_EQ(kMaxSendsPerPass, 4);
    EXPECT_EQ(phone.commands, (std::vector<std::string>{
                                  "send +36301234563 ALSOOLD [+36309888000 1]",
                                  "send +36301234562 OLDEST [+36309888000 1]",
                                  "send +36301234561 MIDDLE [+36309888000 1]",
                                  "send +36301234564 FIFTH [+36309888000 1]",
                              }));
    EXPECT_EQ(listDirectory(folder("outbox")), std::vector<std::string>{"NEWEST"});
    // The next pass sends the one entry left, making 5 in all.
    sendOutbox(context, record);
    EXPECT_EQ(phone.count("send"), 5);
}

TEST_F(OutgoingTest, PhoneIsHeldFromTheSendUntilTheMessageIsFiled) {
    writeFileText(folder("outbox/HELD"), "\n+36301234567\nheld\n");
    std::vector<std::string> seenAtRelease;
    // The outbox and sent folders are looked at as the phone is released: by then HELD must be in
    // sent and gone from the outbox, which shows that filing ended before the release.
    phone.onRelease = [&] {
        seenAtRelease = listDirectory(folder("sent"));
        seenAtRelease.push_back(pathExists(folder("outbox/HELD")) ? "still in outbox" : "gone");
    };
    // The phone must already be held when the send happens.
    phone.onSend = [&] { EXPECT_EQ(phone.holdEvents, std::vector<std::string>{"hold"}); };
    SmsMessage record;
    sendOutbox(context, record);
    EXPECT_EQ(phone.holdEvents, (std::vector<std::string>{"hold", "release"}));
    EXPECT_EQ(seenAtRelease, (std::vector<std::string>{"HELD", "gone"}));
}

TEST_F(OutgoingTest, NoEntryIsTakenOnceAStopIsRequested) {
    writeFileText(folder("outbox/FIRST"), "\n+36301111111\nfirst\n");
    writeFileText(folder("outbox/SECOND"), "\n+36302222222\nsecond\n");
    // The stop is requested after the first phone command, and sendOutbox checks for it before
    // taking the second entry.
    stopAfterCommands(1);
    SmsMessage record;
    sendOutbox(context, record);
    EXPECT_EQ(phone.count("send"), 1);
    EXPECT_EQ(listDirectory(folder("outbox")).size(), 1u);
}

TEST_F(OutgoingTest, RequeueReturnsWaitingFilesToTheOutbox) {
    const std::string waiting = "\n+36301234567\nback again\n0\n\n5\n-1\n0\n0\n";
    writeFileText(folder("waiting/WREAL"), waiting);
    std::string secret = dir.at("secret");
    writeFileText(secret, "\n+36309999999\nsecret text\n");
    // The symlinked waiting entry is left in place and its target is untouched.
    ASSERT_EQ(symlink(secret.c_str(), folder("waiting/WLINK").c_str()), 0);

    SmsMessage record;
    std::time_t lastRequeue = 0;
    requeueWaiting(context, record, lastRequeue, 123456);
    EXPECT_EQ(lastRequeue, 123456);
    EXPECT_EQ(readFileText(folder("outbox/WREAL")), waiting);
    EXPECT_EQ(listDirectory(folder("waiting")), std::vector<std::string>{"WLINK"});
    EXPECT_EQ(listDirectory(folder("outbox")), std::vector<std::string>{"WREAL"});
    EXPECT_EQ(readFileText(secret), "\n+36309999999\nsecret text\n");
    // A requeue never uses the phone.
    EXPECT_TRUE(phone.commands.empty());
}

TEST_F(OutgoingTest, WaitingFileStaysWhenTheOutboxCopyCannotBeWritten) {
    const std::string waiting = "\n+36301234567\nwaiting\n0\n\n3\n-1\n0\n0\n";
    writeFileText(folder("waiting/HOLD"), waiting);
    // 30 bytes: too few for the outbox copy, enough for the report on the
    // captured standard output.
    testing::internal::CaptureStdout();
    // 30 bytes is too few for the outbox copy but enough for the captured report, so the write
    // fails and the waiting file must stay.
    EXPECT_TRUE(runWithFileSizeLimit(30, [&] {
        SmsMessage record;
        std::time_t lastRequeue = 0;
        requeueWaiting(context, record, lastRequeue, 1000);
        return true;
    }));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Cannot create sms file");
    EXPECT_EQ(readFileText(folder("waiting/HOLD")), waiting);
    // No outbox file is left behind, partial or whole.
    EXPECT_EQ(listDirectory(folder("outbox")), std::vector<std::string>{});
}

TEST(RequeueTimerTest, IsDueOnceTheIntervalHasPassed) {
    struct Case {
        std::time_t lastRequeue;
        std::time_t lastPassEnd;
        bool due;
    };
    // With an interval of 900, a gap of 899 is not due, a gap of exactly 900 is due, and a
    // negative gap is never due.
    const Case cases[] = {{1000, 1000, false},
                          {1000, 1899, false},
                          {1000, 1900, true},
                          {1000, 5000, true},
                          {2000, 1000, false}};
    for (const Case& c : cases)
        EXPECT_EQ(isRequeueDue(c.lastRequeue, c.lastPassEnd, 900), c.due)
            << c.lastRequeue << " " << c.lastPassEnd;
}

}  // namespace
