// End-to-end: the outbox, the sent, waiting and deleted folders and the
// return of waiting files to the outbox.
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "server/testing/smsd_fixture.h"
#include "sms/gsm_charset.h"

namespace {

using OutgoingTest = SmsdFixture;

// The PDU the daemon should hand to the phone for `text` to `destination`.
std::string expectedPdu(const std::string& destination, const std::string& text, int* tpduLength) {
    GsmCharset charset;
    char pdu[GsmCharset::kPduSize];
    charset.encodeSubmit(SmsdFixture::kServiceCenter, destination.c_str(), text.c_str(), 1,
                         *tpduLength, pdu, sizeof pdu);
    return pdu;
}

TEST_F(OutgoingTest, ThreeLineFileIsSentAndFiledWithItsReference) {
    startAll();
    writeFileText(folder("outbox/MSGONE"), "\n+36301234567\nHello from the outbox\n");
    std::string sent = folder("sent/MSGONE");
    // The outbox file goes only after the sent file is complete.
    ASSERT_TRUE(waitFor([&] { return !pathExists(folder("outbox/MSGONE")); }, kWaitMs))
        << logEntries();
    EXPECT_EQ(readFileText(sent), "\n+36301234567\nHello from the outbox\n1\n\n6\n-1\n0\n0\n");

    int tpduLength = 0;
    std::string pdu = expectedPdu("+36301234567", "Hello from the outbox", &tpduLength);
    EXPECT_EQ(sim.pdus(), std::vector<std::string>{pdu});
    EXPECT_EQ(countCommands("AT+CMGS=" + std::to_string(tpduLength)), 1);

    std::string path = folder("outbox/MSGONE");
    EXPECT_NE(logEntries().find(entry("Outgoing message found (") + entry(path) +
                                entry(")\n------------------------\n") + entry("+36301234567") +
                                entry("\n") + entry("Hello from the outbox") +
                                entry("\n------------------------\n") +
                                entry("Outgoing message sent (") + entry(path) + entry(")\n")),
              std::string::npos)
        << logEntries();
    EXPECT_EQ(stopDaemon(), 0);
}

TEST_F(OutgoingTest, FailedSendsGoToWaitingThenBackToTheOutboxThenToDeleted) {
    startAll({"--fail-send"});
    // Line 6 is triesLeft: none (6), 2, 1 and 0.
    writeFileText(folder("outbox/SIX"), "\n+36301111111\nsix\n");
    writeFileText(folder("outbox/TWO"), "\n+36302222222\ntwo\n0\n\n2\n");
    writeFileText(folder("outbox/ONE"), "\n+36303333333\none\n0\n\n1\n");
    writeFileText(folder("outbox/ZERO"), "\n+36304444444\nzero\n0\n\n0\n");
    ASSERT_TRUE(waitFor(
        [&] {
            return listDirectory(folder("outbox")).empty() &&
                   listDirectory(folder("waiting")).size() +
                           listDirectory(folder("deleted")).size() ==
                       4;
        },
        kWaitMs))
        << logEntries();
    EXPECT_EQ(fileLine(folder("waiting/SIX"), 5), "5");
    EXPECT_EQ(fileLine(folder("waiting/TWO"), 5), "1");
    EXPECT_EQ(fileLine(folder("deleted/ONE"), 5), "0");
    EXPECT_EQ(fileLine(folder("deleted/ZERO"), 5), "-1");
    EXPECT_EQ(readFileText(folder("waiting/SIX")), "\n+36301111111\nsix\n0\n\n5\n-1\n0\n0\n");
    std::string log = logEntries();
    EXPECT_NE(log.find(entry("Outgoing message waiting to be resent (") +
                       entry(folder("outbox/SIX")) + entry(")\n")),
              std::string::npos);
    EXPECT_NE(
        log.find(entry("Outgoing message deleted (") + entry(folder("outbox/ONE")) + entry(")\n")),
        std::string::npos);

    // After the re-queue interval both waiting files return to the outbox,
    // fail again, and TWO has used its last attempt.
    const std::string lastTry = "\n+36302222222\ntwo\n0\n\n0\n0\n0\n0\n";
    EXPECT_TRUE(waitFor([&] { return readFileText(folder("deleted/TWO")) == lastTry; }, kWaitMs))
        << logEntries();
    EXPECT_TRUE(waitFor([&] { return fileLine(folder("waiting/SIX"), 5) == "4"; }, kWaitMs));
    EXPECT_EQ(logEntries().find("taking action"), std::string::npos);
    EXPECT_EQ(stopDaemon(), 0);
}

TEST_F(OutgoingTest, OutboxFileIsNotTouchedWhileItsLockExists) {
    startAll();
    writeFileText(folder("outbox/LOCKED.lock"), "");
    writeFileText(folder("outbox/LOCKED"), "\n+36301234567\nwait for the lock\n");
    writeFileText(folder("outbox/NAME.lock.x"), "\n+36301234567\nnever sent\n");
    ASSERT_EQ(symlink("/nonexistent", folder("outbox/LINKED.lock").c_str()), 0);
    writeFileText(folder("outbox/LINKED"), "\n+36301234567\nheld by a dangling link\n");
    ASSERT_TRUE(waitPasses(3));
    EXPECT_TRUE(sim.pdus().empty());
    EXPECT_EQ(logEntries().find("Outgoing message found"), std::string::npos);

    ASSERT_EQ(unlink(folder("outbox/LOCKED.lock").c_str()), 0);
    ASSERT_TRUE(waitFor([&] { return isSent("LOCKED"); }, kWaitMs));
    ASSERT_TRUE(waitPasses(2));
    EXPECT_EQ(sim.pdus().size(), 1u);
    EXPECT_TRUE(pathExists(folder("outbox/NAME.lock.x")));
    EXPECT_TRUE(pathExists(folder("outbox/LINKED")));
    EXPECT_EQ(stopDaemon(), 0);
}

TEST_F(OutgoingTest, OnlyRegularFilesOfTheOutboxAreTaken) {
    // The daemon's working directory holds a file of the same name as an
    // outbox file: it must not keep that outbox file from being sent.
    std::string workDir = dir.at("work");
    ASSERT_EQ(mkdir(workDir.c_str(), 0755), 0);
    writeFileText(workDir + "/SAMENAME", "unrelated\n");
    std::string secret = dir.at("secret");
    writeFileText(secret, "\n+36309999999\nsecret text\n");
    startAll({}, 3, -1, workDir);

    ASSERT_EQ(symlink(secret.c_str(), folder("outbox/LINK").c_str()), 0);
    ASSERT_EQ(mkfifo(folder("outbox/FIFO").c_str(), 0600), 0);
    ASSERT_EQ(mkdir(folder("outbox/SUBDIR").c_str(), 0755), 0);
    writeFileText(folder("outbox/SAMENAME"), "\n+36301234567\nsame name\n");
    ASSERT_TRUE(waitFor([&] { return isSent("SAMENAME"); }, kWaitMs)) << logEntries();
    ASSERT_TRUE(waitPasses(2));

    int tpduLength = 0;
    EXPECT_EQ(sim.pdus(),
              std::vector<std::string>{expectedPdu("+36301234567", "same name", &tpduLength)});
    EXPECT_EQ(listDirectory(folder("outbox")),
              (std::vector<std::string>{"FIFO", "LINK", "SUBDIR"}));
    EXPECT_EQ(readFileText(secret), "\n+36309999999\nsecret text\n");
    EXPECT_EQ(readFileText(workDir + "/SAMENAME"), "unrelated\n");
    EXPECT_EQ(stopDaemon(), 0);  // a FIFO did not hang the loop
}

TEST_F(OutgoingTest, PlantedLinksAreLoggedAndNeverFollowed) {
    std::string outside = dir.at("outside");
    writeFileText(outside, "precious\n");
    std::string secret = dir.at("secret");
    writeFileText(secret, "\n+36309999999\nsecret text\n");
    startAll();
    // A link where the sent file would go, and a link in the waiting folder.
    ASSERT_EQ(symlink(outside.c_str(), folder("sent/TRAP").c_str()), 0);
    ASSERT_EQ(symlink(secret.c_str(), folder("waiting/WLINK").c_str()), 0);
    writeFileText(folder("outbox/TRAP"), "\n+36301234567\ntrap\n");
    ASSERT_TRUE(waitForLog(entry("Symbolic link left alone: " + folder("sent/TRAP"))))
        << logEntries();
    EXPECT_TRUE(waitForLog(entry("Outgoing message not sent: it could not be filed afterwards (") +
                           entry(folder("outbox/TRAP")) + entry(")\n")));
    // Once a real waiting file has come back and gone out, the re-queue has
    // run: the waiting link was not followed into the outbox.
    writeFileText(folder("waiting/WREAL"), "\n+36305555555\nback again\n0\n\n5\n");
    ASSERT_TRUE(waitFor([&] { return isSent("WREAL"); }, kWaitMs)) << logEntries();
    EXPECT_EQ(readFileText(outside), "precious\n");
    EXPECT_EQ(readFileText(secret), "\n+36309999999\nsecret text\n");
    EXPECT_EQ(sim.pdus().size(), 1u);  // WREAL only
    EXPECT_EQ(listDirectory(folder("outbox")), std::vector<std::string>{"TRAP"});
    EXPECT_EQ(listDirectory(folder("waiting")), std::vector<std::string>{"WLINK"});
    struct stat status;
    ASSERT_EQ(lstat(folder("sent/TRAP").c_str(), &status), 0);
    EXPECT_TRUE(S_ISLNK(status.st_mode));
    EXPECT_EQ(stopDaemon(), 0);
}

TEST_F(OutgoingTest, MessageIsNotSentWhileItCannotBeFiled) {
    startAll();
    ASSERT_EQ(rmdir(folder("sent").c_str()), 0);
    writeFileText(folder("outbox/NOSENT"), "\n+36301234567\nonly once\n");
    ASSERT_TRUE(waitForLog(entry("Outgoing message not sent: it could not be filed afterwards (") +
                           entry(folder("outbox/NOSENT")) + entry(")\n")));
    ASSERT_TRUE(waitPasses(3));
    EXPECT_TRUE(sim.pdus().empty());
    EXPECT_TRUE(pathExists(folder("outbox/NOSENT")));

    // Once the folder is back, the message goes out exactly once.
    ASSERT_EQ(mkdir(folder("sent").c_str(), 0755), 0);
    ASSERT_TRUE(waitFor([&] { return isSent("NOSENT"); }, kWaitMs));
    ASSERT_TRUE(waitPasses(3));
    EXPECT_EQ(sim.pdus().size(), 1u);
    EXPECT_EQ(stopDaemon(), 0);
}

TEST_F(OutgoingTest, AcceptedMessageIsNeverSentAgainWhenTheDiskIsFull) {
    // No file of the daemon may grow past 1 byte: the sent file cannot be
    // written, so the outbox file itself moves to the sent folder.
    startAll({}, 3, 1);
    const std::string original = "\n+36301234567\nsend me once\n";
    writeFileText(folder("outbox/FULL"), original);
    ASSERT_TRUE(waitFor([&] { return isSent("FULL"); }, kWaitMs));
    ASSERT_TRUE(waitPasses(3));
    EXPECT_EQ(sim.pdus().size(), 1u);
    EXPECT_EQ(readFileText(folder("sent/FULL")), original);
    EXPECT_TRUE(listDirectory(folder("outbox")).empty());
    EXPECT_EQ(stopDaemon(), 0);
}

TEST_F(OutgoingTest, WaitingFileStaysWhenTheOutboxCopyCannotBeWritten) {
    startAll({}, 3, 1);
    const std::string waiting = "\n+36301234567\nwaiting\n0\n\n3\n-1\n0\n0\n";
    writeFileText(folder("waiting/HOLD"), waiting);
    ASSERT_TRUE(
        waitFor([&] { return daemon.output().find("Cannot create sms file") != std::string::npos; },
                kWaitMs))
        << daemon.output();
    EXPECT_EQ(readFileText(folder("waiting/HOLD")), waiting);
    EXPECT_TRUE(listDirectory(folder("outbox")).empty());
    EXPECT_TRUE(sim.pdus().empty());
    EXPECT_EQ(stopDaemon(), 0);
}

}  // namespace
