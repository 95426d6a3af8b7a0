// The slots named by new-message indications and listing lines, in the
// forms 3GPP TS 27.005 gives them and real modems send them.
#include "phone/indication_scanner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(IndicationLineTest, SlotOfEachForm) {
    const struct {
        const char* line;
        int announced;
        int listed;
    } cases[] = {
        {"+CMTI: \"SM\",3", 3, -1},       // 27.005 3.4.1, message stored on the SIM
        {"+CDSI: \"SM\",12", 12, -1},     // status report stored
        {"+CDSI: \"SR\",1", 1, -1},       // status-report store of some modems
        {"+CMTI: \"ME\",0", 0, -1},       // phone memory numbered from 0
        {"+CMTI: \"SM\", 7", 7, -1},      // a blank after the comma
        {"+CMTI:\"MT\",25", 25, -1},      // no blank after the colon
        {"+CMTI: \"SM\",99999", 99999, -1},
        {"+CMTI: \"SM\",100000", -1, -1},  // no slot number of a phone
        {"+CMTI: \"SM\",", -1, -1},
        {"+CMTI: \"SM\",x3", -1, -1},
        {"+CMTI: \"SM\"", -1, -1},
        {"+CMT: ,23", -1, -1},            // a message routed to the host: no slot
        {"+CDS: 25", -1, -1},
        {"RING", -1, -1},
        {"+CMGL: 1,0,,23", -1, 1},        // 27.005 3.4.2, PDU mode
        {"+CMGL: 0,1,\"\",159", -1, 0},
        {"+CMGL:14,3,,40", -1, 14},
        {"+CMGL: ,0,,23", -1, -1},
        {"+CMGR: 0,,23", -1, -1},
        {" +CMTI: \"SM\",3", -1, -1},     // only at the start of a line
    };
    for (const auto& c : cases) {
        EXPECT_EQ(announcedSlot(c.line), c.announced) << c.line;
        EXPECT_EQ(listedSlot(c.line), c.listed) << c.line;
    }
}

TEST(IndicationScannerTest, CollectsAnnouncedSlotsAcrossPiecesOnceEach) {
    IndicationScanner scanner;
    // Inside an answer, split across reads, repeated, and in LF-only lines.
    const std::vector<std::string> pieces = {
        "AT+CMGR=1\r\r\n+CMGR: 0,,23\r\n+CM",
        "TI: \"SM\",4\r\n0791\r\n\r\nOK\r\n",
        "\r\n+CDSI: \"SM\",2\r\n",
        "+CMTI: \"SM\",4\n+CMTI: \"SM\",0\n",
    };
    for (const std::string& piece : pieces) scanner.feed(piece.data(), piece.size());
    EXPECT_TRUE(scanner.hasAnnounced());
    EXPECT_EQ(scanner.takeAnnounced(), (std::vector<int>{4, 2, 0}));
    EXPECT_FALSE(scanner.hasAnnounced());
    EXPECT_EQ(scanner.takeAnnounced(), std::vector<int>{});
}

TEST(IndicationScannerTest, HalfLineIsForgottenWhenTheLineIsOpenedAgain) {
    IndicationScanner scanner;
    scanner.feed("+CMTI: \"SM\",", 12);
    scanner.restartLine();
    scanner.feed("5\r\n", 3);
    EXPECT_FALSE(scanner.hasAnnounced());
}

TEST(IndicationScannerTest, OverlongLineIsPassedOver) {
    IndicationScanner scanner;
    std::string text = "+CMTI: \"SM\"," + std::string(IndicationScanner::kMaxLine, ' ') + "3\r\n";
    scanner.feed(text.data(), text.size());
    EXPECT_FALSE(scanner.hasAnnounced());
    scanner.feed("+CMTI: \"SM\",6\r", 14);
    EXPECT_EQ(scanner.takeAnnounced(), std::vector<int>{6});
}

TEST(IndicationScannerTest, ListingCollectsOnlyWhileStarted) {
    IndicationScanner scanner;
    const std::string before = "\r\n+CMGL: 9,0,,23\r\n";
    scanner.feed(before.data(), before.size());
    scanner.startListing();
    // A listing with PDU lines longer than a line the scanner keeps, and an
    // indication in the middle.
    const std::string listing = "AT+CMGL=4\r\r\n+CMGL: 0,1,,159\r\n" + std::string(330, 'A') +
                                "\r\n+CMTI: \"SM\",7\r\n+CMGL: 3,0,,23\r\n0791\r\n\r\nOK\r\n";
    scanner.feed(listing.data(), listing.size());
    EXPECT_EQ(scanner.finishListing(), (std::vector<int>{0, 3}));
    EXPECT_EQ(scanner.takeAnnounced(), std::vector<int>{7});
    scanner.feed(before.data(), before.size());
    EXPECT_EQ(scanner.finishListing(), std::vector<int>{});
}

