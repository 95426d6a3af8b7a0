// The delivery index: which sent message a report is about, and what the
// reports make of a message of several parts.
#include "server/loop/delivery_index.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using State = DeliveryState;

TEST(DeliveryIndexTest, RecipientsCompareInternationalAndNationalForms) {
    const struct {
        const char* one;
        const char* other;
        bool same;
    } cases[] = {
        {"+36301234567", "+36301234567", true},
        {"+36 30 123-4567", "+36301234567", true},
        {"0036301234567", "+36301234567", true},
        {"06301234567", "+36301234567", true},  // a national trunk 06: its 0 goes
        {"01701234567", "+491701234567", true},
        {"+491701234567", "01701234567", true},
        {"01701234567", "01701234567", true},
        {"+36301234567", "+36301234568", false},
        {"+36301234567", "36301234567", true},  // no "+", no trunk 0: the digits alike
        {"+36301234567", "6301234567", false},
        {"36301234567", "36301234567", true},
        {"01701234567", "+441701234567", true},  // the national form cannot tell countries
        {"0123456", "+49123456", false},         // fewer than seven digits after the 0
        {"01234567", "+491234567", true},
        {"", "", false},
        {"+36abc", "+36abc", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sameRecipient(c.one, c.other), c.same) << c.one << " / " << c.other;
    }
}

// TP-ST classes of a report (3GPP TS 23.040 9.2.3.15), and a message's state
// from its parts'.
TEST(DeliveryIndexTest, StatesFollowTheStatusClassesAndAllParts) {
    const struct {
        int status;
        State state;
    } statuses[] = {
        {0x00, State::kDelivered}, {0x02, State::kDelivered}, {0x1F, State::kDelivered},
        {0x20, State::kPending},   {0x21, State::kPending},   {0x3F, State::kPending},
        {0x40, State::kFailed},    {0x46, State::kFailed},    {0x60, State::kFailed},
        {0x62, State::kFailed},    {0x7F, State::kFailed},    {0x80, State::kFailed},
    };
    for (const auto& c : statuses) EXPECT_EQ(partStateOf(c.status), c.state) << c.status;

    const struct {
        std::vector<State> parts;
        State state;
    } messages[] = {
        {{State::kNone}, State::kNone},
        {{State::kDelivered}, State::kDelivered},
        {{State::kDelivered, State::kNone, State::kDelivered}, State::kPending},
        {{State::kDelivered, State::kPending}, State::kPending},
        {{State::kDelivered, State::kDelivered, State::kDelivered}, State::kDelivered},
        {{State::kNone, State::kFailed, State::kPending}, State::kFailed},
        {{}, State::kNone},
    };
    for (const auto& c : messages) EXPECT_EQ(messageState(c.parts), c.state);
    EXPECT_STREQ(deliveryStateName(State::kDelivered), "delivered");
    EXPECT_STREQ(deliveryStateName(State::kFailed), "failed");
    EXPECT_STREQ(deliveryStateName(State::kPending), "pending");
}

TrackedMessage sent(const std::string& name, const std::string& recipient,
                    std::vector<std::vector<int>> references, std::time_t at) {
    TrackedMessage message;
    message.name = name;
    message.recipient = recipient;
    message.references = std::move(references);
    message.sentAt = at;
    return message;
}

std::string matched(DeliveryIndex& index, const std::string& recipient, int reference,
                    std::time_t now) {
    size_t part = 99;
    TrackedMessage* message = index.match(recipient, reference, now, &part);
    return message == nullptr ? "-" : message->name + " part " + std::to_string(part + 1);
}

// The newest message with the recipient and reference not finally reported:
// references wrap around every 256 sends, two recipients may share one.
TEST(DeliveryIndexTest, AReportFindsTheNewestUnfinishedMessageWithItsPair) {
    DeliveryIndex index(48 * 3600);
    const std::time_t start = 1000000;
    // 300 messages to one number: references 1 to 255, 0, then 1 to 44.
    for (int n = 0; n < 300; ++n) {
        index.add(sent("M" + std::to_string(n), "+36301111111", {{(n + 1) % 256}}, start + n),
                  start + n);
    }
    index.add(sent("OTHER", "+36302222222", {{5}}, start + 300), start + 300);
    index.add(sent("LONG", "+36303333333", {{17}, {18, 201}, {19}}, start + 301), start + 301);
    const std::time_t now = start + 400;
    EXPECT_EQ(matched(index, "+36301111111", 5, now), "M260 part 1");  // not M4
    EXPECT_EQ(matched(index, "06301111111", 100, now), "M99 part 1");  // only once used
    EXPECT_EQ(matched(index, "+36302222222", 5, now), "OTHER part 1");
    EXPECT_EQ(matched(index, "+36303333333", 201, now), "LONG part 2");
    EXPECT_EQ(matched(index, "+36303333333", 18, now), "LONG part 2");
    EXPECT_EQ(matched(index, "+36303333333", 5, now), "-");
    EXPECT_EQ(matched(index, "+36309999999", 5, now), "-");

    // Finally reported: the next report with the pair goes to the older one.
    size_t part = 0;
    index.match("+36301111111", 5, now, &part)->parts[0] = State::kDelivered;
    EXPECT_EQ(matched(index, "+36301111111", 5, now), "M4 part 1");
    index.match("+36301111111", 5, now, &part)->parts[0] = State::kPending;  // still trying
    EXPECT_EQ(matched(index, "+36301111111", 5, now), "M4 part 1");
}

// Bounded by the window and by a count: what falls out is not matched.
TEST(DeliveryIndexTest, TheWindowAndTheCountBoundTheIndex) {
    const std::time_t hour = 3600;
    DeliveryIndex index(48 * hour, 3);
    index.add(sent("OLD", "+36301111111", {{1}}, 0), 0);
    index.add(sent("A", "+36301111111", {{2}}, 10 * hour), 10 * hour);
    index.add(sent("B", "+36301111111", {{3}}, 20 * hour), 20 * hour);
    EXPECT_EQ(matched(index, "+36301111111", 1, 48 * hour), "OLD part 1");
    EXPECT_EQ(matched(index, "+36301111111", 1, 48 * hour + 1), "-");
    EXPECT_EQ(index.size(), 2u);
    index.add(sent("C", "+36301111111", {{4}}, 30 * hour), 30 * hour);
    index.add(sent("D", "+36301111111", {{5}}, 31 * hour), 31 * hour);
    EXPECT_EQ(index.size(), 3u);
    EXPECT_EQ(matched(index, "+36301111111", 2, 49 * hour), "-");  // the count's oldest
    EXPECT_EQ(matched(index, "+36301111111", 3, 49 * hour), "B part 1");
    // Found at start, older than the newest: out of the window all the same.
    index.add(sent("FOUND", "+36301111111", {{6}}, 0), 49 * hour);
    EXPECT_EQ(matched(index, "+36301111111", 6, 49 * hour), "-");
}

}  // namespace
