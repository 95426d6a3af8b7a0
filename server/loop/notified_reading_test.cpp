// NotifiedReading with a phone that keeps messages in several stores:
// announced slots of another store, the store check's listing across
// stores, stored outgoing messages in a listing and behind a count.
#include "server/loop/notified_reading.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server/loop/testing/phase_fixture.h"
#include "server/loop/testing/scripted_pdus.h"

namespace {

using NotifiedReadingTest = PhaseFixture;

// A SUBMIT a phone stored (ModemManager's tests, sms/testdata/real-pdus.tsv).
const char kStoredSubmit[] =
    "002100098136397339F70008224F60597D4F60597D4F60597D4F60597D4F60597D4F60597D4F60597D4F60597D4F6"
    "0";

// kStart is an arbitrary time on the loop's clock.
const std::time_t kStart = 1000000;
// Passes spaced kPollIntervalS apart each find the store check due, because now - lastCheck
// reaches pollIntervalS.
const int kPollIntervalS = 30;

TEST_F(NotifiedReadingTest, AnnouncedSlotsOfOtherStoresAreReadAndFreedThere) {
    drawNames({"PHONEMEMAA", "REPORTSRAA"});
    NotifiedReading reading(kPollIntervalS);
    // No check has been done yet, so this pass checks the store even though nothing was announced.
    ASSERT_TRUE(reading.readNewMessages(context, 10, kStart));  // the first check: empty
    // Clearing the commands leaves only the second pass's commands to compare.
    phone.commands.clear();
    phone.putPduIn("ME", 0, deliverPdu("+36701234567", "in the phone's memory"));
    phone.putPduIn("SR", 1, statusReportPdu("+36701234567", 9, 0, false));
    phone.announceIn("ME", 0);
    phone.announceIn("SR", 1);
    // One second later with the phone answering, the check is not due, so only the announced slots
    // are read, each in its own store, and no "check" command is sent.
    ASSERT_TRUE(reading.readNewMessages(context, 10, kStart + 1));
    EXPECT_EQ(phone.commands,
              (std::vector<std::string>{"read ME 0", "delete ME 0", "read SR 1", "delete SR 1"}));
    EXPECT_TRUE(pathExists(folder("inbox/PHONEMEMAA")));
    EXPECT_TRUE(pathExists(folder("received/REPORTSRAA")));
}

TEST_F(NotifiedReadingTest, StoreCheckReadsWhatEveryStoreListsFromSlotZero) {
    drawNames({"WAITINGMEA"});
    phone.putPduIn("ME", 0, deliverPdu("+36701234567", "waiting since before the start"));
    NotifiedReading reading(kPollIntervalS);
    ASSERT_TRUE(reading.readNewMessages(context, 10, kStart));
    // The first pass checks the store, and the listing names slot 0 of the ME store.
    EXPECT_EQ(phone.commands, (std::vector<std::string>{"check", "read ME 0", "delete ME 0"}));
    EXPECT_TRUE(pathExists(folder("inbox/WAITINGMEA")));
}

// Stat 2 and stat 3 mark stored outgoing messages; after the first read their slots are in the
// notes' outgoing slots, so slotsToRead leaves them out of later listings.
TEST_F(NotifiedReadingTest, ListedOutgoingMessageIsReadOnceAndLoggedOnce) {
    phone.putPduIn("ME", 3, kStoredSubmit, 2);
    phone.putPdu(4, kStoredSubmit);
    phone.stats[4] = 3;
    NotifiedReading reading(kPollIntervalS);
    // Three passes, each one poll interval after the last, so each sends "check".
    for (int check = 0; check < 3; ++check) {
        ASSERT_TRUE(reading.readNewMessages(context, 10, kStart + check * kPollIntervalS));
    }
    EXPECT_EQ(phone.count("check"), 3);
    EXPECT_EQ(phone.count("read ME 3"), 1);
    EXPECT_EQ(phone.count("read 4"), 1);
    EXPECT_EQ(phone.count("delete"), 0);
    // The read store is listed first.
    EXPECT_EQ(logEntries(),
              entry("Stored outgoing message in slot 4 (stored sent) left as it is: not filed, "
                    "not deleted") +
                  entry("Stored outgoing message in slot ME 3 (stored unsent) left as it is: not "
                        "filed, not deleted"));
    EXPECT_EQ(listDirectory(folder("inbox")), std::vector<std::string>{});
}

// A count of 1 that only the outgoing message in slot 2 makes: the first pass reads slots 0 to 3
// (slotCount 3 counts inclusively), finds 1 outgoing message and stores outgoingCounted 1 and
// lastCount 1; the next passes see 1, which is neither above 1 nor different from it, so they only
// check.
TEST_F(NotifiedReadingTest, CountOfOutgoingMessagesAloneDoesNotHaveEverySlotReadAgain) {
    phone.storageAnswer = StorageCheck::Answer::kCounted;
    phone.putPdu(2, kStoredSubmit);
    phone.stats[2] = 2;
    NotifiedReading reading(kPollIntervalS);
    for (int check = 0; check < 3; ++check) {
        ASSERT_TRUE(reading.readNewMessages(context, 3, kStart + check * kPollIntervalS));
    }
    EXPECT_EQ(phone.commands, (std::vector<std::string>{"check", "read 0", "read 1", "read 2",
                                                        "read 3", "check", "check"}));
    // A new message makes the count grow: every slot is read again.
    drawNames({"COUNTEDNEW"});
    phone.putMessage(3, "+36701234567", "counted in");
    phone.commands.clear();
    // The count is now 2, above the 1 outgoing message found before, so slots 0 to 3 are read
    // again, and the new message in slot 3 is filed and deleted.
    ASSERT_TRUE(reading.readNewMessages(context, 3, kStart + 3 * kPollIntervalS));
    EXPECT_EQ(phone.commands, (std::vector<std::string>{"check", "read 0", "read 1", "read 2",
                                                        "read 3", "delete 3"}));
    EXPECT_TRUE(pathExists(folder("inbox/COUNTEDNEW")));
}

}  // namespace