// The stores of 3GPP TS 27.005 3.4.1's <mem> as modems name them: the SIM
// (27.005's own example), Huawei's and Quectel's phone memory numbered from
// 0, the SIM and phone memory as one (MT), the status-report store (SR).
TEST(IndicationLineTest, StoreOfEachForm) {
    const struct {
        const char* line;
        bool found;
        const char* store;
        int index;
    } cases[] = {
        {"+CMTI: \"SM\",3", true, "SM", 3},
        {"+CMTI: \"ME\",0", true, "ME", 0},
        {"+CMTI: \"MT\",6", true, "MT", 6},
        {"+CDSI: \"SR\",1", true, "SR", 1},
        {"+CDSI: \"SM\", 12", true, "SM", 12},
        {"+CMTI:\"ME\",25", true, "ME", 25},
        {"+CMTI: SM,4", true, "SM", 4},       // unquoted, as some old phones print it
        {"+CMTI: ,5", true, "", 5},           // no store named: the read store
        {"+CMTI: \"S\"M\",5", false, "", 0},  // a quote inside
        {"+CMTI: \"VERYLONGSTORE\",5", false, "", 0},
        {"+CMTI: \"ME\",x", false, "", 0},
        {"+CMT: ,23", false, "", 0},
    };
    for (const auto& c : cases) {
        SlotAddress address;
        EXPECT_EQ(announcedAddress(c.line, address), c.found) << c.line;
        if (!c.found) continue;
        EXPECT_EQ(address.store, c.store) << c.line;
        EXPECT_EQ(address.index, c.index) << c.line;
    }
}

// The headers of messages handed over directly (27.005 3.4.1, PDU mode):
// "+CMT: [<alpha>],<length>" and "+CDS: <length>"; the text-mode forms
// carry no length and are no PDU header.
TEST(IndicationLineTest, DirectDeliveryHeaders) {
    const struct {
        const char* line;
        int kind;  // 1 +CMT, 2 +CDS, 0 none
        int length;
    } cases[] = {
        {"+CMT: ,24", 1, 24},                   // <alpha> left out, as most modems send it
        {"+CMT: \"\",28", 1, 28},               // an empty <alpha> (SIMCom)
        {"+CMT: \"Alice, Bob\",40", 1, 40},     // <alpha> with a comma in it
        {"+CMT:,159", 1, 159},
        {"+CDS: 25", 2, 25},
        {"+CDS:24", 2, 24},
        {"+CMT: ,0", 0, 0},                      // no TPDU
        {"+CMT: ,177", 0, 0},                    // longer than any TPDU
        {"+CMT: \"+4917012345\",,\"24/01/01,12:00:00+04\"", 0, 0},  // text mode
        {"+CDS: 6,12,\"+4917012345\",145", 0, 0},                    // text mode
        {"+CMTI: \"SM\",3", 0, 0},
        {"+CDSI: \"SR\",1", 0, 0},
    };
    for (const auto& c : cases) {
        int length = 0;
        EXPECT_EQ(directDeliveryHeader(c.line, length), c.kind) << c.line;
        if (c.kind != 0) {
            EXPECT_EQ(length, c.length) << c.line;
        }
    }
}

// Real PDUs (ModemManager's tests, sms/testdata/real-pdus.tsv): a DELIVER of
// 28 octets, a status report of 24, a DELIVER of 112 whose line is longer
// than any other line the scanner keeps.
const char kDeliver28[] = "07912143658709F1040B818100551512F20000111010214365000AE8329BFD4697D9EC37";
const char kReport24[] = "07914356060013F1065A098136397339F7219011700463802190117004638030";
const char kDeliver112[] =
    "07912104442961F4040B916171957291F800001120821105050A6AC8B2BC7C9A83C220F6DB7D2ECB41EDF27C1E3E"
    "97411BDE06754FD3D1A0F9BB5D0695F1F4B29B5C2683C6E8B03C3CA697E5F34D6AE303D1D1F2F7DD0D4ABB59A079"
    "7D8C0685E7A00028EC26832A960B28EC2683BE6050780EBA97D96C17";

