// End-to-end: messages and status reports coming in through the SIM slots.
#include <string>

#include "e2e/testing/smsd_fixture.h"

namespace {

using IncomingTest = SmsdFixture;

const char kSpoolName[] = "AAAAAAAAAA";
const char kTimeStamp[] = "20dd-dd-dd dd:dd:dd";

// Waits for exactly one file in `path` and returns its name.
std::string waitForOneFile(const std::string& path) {
    std::string name;
    waitFor(
        [&] {
            std::vector<std::string> names = listDirectory(path);
            if (names.size() != 1 || names[0].find(".lock") != std::string::npos) return false;
            name = names[0];
            return true;
        },
        SmsdFixture::kWaitMs);
    return name;
}

TEST_F(IncomingTest, ReceivedMessageIsFiledInTheInboxAndItsSlotDeleted) {
    startAll({}, 10);
    ASSERT_TRUE(waitPasses(1));
    ASSERT_EQ(sim.deliver("+36701234567", "Hello there"), 1);
    std::string name = waitForOneFile(folder("inbox"));
    ASSERT_TRUE(matchesShape(name, kSpoolName)) << name;
    std::string path = folder("inbox/" + name);
    ASSERT_TRUE(waitFor([&] { return !sim.slotFilled(1); }, kWaitMs));
    EXPECT_EQ(countCommands("AT+CMGD=1"), 1);

    std::string content = readFileText(path);
    std::vector<std::string> lines = fileLines(path);
    ASSERT_EQ(lines.size(), 9u) << content;
    EXPECT_EQ(lines[0], "+36701234567");
    EXPECT_EQ(lines[1], kOwnNumber);
    EXPECT_EQ(lines[2], "Hello there");
    EXPECT_EQ(lines[3], "0");
    EXPECT_TRUE(matchesShape(lines[4], kTimeStamp)) << lines[4];
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 5, lines.end()),
              (std::vector<std::string>{"6", "1", "0", "0"}));

    // The text form logged is the file's content.
    EXPECT_NE(
        logEntries().find(entry("Incoming message found....\n") + entry("Incoming message (") +
                          entry(path) + entry(")\n------------------------\n") + entry(content) +
                          entry("\n------------------------\n")),
        std::string::npos)
        << logEntries();
    ASSERT_TRUE(waitPasses(2));
    EXPECT_EQ(listDirectory(folder("inbox")), std::vector<std::string>{name});
    EXPECT_EQ(countCommands("AT+CMGD=1"), 1);
    EXPECT_EQ(stopDaemon(), 0);
}

TEST_F(IncomingTest, FullDiskLeavesTheMessageOnTheSim) {
    // No file of the daemon may grow past 1 byte: the message file cannot be
    // written whole, so the slot must stay and no partial file may remain.
    startAll({}, 3, 1);
    ASSERT_EQ(sim.deliver("+36701234567", "keep me on the SIM"), 1);
    ASSERT_TRUE(waitPasses(3));
    EXPECT_TRUE(sim.slotFilled(1));
    EXPECT_EQ(countCommands("AT+CMGD=1"), 0);
    EXPECT_EQ(listDirectory(folder("inbox")).size(), 0u);
    EXPECT_EQ(stopDaemon(), 0);
}

}  // namespace
