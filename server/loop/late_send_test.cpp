// A send the phone leaves unanswered, and its late answer, on the scripted
// phone: the message waits in waiting, nothing else is sent while the answer
// is awaited, and whatever re-queue moved it, the answer files it as sent.
#include "server/loop/late_send.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server/loop/outgoing.h"
#include "server/loop/requeue.h"
#include "server/loop/testing/phase_fixture.h"

namespace {

using LateSendTest = PhaseFixture;
using State = LateSendAnswer::State;

const char kSlowSend[] = "send +36301111111 slow [+36309888000 1]";
const char kOtherSend[] = "send +36302222222 other [+36309888000 1]";

LateSendAnswer settled(State state, int reference = -1, int code = -1) {
    LateSendAnswer answer;
    answer.state = state;
    answer.reference = reference;
    answer.code = code;
    return answer;
}

class LateSendCases : public LateSendTest {
  protected:
    // SLOW goes unanswered; OTHER waits behind it.
    void sendUnanswered() {
        writeFileText(folder("outbox/SLOW"), "\n+36301111111\nslow\n");
        phone.sendAnswers = {SmsPhone::kSendUnanswered};
        sendOutbox(context);
        writeFileText(folder("outbox/OTHER"), "\n+36302222222\nother\n");
    }
};

TEST_F(LateSendCases, UnansweredSendWaitsNotedAndHoldsTheOutbox) {
    sendUnanswered();
    EXPECT_EQ(readFileText(folder("waiting/SLOW")),
              "\n+36301111111\nslow\n0\n\n5\n-1\n0\n0\nunanswered: no answer within 180 s\n");
    const std::string path = folder("outbox/SLOW");
    EXPECT_NE(logEntries().find(entry("Outgoing message unanswered: the phone gave no answer "
                                      "within 180 s; a late answer still files it as sent (" +
                                      path + ")") +
                                entry("Outgoing message waiting to be resent (") + entry(path) +
                                entry(")\n")),
              std::string::npos)
        << logEntries();
    sendOutbox(context);
    sendOutbox(context);
    EXPECT_EQ(phone.commands, std::vector<std::string>{kSlowSend});
    const std::string held = "Outbox held: the phone has not answered the send of " +
                             folder("waiting/SLOW") + " yet; nothing is sent until it does";
    const std::string logged = logEntries();
    EXPECT_EQ(logged.find(entry(held)), logged.rfind(entry(held))) << "logged once";
    EXPECT_NE(logged.find(entry(held)), std::string::npos);
}

// Wherever the message is when the answer comes (left in waiting, moved to
// the outbox by the re-queue or by hand), it is filed as sent with that
// reference, its try given back, and never sent again; then the outbox goes
// on.
TEST_F(LateSendCases, LateAcceptanceFilesTheMessageAsSentWhereverItIs) {
    const struct {
        const char* name;
        bool requeued;
        int reportWindowH;  // on: the sent file lists the references
        const char* references;
    } cases[] = {{"LeftInWaiting", false, 0, ""},
                 {"Requeued", true, 0, ""},
                 {"TrackedDelivery", false, 48, "References: 77\n"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        settings.reportWindowH = c.reportWindowH;
        phone = FakePhone();
        sendUnanswered();
        std::time_t lastRequeue = 0;
        if (c.requeued) {
            requeueWaiting(context, lastRequeue, 1000);
            ASSERT_TRUE(pathExists(folder("outbox/SLOW")));
            sendOutbox(context);  // still awaited: nothing goes
        }
        phone.late = settled(State::kAccepted, 77);
        sendOutbox(context);
        EXPECT_EQ(readFileText(folder("sent/SLOW")),
                  std::string("\n+36301111111\nslow\n77\n\n6\n-1\n0\n0\n") + c.references);
        EXPECT_FALSE(pathExists(folder("waiting/SLOW")));
        EXPECT_FALSE(pathExists(folder("outbox/SLOW")));
        const std::string source = folder(c.requeued ? "outbox/SLOW" : "waiting/SLOW");
        EXPECT_NE(logEntries().find(entry("Outgoing message sent after all: the phone answered "
                                          "late, message reference 77 (" + source + ")") +
                                    entry("Outgoing message sent (") + entry(source) + entry(")\n")),
                  std::string::npos)
            << logEntries();
        requeueWaiting(context, lastRequeue, 5000);
        sendOutbox(context);
        EXPECT_EQ(phone.commands, (std::vector<std::string>{kSlowSend, kOtherSend}));
        for (const char* name : {"sent/SLOW", "sent/OTHER"}) unlink(folder(name).c_str());
    }
}

// A refusal that comes late, or no answer at all: the message goes out again
// with the next re-queue, and the outbox is no longer held.
TEST_F(LateSendCases, LateRefusalOrNoAnswerLetsItGoAgain) {
    const struct {
        const char* name;
        LateSendAnswer answer;
        std::string logLine;
    } cases[] = {
        {"Refused", settled(State::kRefused, -1, 42),
         "The phone refused the send of WAITING late with +CMS ERROR: 42 (congestion): it goes "
         "out again with the next requeue"},
        {"Lost", settled(State::kLost),
         "No answer came to the send of WAITING: it goes out again with the next requeue"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        phone = FakePhone();
        sendUnanswered();
        phone.late = c.answer;
        sendOutbox(context);
        std::string line = c.logLine;
        line.replace(line.find("WAITING"), 7, folder("waiting/SLOW"));
        EXPECT_NE(logEntries().find(entry(line)), std::string::npos) << logEntries();
        EXPECT_EQ(phone.commands, (std::vector<std::string>{kSlowSend, kOtherSend}));
        std::time_t lastRequeue = 0;
        requeueWaiting(context, lastRequeue, 1000);
        sendOutbox(context);
        EXPECT_EQ(phone.commands, (std::vector<std::string>{kSlowSend, kOtherSend, kSlowSend}));
        for (const char* name : {"sent/SLOW", "sent/OTHER"}) unlink(folder(name).c_str());
    }
}

}  // namespace