TEST(IndicationScannerTest, CollectsMessagesHandedOverDirectly) {
    IndicationScanner scanner;
    // Inside another command's answer, between two exchanges, in pieces.
    const std::string text = std::string("AT+CSQ\r\r\n+CMT: ,28\r\n") + kDeliver28 +
                             "\r\n+CSQ: 20,99\r\n\r\nOK\r\n\r\n+CDS: 24\r\n" + kReport24 +
                             "\r\n\r\n+CMT: \"\",112\r\n" + kDeliver112 + "\r\n";
    for (size_t at = 0; at < text.size(); at += 7) {
        scanner.feed(text.data() + at, std::min<size_t>(7, text.size() - at));
    }
    EXPECT_TRUE(scanner.hasNews());
    std::vector<DirectDelivery> got = scanner.takeDirect();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_FALSE(got[0].report);
    EXPECT_EQ(got[0].pdu, kDeliver28);
    EXPECT_TRUE(got[1].report);
    EXPECT_EQ(got[1].pdu, kReport24);
    EXPECT_EQ(got[2].pdu, kDeliver112);
    EXPECT_FALSE(scanner.hasNews());
    EXPECT_FALSE(scanner.hasAnnounced()) << "no slot is announced by them";
}

TEST(IndicationScannerTest, DirectDeliveryLineThatIsNoPduIsPassedOver) {
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"text-mode body", "+CMT: ,28\r\nHello there\r\n"},
        {"shorter than announced", std::string("+CMT: ,29\r\n") + kDeliver28 + "\r\n"},
        {"odd number of digits", std::string("+CMT: ,28\r\n") + kDeliver28 + "0\r\n"},
        {"line opened anew in between", std::string("+CMT: ,28\r\n") + "\x01" + kDeliver28},
    };
    for (const auto& c : cases) {
        IndicationScanner scanner;
        if (std::string(c.name) == "line opened anew in between") {
            scanner.feed("+CMT: ,28\r\n", 11);
            scanner.restartLine();
            const std::string pdu = std::string(kDeliver28) + "\r\n";
            scanner.feed(pdu.data(), pdu.size());
        } else {
            scanner.feed(c.text.data(), c.text.size());
        }
        EXPECT_TRUE(scanner.takeDirect().empty()) << c.name;
        // The next indication is still seen.
        scanner.feed("+CMTI: \"SM\",2\r\n", 15);
        EXPECT_EQ(scanner.takeAnnounced(), std::vector<int>{2}) << c.name;
    }
}

TEST(IndicationScannerTest, DirectDeliveriesBeyondTheBoundAreCountedAndTheLastKept) {
    IndicationScanner scanner;
    const std::string one = std::string("\r\n+CMT: ,28\r\n") + kDeliver28 + "\r\n";
    for (size_t i = 0; i < IndicationScanner::kMaxDirect + 2; ++i) {
        scanner.feed(one.data(), one.size());
    }
    std::string last;
    EXPECT_EQ(scanner.takeDropped(last), 2u);
    EXPECT_EQ(last, kDeliver28);
    EXPECT_EQ(scanner.takeDirect().size(), IndicationScanner::kMaxDirect);
    EXPECT_EQ(scanner.takeDropped(last), 0u);
}

TEST(IndicationScannerTest, AnnouncementsKeepTheirStoresAndListingsTheirStat) {
    IndicationScanner scanner;
    const std::string text = "+CMTI: \"ME\",0\r\n+CDSI: \"SR\",0\r\n+CMTI: \"ME\",0\r\n";
    scanner.feed(text.data(), text.size());
    std::vector<SlotAddress> announced = scanner.takeAnnouncedAddresses();
    ASSERT_EQ(announced.size(), 2u) << "the same slot of the same store once";
    EXPECT_EQ(announced[0].store, "ME");
    EXPECT_EQ(announced[1].store, "SR");
    scanner.startListing();
    const std::string listing = "+CMGL: 0,0,,23\r\n0791\r\n+CMGL: 4,2,,20\r\n0011\r\n+CMGL: 5,3,,20\r\n";
    scanner.feed(listing.data(), listing.size());
    std::vector<ListedSlot> listed = scanner.finishListedSlots();
    ASSERT_EQ(listed.size(), 3u);
    EXPECT_EQ(listed[0].stat, 0);
    EXPECT_EQ(listed[1].address.index, 4);
    EXPECT_EQ(listed[1].stat, 2);
    EXPECT_EQ(listed[2].stat, 3);
}

}  // namespace
