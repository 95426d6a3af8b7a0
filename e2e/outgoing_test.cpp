// End-to-end: messages going out through the outbox to the simulated modem.
#include <string>

#include "e2e/testing/smsd_fixture.h"

namespace {

using OutgoingTest = SmsdFixture;

// The SMS-SUBMIT for "Hello from the outbox" to +36301234567 through the
// service centre +36309888000, status report requested; python3-gammu
// decodes it to exactly these fields.
const char kHelloPdu[] =
    "07916303898800F021000B916303214365F7000015C8329BFD0699E5EF36888E2E83DE75BAF88D07";

TEST_F(OutgoingTest, ThreeLineFileIsSentAndFiledWithItsReference) {
    startAll();
    writeFileText(folder("outbox/MSGONE"), "\n+36301234567\nHello from the outbox\n");
    std::string sent = folder("sent/MSGONE");
    // The sent file appears only complete, and the outbox file is gone by then.
    ASSERT_TRUE(waitFor([&] { return pathExists(sent); }, kWaitMs)) << logEntries();
    EXPECT_FALSE(pathExists(folder("outbox/MSGONE")));
    EXPECT_EQ(readFileText(sent), "\n+36301234567\nHello from the outbox\n1\n\n6\n-1\n0\n0\n");

    EXPECT_EQ(sim.pdus(), std::vector<std::string>{kHelloPdu});
    EXPECT_EQ(countCommands("AT+CMGS=32"), 1);  // the PDU without its 8 service-centre octets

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

}  // namespace
