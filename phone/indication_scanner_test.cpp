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

}  // namespace
