// The simulated modem's indications and storage commands (3GPP TS 27.005):
// AT+CNMI, AT+CPMS?, AT+CMGL and the +CMTI / +CDSI lines for filled slots.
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

using IndicationsTest = ModemSessionFixture;

// Each case sets its own flags first. Answers begin with the command's echo. Mode 4 is refused
// because only modes 0 to 3 are accepted, and "x" fails the digits-only field check. The cnmi
// flags force their error before any parsing.
TEST_F(IndicationsTest, IndicationCommandIsTakenQueriedOrRefused) {
    const struct {
        std::vector<std::string> flags;
        const char* command;
        const char* answer;
    } cases[] = {
        {{}, "AT+CNMI=2,1,0,2,0\r", "AT+CNMI=2,1,0,2,0\r\r\nOK\r\n"},
        {{}, "AT+CNMI=1,1\r", "AT+CNMI=1,1\r\r\nOK\r\n"},
        {{}, "AT+CNMI=4,1,0,2,0\r", "AT+CNMI=4,1,0,2,0\r\r\nERROR\r\n"},  // no such mode
        {{}, "AT+CNMI=2,x\r", "AT+CNMI=2,x\r\r\nERROR\r\n"},
        {{"cnmi=error"}, "AT+CNMI=2,1,0,2,0\r", "AT+CNMI=2,1,0,2,0\r\r\nERROR\r\n"},
        {{"cnmi=cms"}, "AT+CNMI=2,1,0,2,0\r", "AT+CNMI=2,1,0,2,0\r\r\n+CMS ERROR: 303\r\n"},
    };
    for (const auto& c : cases) {
        setFlags(c.flags);
        EXPECT_EQ(send(c.command), c.answer) << c.command;
    }
    // Clears the cnmi flags, so the following command is actually taken and its values stored.
    setFlags({});
    send("AT+CNMI=2,1,0,2,0\r");
    // The query reflects the stored <mt> 1 and <ds> 2; the other three fields are always answered
    // as 2, 0 and 0.
    EXPECT_EQ(send("AT+CNMI?\r"), "AT+CNMI?\r\r\n+CNMI: 2,1,0,2,0\r\n\r\nOK\r\n");
    // ATZ zeroes both stored values, and the command then goes on to be answered as a plain
    // command.
    send("ATZ\r");
    EXPECT_EQ(send("AT+CNMI?\r"), "AT+CNMI?\r\r\n+CNMI: 2,0,0,0,0\r\n\r\nOK\r\n");
}

// Before any AT+CNMI, filling a slot produces no announcement.
TEST_F(IndicationsTest, FilledSlotIsAnnouncedOnlyAsAskedFor) {
    EXPECT_EQ(fill(1, kDeliver), "") << "not asked for yet";
    send("AT+CNMI=2,1,0,2,0\r");
    EXPECT_EQ(fill(2, kDeliver), "\r\n+CMTI: \"SM\",2\r\n");
    // A status report is announced with +CDSI only because <ds> is 2.
    EXPECT_EQ(fill(3, kReport), "\r\n+CDSI: \"SM\",3\r\n");
    EXPECT_TRUE(logged("URC +CMTI: \"SM\",2"));
    // Slot 9 has no index in the store, so nothing is announced.
    EXPECT_EQ(fill(9, kDeliver), "") << "no such slot";
    session.slotStored(4);  // emptied again before it was noticed
    EXPECT_EQ(output, "");

    // With <ds> 0, reports go unannounced while messages are still announced.
    send("AT+CNMI=2,1,0,0,0\r");  // messages only
    EXPECT_EQ(fill(4, kReport), "");
    EXPECT_EQ(fill(5, kDeliver), "\r\n+CMTI: \"SM\",5\r\n");
}

