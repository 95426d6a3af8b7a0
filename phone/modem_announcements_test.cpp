// GsmModem for a phone that announces new messages, over a real
// pseudo-terminal against a scripted phone (PtyPeer): the indication
// command, the slots that +CMTI and +CDSI name wherever they come, the
// storage check in both its forms and the idle wait.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "phone/gsm_modem.h"
#include "phone/testing/pty_peer.h"
#include "phone/testing/test_timings.h"

namespace {

using Piece = PtyPeer::Piece;

const char kOk[] = "\r\nOK\r\n";
const char kError[] = "\r\nERROR\r\n";
// An SMS-DELIVER from a real network (row ofono-simple-deliver of
// sms/testdata/real-pdus.tsv): from +31641600986, "How are you?".
const char kRealDeliver[] =
    "07911326040000F0040B911346610089F60000208062917314480CC8F71D14969741F977FD07";

// A link to a scripted phone with short time-outs.
struct Phone {
    Phone() { modem.timings = testTimings(300); }
    bool ready() const { return peer.isOpen(); }
    void openLine() { modem.openPort(peer.device().c_str(), 19200); }

    PtyPeer peer;
    GsmModem modem;
};

TEST(IndicationCommandTest, AcceptedOnlyOnOk) {
    const struct {
        const char* answer;
        bool accepted;
    } cases[] = {
        {kOk, true},
        {"\r\n+CMTI: \"SM\",1\r\n\r\nOK\r\n", true},
        {kError, false},
        {"\r\n+CMS ERROR: 303\r\n", false},  // operation not supported
        {"\r\n+CME ERROR: 3\r\n", false},
        {"", false},  // no answer at all
    };
    for (const auto& c : cases) {
        Phone phone;
        ASSERT_TRUE(phone.ready());
        phone.peer.answerInTurn({c.answer}, "");
        phone.openLine();
        EXPECT_EQ(phone.modem.commandAccepted("AT+CNMI=2,1,0,2,0"), c.accepted) << c.answer;
        EXPECT_EQ(phone.peer.received(), "AT+CNMI=2,1,0,2,0\r");
    }
}

TEST(AnnouncedSlotsTest, FromAnswersFromInputSetAsideAndFromIdleInput) {
    Phone phone;
    ASSERT_TRUE(phone.ready());
    const std::string slotAnswer = "\r\n+CMGR: 0,,30\r\n\r\n+CMTI: \"SM\",5\r\n" +
                                   std::string(kRealDeliver) + "\r\n\r\nOK\r\n";
    phone.peer.answerWith([slotAnswer](const std::string& line) {
        return std::vector<Piece>{{0, line == "AT+CMGR=1\r" ? slotAnswer : kOk}};
    });
    phone.openLine();

    // Inside an answer, between its header and its PDU.
    EXPECT_EQ(phone.modem.readSlot(1).pdu, kRealDeliver);
    EXPECT_EQ(phone.modem.takeAnnouncedSlots(), std::vector<int>{5});
    EXPECT_EQ(phone.modem.takeAnnouncedSlots(), std::vector<int>{});

    // Waiting on the line when a command goes out: set aside, yet collected.
    phone.peer.say("\r\n+CDSI: \"SM\",2\r\n");
    phone.modem.sendCommand("AT");
    EXPECT_EQ(phone.modem.takeAnnouncedSlots(), std::vector<int>{2});

    // While the link is idle: the wait ends on it.
    phone.peer.say("\r\nRING\r\n\r\n+CMTI: \"SM\",0\r\n");
    EXPECT_EQ(phone.modem.awaitAnnouncement(5000, -1), PhoneWake::kAnnouncement);
    EXPECT_EQ(phone.modem.takeAnnouncedSlots(), std::vector<int>{0});
}

TEST(AwaitAnnouncementTest, EndsOnTheWakeDescriptorOrTimesOut) {
    Phone phone;
    ASSERT_TRUE(phone.ready());
    phone.openLine();
    int wake[2];
    ASSERT_EQ(pipe(wake), 0);
    // Other unsolicited lines do not end it.
    phone.peer.say("\r\nRING\r\n");
    EXPECT_EQ(phone.modem.awaitAnnouncement(150, wake[0]), PhoneWake::kTimedOut);
    ASSERT_EQ(write(wake[1], "x", 1), 1);
    EXPECT_EQ(phone.modem.awaitAnnouncement(5000, wake[0]), PhoneWake::kWakeFd);
    // An announcement already collected ends it at once.
    phone.peer.say("\r\n+CMTI: \"SM\",4\r\n");
    phone.modem.sendCommand("AT");
    EXPECT_EQ(phone.modem.awaitAnnouncement(5000, wake[0]), PhoneWake::kAnnouncement);
    EXPECT_EQ(phone.modem.takeAnnouncedSlots(), std::vector<int>{4});
    close(wake[0]);
    close(wake[1]);
    // A closed line: the wait just runs out.
    phone.modem.closePort();
    EXPECT_EQ(phone.modem.awaitAnnouncement(50, -1), PhoneWake::kTimedOut);
}

// A listing entry of 27.005 3.4.2 in PDU mode, for a PDU of 159 octets
// after its service-centre part (the content does not matter to the check).
std::string listed(int slot) {
    return "\r\n+CMGL: " + std::to_string(slot) + ",1,,159\r\n" + std::string(2 * 167, 'A');
}

TEST(StorageCheckTest, ListsTheSlotsOrCountsWhereThePhoneListsNothing) {
    const std::string longListing = listed(0) + listed(3) + listed(11) + "\r\n\r\nOK\r\n";
    const std::string counted =
        "\r\n+CPMS: \"SM\",2,10,\"SM\",2,10,\"SM\",2,10\r\n\r\nOK\r\n";
    const struct {
        const char* name;
        std::string toListing;
        std::string toCount;
        StorageCheck::Answer answer;
        int stored;
        std::vector<int> slots;
        std::string written;
    } cases[] = {
        {"EmptyStore", kOk, "", StorageCheck::Answer::kListed, 0, {}, "AT+CMGL=4\r"},
        // Longer than a reply holds: the slots are all there and the OK ends it.
        {"ListingLongerThanAReply", longListing, "", StorageCheck::Answer::kListed, 3, {0, 3, 11},
         "AT+CMGL=4\r"},
        {"ListingRefused", kError, counted, StorageCheck::Answer::kCounted, 2, {},
         "AT+CMGL=4\rAT+CPMS?\r"},
        {"ListingRefusedWithCmsError", "\r\n+CMS ERROR: 302\r\n",
         "\r\n+CPMS: \"SM\",0,30,\"SM\",0,30\r\n\r\nOK\r\n", StorageCheck::Answer::kCounted, 0,
         {}, "AT+CMGL=4\rAT+CPMS?\r"},
        {"CountRefusedToo", kError, kError, StorageCheck::Answer::kNone, 0, {},
         "AT+CMGL=4\rAT+CPMS?\r"},
        {"CountWithoutNumber", kError, "\r\n+CPMS: \"SM\"\r\n\r\nOK\r\n",
         StorageCheck::Answer::kNone, 0, {}, "AT+CMGL=4\rAT+CPMS?\r"},
        // Silence tells nothing, and the phone is not asked to count.
        {"NoAnswer", "", "", StorageCheck::Answer::kNone, 0, {}, "AT+CMGL=4\r"},
    };
    for (const auto& c : cases) {
        Phone phone;
        ASSERT_TRUE(phone.ready());
        phone.peer.answerWith([&c](const std::string& line) {
            const std::string& bytes = line == "AT+CMGL=4\r" ? c.toListing : c.toCount;
            return bytes.empty() ? std::vector<Piece>{} : std::vector<Piece>{{0, bytes}};
        });
        phone.openLine();
        StorageCheck check = phone.modem.checkStorage();
        EXPECT_EQ(check.answer, c.answer) << c.name;
        EXPECT_EQ(check.stored, c.stored) << c.name;
        EXPECT_EQ(check.slots, c.slots) << c.name;
        EXPECT_EQ(phone.peer.received(), c.written) << c.name;
    }
}

TEST(StorageCheckTest, PhoneThatRefusedTheListingIsAskedToCountUntilTheLineReopens) {
    Phone phone;
    ASSERT_TRUE(phone.ready());
    phone.peer.answerWith([](const std::string& line) {
        return std::vector<Piece>{
            {0, line == "AT+CPMS?\r" ? "\r\n+CPMS: \"SM\",1,10\r\n\r\nOK\r\n" : kError}};
    });
    phone.openLine();
    phone.modem.checkStorage();
    EXPECT_EQ(phone.modem.checkStorage().stored, 1);
    EXPECT_EQ(phone.peer.received(), "AT+CMGL=4\rAT+CPMS?\rAT+CPMS?\r");
    phone.modem.closePort();
    phone.openLine();
    phone.modem.checkStorage();
    EXPECT_EQ(phone.peer.received(), "AT+CMGL=4\rAT+CPMS?\rAT+CPMS?\rAT+CMGL=4\rAT+CPMS?\r");
}

}  // namespace
