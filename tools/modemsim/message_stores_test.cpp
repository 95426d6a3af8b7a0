// Several message stores (3GPP TS 27.005 3.2.2 +CPMS, 3.4.1 +CMTI/+CDSI):
// the SIM's "SM", the phone's "ME", "MT" as both, the status reports' "SR".
#include "tools/modemsim/message_stores.h"

#include <gtest/gtest.h>

#include "tools/modemsim/testing/modem_session_fixture.h"

namespace modemsim {
namespace {

// An SMS-DELIVER from a real network (row ofono-simple-deliver of
// sms/testdata/real-pdus.tsv), 30 TPDU octets.
const char kDeliver[] =
    "07911326040000F0040B911346610089F60000208062917314480CC8F71D14969741F977FD07";
// A status report from a real network (row gsmm-status-214), 25 TPDU octets.
const char kReport[] = "0006D60B911326880736F4111011719551401110117195714000";
// A stored SMS-SUBMIT as a modem lists it (row mm-stored-submit), 46 TPDU octets.
const char kStoredSubmit[] =
    "002100098136397339F70008224F60597D4F60597D4F60597D4F60597D4F60597D4F60597D4F60597D4F6059"
    "7D4F60";

using MessageStoresTest = ModemSessionFixture;

// ME from 0 with three slots, SR at its default base 1 with two slots, and the fixture's SIM.
TEST_F(MessageStoresTest, IndexesOfEachStore) {
    ModemSettings settings;
    ASSERT_TRUE(settings.set("me-slots=3"));
    ASSERT_TRUE(settings.set("me-base=0"));
    ASSERT_TRUE(settings.set("sr-slots=2"));
    MessageStores stores(dir, ModemFlags(), settings);  // the SIM: five slots from 1
    EXPECT_EQ(std::vector<int>({1, 2, 3, 4, 5}), stores.indexes("SM"));
    EXPECT_EQ(std::vector<int>({0, 1, 2}), stores.indexes("ME"));
    EXPECT_EQ(std::vector<int>({1, 2}), stores.indexes("SR"));
    // MT is the SIM's 1..5 followed by the three ME slots counted on as 6, 7, 8, though ME alone
    // numbers them 0..2.
    EXPECT_EQ(std::vector<int>({1, 2, 3, 4, 5, 6, 7, 8}), stores.indexes("MT"));
    const struct {
        const char* store;
        int index;
        const char* folder;
        int number;
    } located[] = {{"SM", 5, "sim", 5}, {"ME", 0, "me", 0}, {"MT", 5, "sim", 5},
                   {"MT", 6, "me", 0},  {"MT", 8, "me", 2}, {"SR", 2, "sr", 2}};
    for (const auto& c : located) {
        SlotFile slot;
        ASSERT_TRUE(stores.locate(c.store, c.index, &slot)) << c.store << c.index;
        EXPECT_EQ(c.folder, slot.folder);
        EXPECT_EQ(c.number, slot.number);
        // indexOf must give back the index locate started from, so each case checks the two as
        // inverses.
        EXPECT_EQ(c.index, stores.indexOf(c.store, slot));
    }
    SlotFile slot;
    // 0 is below the SIM's base of 1, and 6 is past its five slots.
    for (int index : {0, 6}) EXPECT_FALSE(stores.locate("SM", index, &slot)) << index;
    EXPECT_FALSE(stores.locate("ME", 3, &slot));
    // MT's eight indexes end at 8.
    EXPECT_FALSE(stores.locate("MT", 9, &slot));
    // Default settings give ME no slots, so neither ME nor MT exists.
    EXPECT_FALSE(MessageStores(dir, ModemFlags(), ModemSettings()).exists("ME"));
    EXPECT_FALSE(MessageStores(dir, ModemFlags(), ModemSettings()).exists("MT"));
}

TEST_F(MessageStoresTest, SelectionAsTs27005Answers) {
    setFlags({"no-echo"});
    settings({"me-slots=3", "me-base=0", "sr-slots=2"});
    // One message with status 1 goes in ME slot 0 and one report in SR slot 1, so the used counts
    // after selecting read 1.
    dir.storeSlot(0, 1, kDeliver, "me");
    dir.storeSlot(1, 0, kReport, "sr");
    // Each selection answers used and capacity for <mem1>, <mem2> and <mem3>, and a store left out
    // keeps its earlier choice. After "MT","SM" the third pair is therefore still ME's 1,3. An
    // unquoted name is a syntax ERROR, while an unknown or unwritable store is +CMS ERROR 302.
    const struct {
        const char* command;
        const char* answer;
    } cases[] = {
        {"AT+CPMS=?\r", "\r\n+CPMS: (\"SM\",\"ME\",\"MT\",\"SR\"),(\"SM\",\"ME\",\"MT\"),"
                        "(\"SM\",\"ME\",\"MT\")\r\n\r\nOK\r\n"},
        {"AT+CPMS?\r", "\r\n+CPMS: \"SM\",0,5,\"SM\",0,5,\"SM\",0,5\r\n\r\nOK\r\n"},
        {"AT+CPMS=\"ME\",\"ME\",\"ME\"\r", "\r\n+CPMS: 1,3,1,3,1,3\r\n\r\nOK\r\n"},
        {"AT+CPMS?\r", "\r\n+CPMS: \"ME\",1,3,\"ME\",1,3,\"ME\",1,3\r\n\r\nOK\r\n"},
        {"AT+CPMS=\"SR\"\r", "\r\n+CPMS: 1,2,1,3,1,3\r\n\r\nOK\r\n"},  // only <mem1> changes
        {"AT+CPMS=\"MT\",\"SM\"\r", "\r\n+CPMS: 1,8,0,5,1,3\r\n\r\nOK\r\n"},
        {"AT+CPMS=\"SM\",\"SR\"\r", "\r\n+CMS ERROR: 302\r\n"},  // reports are not written
        {"AT+CPMS=\"BM\"\r", "\r\n+CMS ERROR: 302\r\n"},
        {"AT+CPMS=ME\r", "\r\nERROR\r\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.answer, send(c.command)) << c.command;
}

TEST_F(MessageStoresTest, ReadDeleteAndListWorkOnTheReadStore) {
    setFlags({"no-echo"});
    settings({"me-slots=3", "me-base=0"});
    dir.storeSlot(1, 0, kDeliver, "sim");
    dir.storeSlot(0, 1, kDeliver, "me");
    dir.storeSlot(2, 2, kStoredSubmit, "me");
    // Selecting ME makes AT+CMGR, AT+CMGL and AT+CMGD use ME's indexes from 0.
    send("AT+CPMS=\"ME\"\r");
    // The header is +CMGR: <stat>,,<TPDU octets>: here status 1 and 30 octets.
    EXPECT_EQ(std::string("\r\n+CMGR: 1,,30\r\n") + kDeliver + "\r\n\r\nOK\r\n",
              send("AT+CMGR=0\r"));
    // Index 3 is past ME's slots 0..2, so it is an invalid index.
    EXPECT_EQ("\r\n+CMS ERROR: 321\r\n", send("AT+CMGR=3\r"));
    // AT+CMGL=4 lists every status, each entry with its index and status.
    EXPECT_EQ(std::string("\r\n+CMGL: 0,1,,30\r\n") + kDeliver + "\r\n+CMGL: 2,2,,46\r\n" +
                  kStoredSubmit + "\r\n\r\nOK\r\n",
              send("AT+CMGL=4\r"));
    // Deleting ME index 0 empties slot 0 of the me folder only.
    EXPECT_EQ("\r\nOK\r\n", send("AT+CMGD=0\r"));
    int stat = 0;
    std::string pdu;
    EXPECT_FALSE(dir.readSlot(0, &stat, &pdu, "me"));
    EXPECT_TRUE(dir.readSlot(1, &stat, &pdu, "sim")) << "the SIM's slot 1 is another";
    send("AT+CPMS=\"MT\"\r");
    // Under MT the SIM's slot 1 keeps index 1, while ME's slot 2 becomes 8, counted on after the
    // SIM's five indexes and ME's 0 and 1 at 6 and 7.
    EXPECT_EQ(std::string("\r\n+CMGL: 1,0,,30\r\n") + kDeliver + "\r\n+CMGL: 8,2,,46\r\n" +
                  kStoredSubmit + "\r\n\r\nOK\r\n",
              send("AT+CMGL=4\r"));
}

TEST_F(MessageStoresTest, StoredSubmitsAreListedWithTheirStatus) {
    setFlags({"no-echo"});
    // Statuses 2 and 3 are a stored unsent and a stored sent SUBMIT, in TS 27.005 numbering.
    dir.storeSlot(1, 2, kStoredSubmit);
    dir.storeSlot(3, 3, kStoredSubmit);
    EXPECT_EQ(std::string("\r\n+CMGL: 1,2,,46\r\n") + kStoredSubmit + "\r\n+CMGL: 3,3,,46\r\n" +
                  kStoredSubmit + "\r\n\r\nOK\r\n",
              send("AT+CMGL=4\r"));
    // AT+CMGL=3 lists only the slot with status 3.
    EXPECT_EQ(std::string("\r\n+CMGL: 3,3,,46\r\n") + kStoredSubmit + "\r\n\r\nOK\r\n",
              send("AT+CMGL=3\r"));
    // Reading a stored SUBMIT shows its status 2 with its 46 octets.
    EXPECT_EQ(std::string("\r\n+CMGR: 2,,46\r\n") + kStoredSubmit + "\r\n\r\nOK\r\n",
              send("AT+CMGR=1\r"));
    // <mt> 1 asks for +CMTI announcements of received messages.
    send("AT+CNMI=2,1,0,2,0\r");
    dir.storeSlot(4, 2, kStoredSubmit);
    output.clear();
    // The slot watch is called with the default folder "sim".
    session.slotStored(4);
    EXPECT_EQ("", output) << "a message to send is not announced as new";
}

TEST_F(MessageStoresTest, IndicationsNameTheStore) {
    settings({"me-slots=2", "me-base=0", "sr-slots=2"});
    send("AT+CNMI=2,1,0,2,0\r");
    dir.storeSlot(0, 0, kDeliver, "me");
    output.clear();
    // ME counts from 0 here, so its slot 0 is announced as index 0.
    session.slotStored(0, "me");
    EXPECT_EQ("\r\n+CMTI: \"ME\",0\r\n", output);
    dir.storeSlot(1, 0, kReport, "sr");
    output.clear();
    // A status report is announced as +CDSI rather than +CMTI.
    session.slotStored(1, "sr");
    EXPECT_EQ("\r\n+CDSI: \"SR\",1\r\n", output);
    // SR slot 0 lies below SR's base of 1, so it has no index to announce.
    dir.storeSlot(0, 0, kReport, "sr");
    output.clear();
    session.slotStored(0, "sr");
    EXPECT_EQ("", output) << "SR counts from 1 here";
}

}  // namespace
}  // namespace modemsim
