// End-to-end: four daemons, each with its own simulated modem, on one
// spool. Each takes outbox messages by a claim in its own instance's name:
// together they drain the outbox with every message accepted by exactly
// one modem, once, even when one daemon is killed in the middle of a send
// (its message in hand, the modem's prompt not yet given) and started
// again, which recovers its own message and sends it.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "e2e/testing/smsd_fixture.h"

namespace {

constexpr int kDaemons = 4;
constexpr int kMessages = 200;

class SharedSpoolTest : public SmsdFixture {
  protected:
    // Starts daemon `index` on modem `index`'s device with its own settings
    // file; its standard output goes to its own folder (`run` tells a
    // restart from the first start).
    void launch(int index, const std::string& run) {
        const std::string settings = dir.at("smsd" + std::to_string(index) + ".ini");
        writeFileText(settings, "[gsmDevice]\n"
                                "deviceFile = " + sims[index].device() + "\n"
                                "speed = 19200\n"
                                "memorysize = 1\n"
                                "sendPause = 0\n"
                                "[phoneNumbers]\n"
                                "serviceCenter = " + std::string(kServiceCenter) + "\n"
                                "phoneNumber = " + std::string(kOwnNumber) + "\n"
                                "[directories]\n"
                                "spool = " + spool + "\n");
        const std::string output = dir.at("out" + std::to_string(index) + run);
        ASSERT_EQ(mkdir(output.c_str(), 0755), 0);
        daemons[index] = std::make_unique<DaemonProcess>(output);
        ASSERT_TRUE(daemons[index]->start(shippedDaemon(), {settings}));
    }
    // Waits until daemon `index` runs its polling loop.
    void waitUntilRunning(int index) {
        ASSERT_TRUE(waitFor(
            [&] {
                return daemons[index]->output().find("Device monitor thread started for") !=
                       std::string::npos;
            },
            kWaitMs))
            << daemons[index]->output() << daemons[index]->errors();
    }

    // The instance of modem `index`: its device's name, '/' and all but the
    // last name taken off, other characters as '_'.
    std::string instanceOf(int index) const {
        std::string name = sims[index].device().substr(sims[index].device().rfind('/') + 1);
        return "pts_" + name;
    }

    // Queues message `index` as a client does: written whole elsewhere,
    // then moved in.
    void queue(int index) {
        char name[16];
        std::snprintf(name, sizeof name, "MSG%03d", index);
        const std::string staged = dir.at(std::string("staging/") + name);
        writeFileText(staged, "\n+36301234567\n" + std::string(name) + "\n");
        ASSERT_EQ(std::rename(staged.c_str(), folder(std::string("outbox/") + name).c_str()), 0);
    }

    // The messages filed in sent (not the copies still being filed).
    size_t sentCount() const {
        size_t count = 0;
        for (const std::string& name : listDirectory(folder("sent"))) count += name[0] != '.';
        return count;
    }

    SimProcess sims[kDaemons];
    std::unique_ptr<DaemonProcess> daemons[kDaemons];
};

TEST_F(SharedSpoolTest, FourDaemonsDrainOneOutboxEachMessageAcceptedOnceThoughOneIsKilled) {
    ASSERT_EQ(mkdir(dir.at("staging").c_str(), 0755), 0);
    for (int i = 0; i < kDaemons; ++i) ASSERT_TRUE(sims[i].start());
    for (int i = 0; i < kDaemons; ++i) launch(i, "");
    for (int i = 0; i < kDaemons; ++i) waitUntilRunning(i);

    // The first message shows the length every message's prompt asks for
    // (they are all as long).
    queue(0);
    ASSERT_TRUE(waitFor([&] { return isSent("MSG000"); }, kWaitMs)) << logEntries();
    std::string prompt;
    for (const SimProcess& sim : sims) {
        for (const std::string& command : sim.commands())
            if (command.compare(0, 8, "AT+CMGS=") == 0) prompt = command;
    }
    ASSERT_FALSE(prompt.empty());
    // The victim's next prompt comes 3 s late: it then holds a message in
    // hand and its modem has not got the PDU.
    constexpr int kVictim = 1;
    ASSERT_TRUE(sims[kVictim].late(prompt, 3000));
    for (int i = 1; i < kMessages; ++i) queue(i);
    ASSERT_TRUE(sims[kVictim].waitForLog("LATE " + prompt + " 3000", kWaitMs));
    const std::string inHandPrefix = ".in-hand." + instanceOf(kVictim) + "@";
    std::string inHand;
    for (const std::string& name : listDirectory(folder("outbox")))
        if (name.compare(0, inHandPrefix.size(), inHandPrefix) == 0) inHand = name;
    ASSERT_FALSE(inHand.empty()) << "no " << inHandPrefix << "* in the outbox";
    ASSERT_TRUE(daemons[kVictim]->signal(SIGKILL));
    daemons[kVictim]->waitForExit(kWaitMs);
    const std::string victimMessage = inHand.substr(inHandPrefix.size());

    // The others drain the rest and leave the victim's message alone.
    ASSERT_TRUE(waitFor(
        [&] { return sentCount() == static_cast<size_t>(kMessages - 1); }, kWaitMs))
        << sentCount();
    EXPECT_EQ(listDirectory(folder("outbox")), std::vector<std::string>{inHand});

    // Started again, the victim recovers its own message and sends it.
    launch(kVictim, "again");
    ASSERT_TRUE(waitFor(
        [&] { return sentCount() == static_cast<size_t>(kMessages); }, kWaitMs))
        << sentCount();
    EXPECT_TRUE(waitForLog("Outgoing message was in hand when the daemon stopped; it goes out "
                           "again (" + folder("outbox/" + victimMessage) + ")"))
        << logEntries();
    EXPECT_EQ(listDirectory(folder("outbox")), std::vector<std::string>{});

    std::map<std::string, int> acceptances;
    for (int i = 0; i < kDaemons; ++i) {
        const std::vector<SubmittedPdu> accepted = sims[i].accepted();
        // The victim's share may be none: its one message in hand went back
        // to the shared outbox.
        if (i != kVictim) {
            EXPECT_FALSE(accepted.empty()) << "modem " << i << " sent nothing";
        }
        for (const SubmittedPdu& pdu : accepted) ++acceptances[pdu.text];
    }
    EXPECT_EQ(acceptances.size(), static_cast<size_t>(kMessages));
    for (const auto& [text, times] : acceptances) EXPECT_EQ(times, 1) << text;
    for (int i = 0; i < kMessages; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "MSG%03d", i);
        EXPECT_EQ(acceptances[name], 1) << name;
        EXPECT_TRUE(pathExists(folder(std::string("sent/") + name))) << name;
    }
    for (auto& daemon : daemons) {
        daemon->signal(SIGTERM);
        EXPECT_EQ(daemon->waitForExit(kWaitMs), 0);
    }
}

}  // namespace
