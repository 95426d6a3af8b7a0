// talvo-sendsms --wait: where a queued message stands, and the wait on a
// clock the test moves.
#include "tools/sendsms/delivery_wait.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "util/testing/temp_dir.h"

namespace sendsms {
namespace {

// Each test gets its own TempDir with the spool's folder tree, and put writes a file at a path
// under the folders directory.
class DeliveryWaitTest : public ::testing::Test {
  protected:
    DeliveryWaitTest() {
        // Parents are listed before their children because each mkdir creates one level only.
        for (const char* name : {"folders", "folders/sent", "folders/deleted", "folders/waiting",
                                 "folders/outbox"})
            mkdir(dir.at(name).c_str(), 0755);
    }
    std::string folders() { return dir.at("folders"); }
    void put(const std::string& path, const std::string& text) {
        writeFileText(folders() + "/" + path, text);
    }

    TempDir dir;
};

// A sent message file with no Delivery line; the cases append one to get each state.
const char kSent[] = "\n+36301234567\nhi\n57\n\n6\n-1\n0\n0\nReferences: 57\n";

TEST_F(DeliveryWaitTest, AMessageIsFoundWhereverItStands) {
    put("outbox/INOUTBOX", "\n+36301234567\nhi\n");
    // Nothing is looked up under the in-hand name, so INHAND is found nowhere and counts as
    // waiting.
    put("outbox/.in-hand.INHAND", "\n+36301234567\nhi\n");
    put("waiting/WAITING", "\n+36301234567\nhi\n");
    put("deleted/DELETED", "\n+36301234567\nhi\n");
    put("sent/SENT", kSent);
    put("sent/PENDING",
        std::string(kSent) + "Delivery: pending 2026-12-16 06:01:02\nDelivery parts: pending\n");
    put("sent/DELIVERED", std::string(kSent) +
                              "Delivery: delivered 2026-12-16 06:01:02\nDelivery parts: delivered\n");
    put("sent/FAILED",
        std::string(kSent) + "Delivery: failed 2026-12-16 06:01:02\nDelivery parts: failed\n");
    // A directory named like a message in sent fails isRegularFile, so it counts as waiting and is
    // never read.
    mkdir((folders() + "/sent/AFOLDER").c_str(), 0755);
    const struct {
        const char* name;
        WaitState state;
    } cases[] = {
        {"INOUTBOX", WaitState::kWaiting}, {"INHAND", WaitState::kWaiting},
        {"WAITING", WaitState::kWaiting},  {"DELETED", WaitState::kFailed},
        {"SENT", WaitState::kWaiting},     {"PENDING", WaitState::kWaiting},
        {"DELIVERED", WaitState::kDelivered}, {"FAILED", WaitState::kFailed},
        {"AFOLDER", WaitState::kWaiting},  {"NOWHERE", WaitState::kWaiting},
    };
    for (const auto& c : cases) EXPECT_EQ(queuedMessageState(folders(), c.name), c.state) << c.name;
}

// Each outcome with its exit status; the clock moves only by the waits,
// each half a second.
TEST_F(DeliveryWaitTest, WaitsUntilEachIsReportedOrTheTimeIsUp) {
    // A is delivered, B sits in sent with no Delivery line and so stays pending, and C is deleted
    // and so failed.
    put("sent/A", std::string(kSent) + "Delivery: delivered 2026-12-16 06:01:02\n");
    put("sent/B", kSent);
    put("deleted/C", "\n+36301234567\nhi\n");
    const struct {
        std::vector<std::string> names;
        int status;
        std::vector<std::string> printed;
        long long waitedMs;
    } cases[] = {
        {{"A"}, kAllDelivered, {"A delivered"}, 0},
        {{"A", "C"}, kOneFailed, {"A delivered", "C failed"}, 0},
        {{"A", "B"}, kTimeUp, {"A delivered", "B pending"}, 2000},
        {{"B", "C"}, kOneFailed, {"B pending", "C failed"}, 2000},
    };
    // Each case gets a fake clock starting at 0; each sleep moves it forward by exactly the amount
    // asked.
    for (const auto& c : cases) {
        long long now = 0;
        std::vector<int> sleeps;
        WaitClock clock{[&] { return now; }, [&](int ms) {
                            sleeps.push_back(ms);
                            now += ms;
                        }};
        std::vector<std::string> printed;
        EXPECT_EQ(waitForDelivery(folders(), c.names, 2, clock,
                                  [&](const std::string& line) { printed.push_back(line); }),
                  c.status);
        EXPECT_EQ(printed, c.printed);
        // With seconds 2, a case still waiting sleeps four times 500 ms to reach 2000, while one
        // settled at the first look never sleeps.
        EXPECT_EQ(now, c.waitedMs);
        for (int ms : sleeps) EXPECT_EQ(ms, 500);
    }

    // Reported while it waits: it ends at the next look.
    long long now = 0;
    // The sleep hook writes the delivery line when the clock reaches 1000, which is during the
    // second sleep, so the third look finds it.
    WaitClock clock{[&] { return now; }, [&](int ms) {
                        now += ms;
                        if (now == 1000)
                            put("sent/B", std::string(kSent) +
                                              "Delivery: delivered 2026-12-16 06:01:02\n");
                    }};
    EXPECT_EQ(waitForDelivery(folders(), {"B"}, 600, clock, [](const std::string&) {}),
              kAllDelivered);
    // Ending at 1000 instead of 600 seconds shows that the loop leaves as soon as every state
    // settles.
    EXPECT_EQ(now, 1000);
}

}  // namespace
}  // namespace sendsms
