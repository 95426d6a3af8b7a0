// Delivery tracking on the scripted phone: sent messages enter the index,
// reports are matched to them (the report file names the sent file, the
// log says what the report came to), and the index is filled again from the
// sent folder at start.
#include "server/loop/delivery_tracking.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "server/loop/incoming.h"
#include "server/loop/outgoing.h"
#include "server/loop/testing/phase_fixture.h"

namespace {

class DeliveryTrackingTest : public PhaseFixture {
  protected:
    DeliveryTrackingTest() {
        settings.reportWindowH = 48;
        context.deliveries = &index;
    }

    void queue(const std::string& name, const std::string& recipient) {
        writeFileText(folder("outbox/" + name), "\n" + recipient + "\nhello\n");
    }

    DeliveryIndex index{48 * 3600};
};

// Two recipients whose messages got the same reference, and a report on
// neither: each report goes to its own message, the third to none.
TEST_F(DeliveryTrackingTest, EachReportFindsItsSentMessage) {
    phone.sendAnswers = {57, 57};
    queue("AAAA", "+36301111111");
    sendOutbox(context);
    queue("BBBB", "+36302222222");
    sendOutbox(context);
    ASSERT_EQ(index.size(), 2u);
    EXPECT_EQ(readFileText(folder("sent/AAAA")),
              "\n+36301111111\nhello\n57\n\n6\n-1\n0\n0\nReferences: 57\n");

    drawNames({"REPORTBBBB", "REPORTAAAA", "REPORTNONE"});
    phone.putReport(1, "+36302222222", 57, 0x00);
    phone.putReport(2, "+36301111111", 57, 0x41);
    phone.putReport(3, "+36309999999", 57, 0x00);
    pollSimSlots(context, 3);

    const struct {
        const char* file;
        std::string sentLine;
    } reports[] = {
        {"received/REPORTBBBB", "Sent: " + folder("sent/BBBB") + "\n"},
        {"received/REPORTAAAA", "Sent: " + folder("sent/AAAA") + "\n"},
        {"received/REPORTNONE", ""},
    };
    for (const auto& r : reports) {
        SCOPED_TRACE(r.file);
        const std::string text = readFileText(folder(r.file));
        EXPECT_EQ(text.substr(text.size() - r.sentLine.size()), r.sentLine);
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), r.sentLine.empty() ? 9 : 10);
    }
    // The sent files got their delivery state; the third report touched none.
    const struct {
        const char* file;
        const char* head;
        const char* state;
    } sentFiles[] = {
        {"sent/BBBB", "\n+36302222222\nhello\n57\n\n6\n-1\n0\n0\nReferences: 57\n", "delivered"},
        {"sent/AAAA", "\n+36301111111\nhello\n57\n\n6\n-1\n0\n0\nReferences: 57\n", "failed"},
    };
    for (const auto& f : sentFiles) {
        SCOPED_TRACE(f.file);
        const std::string text = readFileText(folder(f.file));
        const std::string state = std::string("Delivery: ") + f.state + " ";
        ASSERT_EQ(text.compare(0, std::strlen(f.head), f.head), 0) << text;
        EXPECT_EQ(text.compare(std::strlen(f.head), state.size(), state), 0) << text;
        EXPECT_EQ(text.substr(text.find('\n', std::strlen(f.head)) + 1),
                  std::string("Delivery parts: ") + f.state + "\n");
    }
    const std::string logged = logEntries();
    for (const std::string& line :
         {"Status report on " + folder("sent/BBBB") +
              ": part 1 of 1 delivered (status 0); the message is delivered",
          "Status report on " + folder("sent/AAAA") +
              ": part 1 of 1 failed (status 65); the message is failed",
          std::string("Status report matches no sent message (message reference 57 to "
                      "+36309999999)")}) {
        EXPECT_NE(logged.find(entry(line)), std::string::npos) << line << "\n" << logged;
    }
}

// At start the index holds the sent files of the window that list their
// references; older ones, and those sent before tracking, are left out.
TEST_F(DeliveryTrackingTest, TheIndexIsFilledFromTheSentFolderAtStart) {
    const std::string tail = "\n\n6\n-1\n0\n0\n";
    writeFileText(folder("sent/OLD"), "\n+36301111111\nold\n7" + tail + "References: 7\n");
    writeFileText(folder("sent/PLAIN"), "\n+36301111111\nplain\n7" + tail);
    writeFileText(folder("sent/NEW"), "\n+36301111111\nnew\n7" + tail + "References: 7\n");
    writeFileText(folder("sent/LONG"), "\n+36302222222\nlong\n8 9" + tail +
                                           "References: 8 9/200\n"
                                           "Delivery: pending 2026-12-16 06:01:02\n"
                                           "Delivery parts: delivered -\n");
    writeFileText(folder("sent/.delivery.LONG"), "what a stop left");
    const std::time_t now = std::time(nullptr);
    struct utimbuf old = {now - 49 * 3600, now - 49 * 3600};
    ASSERT_EQ(utime(folder("sent/OLD").c_str(), &old), 0);

    DeliveryIndex loaded(48 * 3600);
    EXPECT_EQ(loadDeliveryIndex(loaded, spool, log, now), 2u);
    size_t part = 0;
    TrackedMessage* message = loaded.match("+36301111111", 7, now, &part);
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->name, "NEW");
    message->parts[0] = DeliveryState::kDelivered;
    EXPECT_EQ(loaded.match("+36301111111", 7, now, &part), nullptr);  // not OLD nor PLAIN
    message = loaded.match("+36302222222", 200, now, &part);
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->name, "LONG");
    EXPECT_EQ(part, 1u);
    EXPECT_EQ(message->parts, (std::vector<DeliveryState>{DeliveryState::kDelivered,
                                                          DeliveryState::kNone}));
    EXPECT_FALSE(pathExists(folder("sent/.delivery.LONG")));
}

}  // namespace
