// Direct delivery (3GPP TS 27.005 3.4.1 +CNMI <mt> 2 / <ds> 1, 3.2.1 +CSMS,
// 3.4.4 +CNMA): the message goes to the host as +CMT, the report as +CDS,
// instead of being stored; with AT+CSMS=1 each awaits AT+CNMA.
#include "tools/modemsim/stored_pdu.h"

#include <gtest/gtest.h>

#include "tools/modemsim/testing/modem_session_fixture.h"

namespace modemsim {
namespace {

// An SMS-DELIVER from a real network, no message class (row
// ofono-simple-deliver of sms/testdata/real-pdus.tsv), 30 TPDU octets.
const char kDeliver[] =
    "07911326040000F0040B911346610089F60000208062917314480CC8F71D14969741F977FD07";
// The same with TP-DCS F2: class 2 (the SIM's), 7-bit.
const char kClass2[] =
    "07911326040000F0040B911346610089F600F2208062917314480CC8F71D14969741F977FD07";
// Class 0, 8-bit (row mm-dcsf-8bit, TP-DCS F4), 29 TPDU octets.
const char kClass0[] =
    "07912143658709F1040B918100551512F200F4111010214365000AE8329BFD4697D9EC37DE";
// A status report from a real network (row gsmm-status-214), 25 TPDU octets.
const char kReport[] = "0006D60B911326880736F4111011719551401110117195714000";
// An SMS-DELIVER with TP-DCS 03: general coding without a class (row cts-dcs03).
const char kNoClass[] =
    "07912160130310F2040B915121927786F300036060924180008A0DA8695DAC2E8FE9296A794E07";

// messageTypeOf gives 0 for the deliveries and 2 for the report, and messageClassOf gives -1 where
// there is no class. Both give -1 for "00" and for the empty PDU.
TEST(StoredPduTest, TypeAndClass) {
    const struct {
        const char* pdu;
        int type;
        int messageClass;
    } cases[] = {
        {kDeliver, 0, -1}, {kClass2, 0, 2}, {kClass0, 0, 0}, {kNoClass, 0, -1},
        {kReport, 2, -1},  {"00", -1, -1},  {"", -1, -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.type, messageTypeOf(c.pdu)) << c.pdu;
        EXPECT_EQ(c.messageClass, messageClassOf(c.pdu)) << c.pdu;
    }
}

using DirectDeliveryTest = ModemSessionFixture;

// Before AT+CSMS=1 the query reports service 0, and after it 1. Only 0 and 1 are accepted, so =2
// gives 303, and AT+CNMA with nothing awaiting acknowledgement gives 340.
TEST_F(DirectDeliveryTest, MessageServiceCommands) {
    settings({"imei=356938035643809"});
    setFlags({"no-echo"});
    const struct {
        const char* command;
        const char* answer;
    } cases[] = {
        {"AT+CSMS?\r", "\r\n+CSMS: 0,1,1,1\r\n\r\nOK\r\n"},
        {"AT+CSMS=?\r", "\r\n+CSMS: (0,1)\r\n\r\nOK\r\n"},
        {"AT+CSMS=1\r", "\r\n+CSMS: 1,1,1\r\n\r\nOK\r\n"},
        {"AT+CSMS?\r", "\r\n+CSMS: 1,1,1,1\r\n\r\nOK\r\n"},
        {"AT+CSMS=2\r", "\r\n+CMS ERROR: 303\r\n"},
        {"AT+CNMA\r", "\r\n+CMS ERROR: 340\r\n"},  // nothing to acknowledge
    };
    for (const auto& c : cases) EXPECT_EQ(c.answer, send(c.command)) << c.command;
}

// Each row sets +CNMI, fills slot 1, and checks both what reaches the host and whether the slot
// still holds the PDU. Under <mt> 2 class 2 stays stored, and a report stays stored while <ds> is
// 0. <mt> 1 only announces with +CMTI, and <mt> 3 passes only class 3, so the classless delivery
// is stored.
TEST_F(DirectDeliveryTest, RoutedByClassAsCnmiAsks) {
    settings({"imei=356938035643809"});
    const struct {
        const char* cnmi;
        const char* pdu;
        const char* sent;
        bool stored;
    } cases[] = {
        {"AT+CNMI=2,2,0,0,0\r", kDeliver, "\r\n+CMT: ,30\r\n", false},
        {"AT+CNMI=2,2,0,0,0\r", kClass0, "\r\n+CMT: ,29\r\n", false},
        {"AT+CNMI=2,2,0,0,0\r", kClass2, "\r\n+CMTI: \"SM\",1\r\n", true},  // the SIM's
        {"AT+CNMI=2,2,0,0,0\r", kReport, "", true},
        {"AT+CNMI=2,2,0,1,0\r", kReport, "\r\n+CDS: 25\r\n", false},
        {"AT+CNMI=2,1,0,1,0\r", kDeliver, "\r\n+CMTI: \"SM\",1\r\n", true},
        {"AT+CNMI=2,3,0,0,0\r", kDeliver, "\r\n+CMTI: \"SM\",1\r\n", true},
    };
    for (const auto& c : cases) {
        send(c.cnmi);
        std::string expected = c.sent;
        // A direct delivery is the +CMT or +CDS line followed by the PDU and CRLF.
        if (!c.stored) expected += std::string(c.pdu) + "\r\n";
        EXPECT_EQ(expected, fill(1, c.pdu)) << c.cnmi << c.pdu;
        int stat = 0;
        std::string pdu;
        EXPECT_EQ(c.stored, dir.readSlot(1, &stat, &pdu)) << c.cnmi << c.pdu;
        // Empties slot 1 so the next row starts from a free store.
        dir.removeSlot(1);
    }
}

// There is no settings call here, so even with <mt> 2 and <ds> 1 the message stays in its slot and
// nothing is sent.
TEST_F(DirectDeliveryTest, WithoutSettingsModeTwoAnnouncesNothingAsBefore) {
    send("AT+CNMI=2,2,0,1,0\r");
    EXPECT_EQ("", fill(1, kDeliver));
    int stat = 0;
    std::string pdu;
    EXPECT_TRUE(dir.readSlot(1, &stat, &pdu));
}

TEST_F(DirectDeliveryTest, EachAwaitsItsAcknowledgement) {
    settings({"cnma-timeout=5000"});
    setFlags({"no-echo"});
    send("AT+CSMS=1\r");
    send("AT+CNMI=2,2,0,1,0\r");
    // With AT+CSMS=1 the first delivery goes out and holds back the queue behind it.
    EXPECT_EQ(std::string("\r\n+CMT: ,30\r\n") + kDeliver + "\r\n", fill(1, kDeliver));
    EXPECT_EQ("", fill(2, kReport)) << "held until the first is acknowledged";
    // One reply holds the OK for the acknowledgement followed by the held report, which is sent as
    // soon as the first delivery leaves the queue.
    EXPECT_EQ(std::string("\r\nOK\r\n\r\n+CDS: 25\r\n") + kReport + "\r\n", send("AT+CNMA\r"));
    EXPECT_EQ("\r\nOK\r\n", send("AT+CNMA\r"));
    // Both deliveries are acknowledged, so a third AT+CNMA gets 340.
    EXPECT_EQ("\r\n+CMS ERROR: 340\r\n", send("AT+CNMA\r"));
    // 6000 ms passes the 5000 ms timeout, but with the queue empty nothing is resent.
    EXPECT_EQ("", tick(6000)) << "nothing left to deliver again";
}

TEST_F(DirectDeliveryTest, UnacknowledgedIsDeliveredAgainThenStored) {
    settings({"cnma-timeout=5000", "redeliveries=1"});
    setFlags({"no-echo"});
    send("AT+CSMS=1\r");
    send("AT+CNMI=2,2,0,0,0\r");
    const std::string cmt = std::string("\r\n+CMT: ,30\r\n") + kDeliver + "\r\n";
    EXPECT_EQ(cmt, fill(1, kDeliver));
    // One millisecond short of the 5000 ms timeout nothing happens; the next one-millisecond tick
    // reaches it.
    EXPECT_EQ("", tick(4999));
    EXPECT_EQ(cmt, tick(1)) << "the network delivers it again";
    EXPECT_TRUE(logged("WARN no +CNMA in 5000 ms: delivered again"));
    // The single allowed redelivery is used up, so the next timeout turns routing off and stores
    // the message.
    EXPECT_EQ("", tick(5000));
    EXPECT_TRUE(logged("WARN no +CNMA: routing to the host turned off"));
    // <mt> and <ds> read back as 0 while <mode> 2 is kept.
    EXPECT_EQ("\r\n+CNMI: 2,0,0,0,0\r\n\r\nOK\r\n", send("AT+CNMI?\r"));
    int stat = 0;
    std::string pdu;
    ASSERT_TRUE(dir.readSlot(1, &stat, &pdu)) << "stored in the receive store";
    EXPECT_EQ(kDeliver, pdu);
    EXPECT_TRUE(logged("STORED SM 1"));
}

// Without AT+CSMS=1 each delivery leaves the queue as it is sent. The report therefore follows at
// once, and there is never an acknowledgement to await.
TEST_F(DirectDeliveryTest, WithoutAcknowledgementsTheyGoOneAfterAnother) {
    settings({"imei=356938035643809"});
    setFlags({"no-echo"});
    send("AT+CNMI=2,2,0,1,0\r");
    EXPECT_EQ(std::string("\r\n+CMT: ,30\r\n") + kDeliver + "\r\n", fill(1, kDeliver));
    EXPECT_EQ(std::string("\r\n+CDS: 25\r\n") + kReport + "\r\n", fill(2, kReport));
    EXPECT_EQ("\r\n+CMS ERROR: 340\r\n", send("AT+CNMA\r"));
}

}  // namespace
}  // namespace modemsim