TEST_F(IndicationsTest, DroppedOrHeldBackAsAModemDoes) {
    send("AT+CNMI=2,1,0,2,0\r");
    // With drop-indications, the announcement is logged as a warning under its index and never
    // sent.
    setFlags({"drop-indications"});
    EXPECT_EQ(fill(1, kDeliver), "");
    EXPECT_TRUE(logged("WARN indication dropped for slot 1"));

    // Silent: it waits until the modem speaks again.
    setFlags({"silent"});
    EXPECT_EQ(fill(2, kDeliver), "");
    setFlags({});
    output.clear();
    session.sendWaitingIndications();
    EXPECT_EQ(output, "\r\n+CMTI: \"SM\",2\r\n");

    // While an answer is held back, it follows that answer.
    LateAnswers late(dir);
    late.add("AT", 100);
    EXPECT_EQ(send("AT\r"), "AT\r");
    // A held-back answer keeps the indication queued; sendDueAnswer sends the OK first and the
    // +CMTI after it.
    EXPECT_EQ(fill(3, kDeliver), "");
    output.clear();
    now += std::chrono::milliseconds(100);
    session.sendDueAnswer();
    EXPECT_EQ(output, "\r\nOK\r\n\r\n+CMTI: \"SM\",3\r\n");
}

TEST_F(IndicationsTest, StoreIsCountedAndListed) {
    // The default store is SM with 5 slots, reported three times, once for each of the read, write
    // and receive stores.
    EXPECT_EQ(send("AT+CPMS?\r"),
              "AT+CPMS?\r\r\n+CPMS: \"SM\",0,5,\"SM\",0,5,\"SM\",0,5\r\n\r\nOK\r\n");
    // With nothing listed, no trailing CRLF is added before OK.
    EXPECT_EQ(send("AT+CMGL=4\r"), "AT+CMGL=4\r\r\nOK\r\n");
    dir.storeSlot(2, 0, kDeliver);
    dir.storeSlot(5, 1, kReport);
    EXPECT_EQ(send("AT+CPMS?\r"),
              "AT+CPMS?\r\r\n+CPMS: \"SM\",2,5,\"SM\",2,5,\"SM\",2,5\r\n\r\nOK\r\n");
    // The lengths 30 and 25 are TPDU octets, excluding the service-centre part. AT+CMGL=1 keeps
    // only stat 1.
    EXPECT_EQ(send("AT+CMGL=4\r"), std::string("AT+CMGL=4\r\r\n+CMGL: 2,0,,30\r\n") + kDeliver +
                                       "\r\n+CMGL: 5,1,,25\r\n" + kReport + "\r\n\r\nOK\r\n");
    EXPECT_EQ(send("AT+CMGL=1\r"),
              std::string("AT+CMGL=1\r\r\n+CMGL: 5,1,,25\r\n") + kReport + "\r\n\r\nOK\r\n");
    // Values above 4 and quoted names both fail the numeric check and get +CMS ERROR: 304.
    EXPECT_EQ(send("AT+CMGL=5\r"), "AT+CMGL=5\r\r\n+CMS ERROR: 304\r\n");
    EXPECT_EQ(send("AT+CMGL=\"ALL\"\r"), "AT+CMGL=\"ALL\"\r\r\n+CMS ERROR: 304\r\n");
}

// With slots numbered from zero, index 0 is valid and the five slots end at 4, so slot 5 has no
// index.
TEST_F(IndicationsTest, SlotZeroIsListedAndAnnouncedWhereSlotsStartAtZero) {
    setFlags({"slots-from-zero"});
    send("AT+CNMI=2,1,0,2,0\r");
    EXPECT_EQ(fill(0, kDeliver), "\r\n+CMTI: \"SM\",0\r\n");
    EXPECT_EQ(send("AT+CMGL=4\r"),
              std::string("AT+CMGL=4\r\r\n+CMGL: 0,0,,30\r\n") + kDeliver + "\r\n\r\nOK\r\n");
    EXPECT_EQ(fill(5, kDeliver), "") << "beyond the last slot, 4";
}

}  // namespace
}  // namespace modemsim
