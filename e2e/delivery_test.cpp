// End-to-end: delivery tracking with the real daemon against a simulated
// modem whose network reports on every message it took (auto-report): each
// report is matched to its sent message, a long message's parts all count,
// two recipients may share a reference, and a report on no message known is
// filed as always.
#include <sys/stat.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "e2e/testing/smsd_fixture.h"

namespace {

class DeliveryTest : public SmsdFixture {
  protected:
    DeliveryTest() {
        deviceSettings = "sendPause = 0\nreportWindow = 48\n";
        extraSettings = "[messages]\ncharset = utf-8\n";
    }
};

TEST_F(DeliveryTest, ReportsAreMatchedToSingleAndMultiPartMessages) {
    startAll({"--set", "auto-report=delivered", "--set", "auto-report-delay=200"}, 5);
    const std::string longText(200, 'x');  // two parts
    writeFileText(folder("outbox/SHORT"), "\n+36301234567\nshort one\n");
    writeFileText(folder("outbox/LONG"), "\n+36307654321\n" + longText + "\n");
    ASSERT_TRUE(waitFor([&] { return isSent("SHORT") && isSent("LONG"); }, kWaitMs))
        << logEntries();
    // What the modem gave each part, by recipient and part (the two go in
    // either order).
    std::string shortReference, longReferences[2];
    for (const SubmittedPdu& pdu : sim.accepted()) {
        if (pdu.to == "+36301234567") shortReference = std::to_string(pdu.mr);
        if (pdu.to == "+36307654321" && pdu.part >= 1 && pdu.part <= 2)
            longReferences[pdu.part - 1] = std::to_string(pdu.mr);
    }
    ASSERT_EQ(sim.accepted().size(), 3u);
    EXPECT_EQ(fileLine(folder("sent/SHORT"), 9), "References: " + shortReference);
    EXPECT_EQ(fileLine(folder("sent/LONG"), 9),
              "References: " + longReferences[0] + " " + longReferences[1]);
    ASSERT_TRUE(waitForLog("Status report on " + folder("sent/SHORT") +
                           ": part 1 of 1 delivered (status 0); the message is delivered"))
        << logEntries();
    ASSERT_TRUE(waitForLog("Status report on " + folder("sent/LONG") +
                           ": part 2 of 2 delivered (status 0); the message is delivered"))
        << logEntries();
    EXPECT_EQ(fileLine(folder("sent/SHORT"), 10).compare(0, 20, "Delivery: delivered "), 0);
    EXPECT_EQ(fileLine(folder("sent/LONG"), 11), "Delivery parts: delivered delivered");
    EXPECT_NE(logEntries().find("Status report on " + folder("sent/LONG") +
                                ": part 1 of 2 delivered (status 0); the message is pending"),
              std::string::npos);
    EXPECT_EQ(stopDaemon(), 0);
}

// Two recipients with the same reference: one message sent before the
// daemon started (found in the sent folder), one sent now; each report goes
// to its own. A report on a third number is no sent message's: filed as
// always, counted unmatched.
TEST_F(DeliveryTest, SameReferenceTwoRecipientsAndAReportOnNoMessage) {
    for (const char* path : {"", "/folders", "/folders/sent"})
        ASSERT_TRUE(mkdir((spool + path).c_str(), 0755) == 0 || errno == EEXIST) << path;
    // The simulated modem's first reference is 1.
    writeFileText(folder("sent/EARLIER"),
                  "\n+36302222222\nearlier\n1\n\n6\n-1\n0\n0\nReferences: 1\n");
    startAll({"--set", "auto-report=failed", "--set", "auto-report-delay=200"}, 5);
    ASSERT_TRUE(waitForLog("Delivery tracking: 1 sent messages of the last 48 hours await their "
                           "reports"))
        << logEntries();
    writeFileText(folder("outbox/NOW"), "\n+36301111111\nnow\n");
    ASSERT_TRUE(waitForLog("Status report on " + folder("sent/NOW") +
                           ": part 1 of 1 failed (status 65); the message is failed"))
        << logEntries();
    ASSERT_EQ(sim.accepted().size(), 1u);
    ASSERT_EQ(sim.accepted()[0].mr, 1);
    ASSERT_GE(sim.report("+36302222222", 1, 0), 0);
    ASSERT_TRUE(waitForLog("Status report on " + folder("sent/EARLIER") +
                           ": part 1 of 1 delivered (status 0); the message is delivered"))
        << logEntries();
    ASSERT_GE(sim.report("+36303333333", 1, 0), 0);
    ASSERT_TRUE(waitForLog("Status report matches no sent message (message reference 1 to "
                           "+36303333333)"))
        << logEntries();
    EXPECT_EQ(stopDaemon(), 0);
}

// talvo-sendsms --wait against the real daemon: delivered (exit 0), failed
// (exit 1), and no report within the time (exit 3), each printing its name
// and the state.
TEST_F(DeliveryTest, SendsmsWaitEndsWithEachOutcome) {
    startAll({"--set", "auto-report-delay=200"}, 5);
    const struct {
        const char* autoReport;
        const char* wait;
        int status;
        const char* state;
    } cases[] = {
        {"auto-report=delivered", "--wait=20", 0, "delivered"},
        {"auto-report=failed", "--wait=20", 1, "failed"},
        {"auto-report=off", "--wait=1", 3, "pending"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.autoReport);
        ASSERT_TRUE(sim.set({c.autoReport}));
        const std::string command = std::string("'") + TALVO_SENDSMS_PATH + "' -c '" +
                                    settingsFile + "' " + c.wait + " +36301234567 waiting";
        FILE* client = popen(command.c_str(), "r");
        ASSERT_NE(client, nullptr);
        std::string output;
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, client) != nullptr) output += buffer;
        const int status = pclose(client);
        ASSERT_TRUE(WIFEXITED(status)) << output;
        EXPECT_EQ(WEXITSTATUS(status), c.status) << output << logEntries();
        // The name it queued, then that name and the state.
        const std::string name = output.substr(0, output.find('\n'));
        ASSERT_EQ(name.size(), 10u) << output;
        EXPECT_EQ(output, name + "\n" + name + " " + c.state + "\n");
    }
    EXPECT_EQ(stopDaemon(), 0);
}

}  // namespace
