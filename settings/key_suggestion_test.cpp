/*
 * Tests suggestKey case by case against a key list shaped like the daemon's, and keyDistance on
 * pairs in both orders.
 */
#include "settings/key_suggestion.h"

#include <gtest/gtest.h>

namespace {

// The keys the daemon reads, group by group.
const std::vector<KnownKey> kKnown = {
    {"gsmDevice", "deviceFile"},     {"gsmDevice", "speed"},
    {"gsmDevice", "init1"},          {"gsmDevice", "init2"},
    {"gsmDevice", "init3"},          {"gsmDevice", "memorysize"},
    {"gsmDevice", "readMode"},       {"gsmDevice", "notifyCommand"},
    {"gsmDevice", "pollInterval"},   {"gsmDevice", "sendPause"},
    {"gsmDevice", "pin"},            {"gsmDevice", "resetCommand"},
    {"gsmDevice", "baudRate"},       {"gsmDevice", "flowControl"},
    {"phoneNumbers", "serviceCenter"}, {"phoneNumbers", "phoneNumber"},
    {"directories", "spool"},        {"messages", "charset"},
    {"messages", "maxParts"},        {"messages", "partTimeout"},
    {"hooks", "received"},           {"hooks", "report"},
    {"hooks", "sent"},               {"hooks", "failed"},
    {"hooks", "timeout"},            {"hooks", "parallel"},
    {"status", "prometheus"},
};

TEST(KeySuggestionTest, ForeignSpellingsPrefixesAndSlipsFindTheKeyMeant) {
    struct Case {
        const char* group;
        const char* key;
        const char* suggestedGroup;  // null: no suggestion
        const char* suggestedKey;
    };
    // "smsc" in gsmDevice reaches serviceCenter in phoneNumbers because the table ignores the
    // group. "baud_rate" and "init" are table entries too, while "memory", "notify" and "maxpart"
    // end at the prefix rule. "servicecenter" in gsmDevice finds nothing near in its own group,
    // then serviceCenter at distance 0. "x" allows 1 slip and no key lies that near, and ""
    // returns at once.
    const Case cases[] = {
        // Other gateways' spellings, in any group and letter case.
        {"gsmDevice", "device", "gsmDevice", "deviceFile"},
        {"gsmDevice", "smsc", "phoneNumbers", "serviceCenter"},
        {"phoneNumbers", "SMSC", "phoneNumbers", "serviceCenter"},
        {"gsmDevice", "port", "gsmDevice", "deviceFile"},
        {"gsmDevice", "baud", "gsmDevice", "baudRate"},
        {"gsmDevice", "rtscts", "gsmDevice", "flowControl"},
        {"gsmDevice", "init", "gsmDevice", "init1"},
        {"gsmDevice", "simpin", "gsmDevice", "pin"},
        {"phoneNumbers", "msisdn", "phoneNumbers", "phoneNumber"},
        {"directories", "spooldir", "directories", "spool"},
        {"messages", "encoding", "messages", "charset"},
        // The beginning of a known key.
        {"gsmDevice", "notify", "gsmDevice", "notifyCommand"},
        {"gsmDevice", "reset", "gsmDevice", "resetCommand"},
        {"gsmDevice", "memory", "gsmDevice", "memorysize"},
        // Typing slips: a letter left out, added, changed, two swapped.
        {"gsmDevice", "sped", "gsmDevice", "speed"},
        {"gsmDevice", "deviceFiel", "gsmDevice", "deviceFile"},
        {"gsmDevice", "memory_size", "gsmDevice", "memorysize"},
        {"gsmDevice", "pollintervall", "gsmDevice", "pollInterval"},
        {"gsmDevice", "baud_rate", "gsmDevice", "baudRate"},
        {"phoneNumbers", "serviceCentre", "phoneNumbers", "serviceCenter"},
        {"phoneNumbers", "phonenumbr", "phoneNumbers", "phoneNumber"},
        {"hooks", "recieved", "hooks", "received"},
        {"messages", "maxpart", "messages", "maxParts"},
        // A key of another group, written in the wrong one.
        {"gsmDevice", "servicecenter", "phoneNumbers", "serviceCenter"},
        {"directories", "deviceFile", "gsmDevice", "deviceFile"},
        // Nothing near.
        {"gsmDevice", "colour", nullptr, nullptr},
        {"gsmDevice", "logfile", nullptr, nullptr},
        {"hooks", "x", nullptr, nullptr},
        {"gsmDevice", "", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        const std::optional<KnownKey> suggestion = suggestKey(c.group, c.key, kKnown);
        if (c.suggestedKey == nullptr) {
            // gtest streams the message only when the expectation fails, that is when a suggestion
            // exists, so suggestion->key is then present.
            EXPECT_FALSE(suggestion) << c.key << " -> " << suggestion->key;
            continue;
        }
        // ASSERT ends the test here, before the dereferences below, when no suggestion came.
        ASSERT_TRUE(suggestion) << c.key;
        EXPECT_EQ(suggestion->group, c.suggestedGroup) << c.key;
        EXPECT_EQ(suggestion->key, c.suggestedKey) << c.key;
    }
}

TEST(KeySuggestionTest, AForeignSpellingOfAKeyTheDaemonDoesNotReadSuggestsNothingElse) {
    const std::vector<KnownKey> known = {{"gsmDevice", "speed"}};
    // smsc maps to serviceCenter, which this list lacks. The distance step then allows 1 slip for
    // 4 letters, and speed is further away.
    EXPECT_FALSE(suggestKey("gsmDevice", "smsc", known));
}

TEST(KeySuggestionTest, DistanceCountsEachSlipOnceIgnoringCase) {
    struct Case {
        const char* a;
        const char* b;
        size_t distance;
    };
    // kitten to sitting takes two changes and one added letter, so 3. ca to abc is also 3, since
    // the swapped pair ac may not be edited again.
    const Case cases[] = {
        {"speed", "speed", 0}, {"Speed", "sPEED", 0}, {"sped", "speed", 1},
        {"speeds", "speed", 1}, {"spead", "speed", 1}, {"seped", "speed", 1},
        {"", "pin", 3},        {"kitten", "sitting", 3}, {"ca", "abc", 3},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(keyDistance(c.a, c.b), c.distance) << c.a << " " << c.b;
        // Each pair is also checked reversed, as the distance is symmetric.
        EXPECT_EQ(keyDistance(c.b, c.a), c.distance) << c.b << " " << c.a;
    }
}

}  // namespace
