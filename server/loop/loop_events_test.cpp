// The events the polling phases report: which, with which path and number,
// and only once the file is there under its final name, complete.
#include "server/loop/loop_events.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server/loop/delivery_index.h"
#include "server/loop/incoming.h"
#include "server/loop/outgoing.h"
#include "server/loop/polling_loop.h"
#include "server/loop/testing/phase_fixture.h"

namespace {

// Records every event as a line; for a filed message also what the file
// held at that moment.
class RecordingEvents : public LoopEvents {
  public:
    void messageFiled(MessageEvent event, const char* path, const char* number) override {
        lines.push_back(std::string(messageEventName(event)) + " " + path + " " + number);
        contents.push_back(readFileText(path));
    }
    void sendAttempted(bool accepted) override {
        lines.push_back(accepted ? "accepted" : "refused");
    }
    void passBegins() override { lines.push_back("pass"); }
    void reportFiled(const char* path, const char* number, const char* sentPath,
                     const char* delivery) override {
        lines.push_back(std::string("report ") + path + " " + number + " sent=" + sentPath +
                        " delivery=" + delivery);
        contents.push_back(readFileText(path));
    }

    std::vector<std::string> lines;
    std::vector<std::string> contents;
};

class LoopEventsTest : public PhaseFixture {
  protected:
    RecordingEvents events;
    PollingContext observed{phone, spool, log, settings, form, context.stopRequested,
                            notes, events};
};

// Delivery tracking: a report tells its sent file and the message's state;
// delivered and undelivered come once per message, with its sent file.
TEST_F(LoopEventsTest, TrackedReportsTellTheirSentMessageAndItsEndOnce) {
    settings.reportWindowH = 48;
    DeliveryIndex index(48 * 3600);
    observed.deliveries = &index;
    settings.messages.charset = MessageCharset::kUtf8;
    phone.sendAnswers = {11, 12, 13};
    writeFileText(folder("outbox/LONG"), "\n+36301111111\n" + std::string(200, 'x') + "\n");
    writeFileText(folder("outbox/ONE"), "\n+36302222222\nshort\n");
    sendOutbox(observed);
    events.lines.clear();
    events.contents.clear();
    drawNames({"R1AAAAAAAA", "R2AAAAAAAA", "R3AAAAAAAA", "R4AAAAAAAA", "R5AAAAAAAA"});
    const std::string sentLong = folder("sent/LONG"), sentOne = folder("sent/ONE");
    phone.putReport(1, "+36301111111", 11, 0x00);
    phone.putReport(2, "+36302222222", 13, 0x21);  // still trying
    phone.putReport(3, "+36301111111", 12, 0x00);
    phone.putReport(4, "+36302222222", 13, 0x62);  // given up
    phone.putReport(5, "+36309999999", 13, 0x00);
    pollSimSlots(observed, 5);
    const std::string received = folder("received/");
    EXPECT_EQ(events.lines,
              (std::vector<std::string>{
                  "report " + received + "R1AAAAAAAA +36301111111 sent=" + sentLong +
                      " delivery=pending",
                  "report " + received + "R2AAAAAAAA +36302222222 sent=" + sentOne +
                      " delivery=pending",
                  "report " + received + "R3AAAAAAAA +36301111111 sent=" + sentLong +
                      " delivery=delivered",
                  "delivered " + sentLong + " +36301111111",
                  "report " + received + "R4AAAAAAAA +36302222222 sent=" + sentOne +
                      " delivery=failed",
                  "undelivered " + sentOne + " +36302222222",
                  "report " + received + "R5AAAAAAAA +36309999999 sent= delivery=",
              }));
    // Each file was complete when its event came: the sent file with its state.
    ASSERT_EQ(events.contents.size(), 7u);
    EXPECT_NE(events.contents[3].find("\nDelivery: delivered "), std::string::npos);
    EXPECT_NE(events.contents[5].find("\nDelivery: failed "), std::string::npos);
    EXPECT_NE(events.contents[2].find("\nSent: " + sentLong + "\n"), std::string::npos);
}

TEST_F(LoopEventsTest, ReceivedMessagesAndReportsAreReportedWithTheFileComplete) {
    drawNames({"INBOXNAMEA", "REPORTNAME", "UNREADABLE"});
    phone.putMessage(1, "+36701234567", "Hello there");
    phone.putReport(2, "+36309876543", 42, 0);
    phone.putReport(3, "+36309876543", 43, 0, /*notYetReceived=*/true);
    phone.putUnreadable(4);
    pollSimSlots(observed, 4);

    const std::string inbox = folder("inbox/INBOXNAMEA");
    const std::string report = folder("received/REPORTNAME");
    // A PDU nothing can be read from is filed in the inbox too, its sender
    // unknown.
    const std::string unreadable = folder("inbox/UNREADABLE");
    EXPECT_EQ(events.lines, (std::vector<std::string>{"received " + inbox + " +36701234567",
                                                      "report " + report + " +36309876543",
                                                      "received " + unreadable + " "}));
    ASSERT_EQ(events.contents.size(), 3u);
    EXPECT_EQ(events.contents[2], readFileText(unreadable));
    EXPECT_EQ(events.contents[0], readFileText(inbox));
    EXPECT_EQ(fileLines(inbox).size(), 9u);
    EXPECT_EQ(events.contents[1], readFileText(report));
    EXPECT_EQ(fileLines(report).size(), 9u);
    EXPECT_FALSE(pathExists(inbox + ".lock"));
}

TEST_F(LoopEventsTest, AMessageThatCannotBeFiledIsNoEvent) {
    phone.putMessage(1, "+36701234567", "nowhere to go");
    rmdir(folder("inbox").c_str());
    pollSimSlots(observed, 1);
    EXPECT_TRUE(events.lines.empty());
}

TEST_F(LoopEventsTest, OutgoingMessagesAreReportedByWhereTheyWereFiled) {
    struct Case {
        const char* name;
        const char* outboxText;  // line 6 is triesLeft
        int answer;              // the phone's reference, -1 refused
        int refusal;             // the +CMS ERROR code of a refusal, -1 none
        std::vector<std::string> expected;
    };
    const std::string sent = folder("sent/");
    const std::string deleted = folder("deleted/");
    const Case cases[] = {
        {"SENT", "\n+36301111111\nsent\n", 7, -1, {"accepted", "sent " + sent + "SENT +36301111111"}},
        // A refused message with tries left waits: an attempt, but no event.
        {"WAITS", "\n+36302222222\nwaits\n", -1, -1, {"refused"}},
        // Refused for good (unassigned number) with tries left: given up all the same.
        {"UNASSIGNED",
         "\n+36304444444\nno such number\n",
         -1,
         1,
         {"refused", "failed " + deleted + "UNASSIGNED +36304444444"}},
        {"LAST",
         "\n+36303333333\nlast try\n0\n\n1\n",
         -1,
         -1,
         {"refused", "failed " + deleted + "LAST +36303333333"}},
        // A recipient that is no number is given up without an attempt.
        {"BADNUMBER", "\nnot-a-number\nbad\n", 1, -1, {"failed " + deleted + "BADNUMBER not-a-number"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        events.lines.clear();
        events.contents.clear();
        writeFileText(folder(std::string("outbox/") + c.name), c.outboxText);
        phone.sendAnswers = {c.answer};
        phone.refusal = c.refusal;
        sendOutbox(observed);
        EXPECT_EQ(events.lines, c.expected);
        for (const std::string& content : events.contents) EXPECT_FALSE(content.empty());
    }
}

TEST_F(LoopEventsTest, ASentMessageFiledUnderAVariantIsReportedUnderThatName) {
    writeFileText(folder("sent/TAKEN"), "an earlier message\n");
    writeFileText(folder("outbox/TAKEN"), "\n+36301111111\nsecond of its name\n");
    sendOutbox(observed);
    EXPECT_EQ(events.lines, (std::vector<std::string>{
                                "accepted", "sent " + folder("sent/TAKEN-2") + " +36301111111"}));
}

TEST_F(LoopEventsTest, EveryPassBeginsWithItsEvent) {
    phone.putMessage(1, "+36701234567", "one");
    stopAfterCommands(4);  // read and delete slot 1 in the first pass, read it in the second
    LoopClock clock{[] { return std::time_t{0}; }, [](int) {}};
    Heartbeat heartbeat;
    runPollingLoop(observed, 1, LoopTimings{0, 900}, clock, heartbeat);
    ASSERT_GE(events.lines.size(), 3u);
    EXPECT_EQ(events.lines[0], "pass");
    EXPECT_EQ(events.lines[1].rfind("received ", 0), 0u) << events.lines[1];
    EXPECT_EQ(events.lines[2], "pass");
}

}  // namespace
