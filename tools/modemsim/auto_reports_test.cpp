// The network's automatic status reports (DIR/settings auto-report): one per
// accepted SUBMIT that asks for it, after the delay, stored where a network's
// report is stored and announced or delivered as AT+CNMI asks.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "tools/modemsim/testing/modem_session_fixture.h"

namespace modemsim {
namespace {

// An SMS-SUBMIT to +12345 ("hello"), TP-SRR set (first octet 0x21), 15 TPDU
// octets; and the same without TP-SRR (0x01).
const char kSubmit[] = "04912143F5210005912143F5000005E8329BFD06\x1A";
const char kSubmitNoReport[] = "04912143F5010005912143F5000005E8329BFD06\x1A";

// The report expected on message reference `reference` (two hex digits)
// to +12345, stamped 2026-12-16 05:50:30 +01:00 (service centre
// +15550000100), with TP-ST `status` (two hex digits). Written by hand from
// TS 23.040 9.2.2.3; python3-gammu decodes it as a Status_Report on +12345
// with that reference and DeliveryStatus, SMSC +15550000100.
std::string reportOn(const char* reference, const char* status) {
    return std::string("07915155000001F006") + reference + "05912143F5" +
           "62216150050340" "62216150050340" + status;
}

class AutoReportTest : public ModemSessionFixture {
  protected:
    AutoReportTest() {
        setFlags({"no-echo"});
        session.setWallClock([] {
            PduTime time;
            time.year = 2026;
            time.month = 12;
            time.day = 16;
            time.hour = 5;
            time.minute = 50;
            time.second = 30;
            time.zoneQuarters = 4;
            return time;
        });
    }

    std::string sendSubmit(const char* submit = kSubmit) {
        send("AT+CMGS=15\r");
        return send(submit);
    }

    // Lets `ms` pass, stores what fell due and announces what the slot
    // watch would see filled; returns what the modem sent.
    std::string pass(int ms, const std::string& folder = "sim") {
        output.clear();
        now += std::chrono::milliseconds(ms);
        session.storeDueReports();
        for (int slot = 1; slot <= 5; ++slot) {
            int stat = 0;
            std::string pdu;
            if (announced.count(folder + std::to_string(slot)) == 0 &&
                dir.readSlot(slot, &stat, &pdu, folder)) {
                announced.insert(folder + std::to_string(slot));
                session.slotStored(slot, folder);
            }
        }
        return output;
    }

    std::string slot(int n, const std::string& folder = "sim") {
        int stat = -1;
        std::string pdu;
        if (!dir.readSlot(n, &stat, &pdu, folder)) return "";
        return std::to_string(stat) + " " + pdu;
    }

    std::set<std::string> announced;
};

// Each outcome: the report's TP-ST, after the delay, announced with +CDSI.
TEST_F(AutoReportTest, EachOutcomeIsStoredAfterTheDelayAndAnnounced) {
    const struct {
        const char* setting;
        const char* reference;  // the +CMGS reference, hex
        const char* status;     // TP-ST of the report, hex
        const char* logLine;
    } cases[] = {
        {"auto-report=delivered", "01", "00", "AUTOREPORT mr=1 to=+12345 st=0 sim 1"},
        // a permanent error
        {"auto-report=failed", "02", "41", "AUTOREPORT mr=2 to=+12345 st=65 sim 1"},
        // a temporary error, the centre no longer trying
        {"auto-report=98", "03", "62", "AUTOREPORT mr=3 to=+12345 st=98 sim 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting);
        for (int n = 1; n <= 5; ++n) dir.removeSlot(n);
        announced.clear();
        settings({c.setting, "auto-report-delay=500"});
        send("AT+CNMI=2,1,0,2,0\r");
        EXPECT_EQ(std::string("\r\n+CMGS: ") + c.logLine[14] + "\r\n\r\nOK\r\n", sendSubmit());
        EXPECT_EQ("", pass(499));
        EXPECT_EQ("", slot(1));
        EXPECT_EQ("\r\n+CDSI: \"SM\",1\r\n", pass(1));
        EXPECT_EQ("0 " + reportOn(c.reference, c.status), slot(1));
        EXPECT_TRUE(logged(c.logLine));
    }
}

// pending: a temporary error while the centre still tries (0x21), then the
// delivery a delay later.
TEST_F(AutoReportTest, PendingIsATemporaryErrorThenDelivery) {
    settings({"auto-report=pending", "auto-report-delay=300"});
    send("AT+CNMI=2,1,0,2,0\r");
    sendSubmit();
    EXPECT_EQ("\r\n+CDSI: \"SM\",1\r\n", pass(300));
    EXPECT_EQ("0 " + reportOn("01", "21"), slot(1));
    EXPECT_EQ("", pass(299));
    EXPECT_EQ("\r\n+CDSI: \"SM\",2\r\n", pass(1));
    EXPECT_EQ("0 " + reportOn("01", "00"), slot(2));
}

// No report: auto-report off, or a SUBMIT that does not ask for one.
TEST_F(AutoReportTest, NoneWithoutTheSettingOrTheRequest) {
    settings({"auto-report=off"});
    sendSubmit();
    settings({"auto-report=delivered"});
    sendSubmit(kSubmitNoReport);
    EXPECT_EQ(-1, session.msUntilAutoReport());
    EXPECT_EQ("", pass(1000));
    EXPECT_EQ("", slot(1));
}

// Where it goes: the status-report store when the modem has one; with
// <ds> 1 straight to the host as +CDS, not kept; with <ds> 0 stored only.
TEST_F(AutoReportTest, RoutedAsTheStoresAndCnmiSay) {
    const struct {
        const char* name;
        const char* srSlots;  // "" for none
        const char* cnmi;
        const char* folder;
        const char* reference;  // the +CMGS reference, hex
        std::string sent;
        bool kept;
    } cases[] = {
        {"SR store", "sr-slots=2", "AT+CNMI=2,1,0,2,0\r", "sr", "01", "\r\n+CDSI: \"SR\",1\r\n",
         true},
        {"direct", "", "AT+CNMI=2,1,0,1,0\r", "sim", "02",
         "\r\n+CDS: 22\r\n" + reportOn("02", "00") + "\r\n", false},
        {"not routed", "", "AT+CNMI=2,1,0,0,0\r", "sim", "03", "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* folder : {"sim", "sr"})
            for (int n = 1; n <= 5; ++n) dir.removeSlot(n, folder);
        announced.clear();
        settings({"auto-report=delivered", "auto-report-delay=0", std::string("sr-slots=") +
                                                                    (*c.srSlots ? "2" : "0")});
        send(c.cnmi);
        sendSubmit();
        EXPECT_EQ(c.sent, pass(0, c.folder));
        EXPECT_EQ(c.kept ? "0 " + reportOn(c.reference, "00") : "", slot(1, c.folder));
    }
}

}  // namespace
}  // namespace modemsim
