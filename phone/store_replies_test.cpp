// The answers of AT+CPMS=?, AT+CPMS? and AT+CSMS? as 3GPP TS 27.005 3.2.1
// and 3.2.2 give them and modems send them, and the stores worth checking.
#include "phone/store_replies.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Stores = std::vector<std::string>;

// Each case pairs a reply with the stores expected from its first list, in the order given there
// and without quotes.
TEST(StoreRepliesTest, OfferedReadStores) {
    const struct {
        const char* name;
        const char* reply;
        Stores stores;
    } cases[] = {
        {"27.005 form",
         "\r\n+CPMS: "
         "(\"SM\",\"ME\",\"MT\",\"SR\"),(\"SM\",\"ME\",\"MT\"),(\"SM\",\"ME\",\"MT\")\r\n",
         {"SM", "ME", "MT", "SR"}},
        {"Huawei", "\r\n+CPMS: (\"SM\",\"ME\"),(\"SM\",\"ME\"),(\"SM\",\"ME\")\r\n", {"SM", "ME"}},
        {"Quectel",
         "\r\n+CPMS: (\"SM\",\"ME\",\"MT\"),(\"SM\",\"ME\",\"MT\"),(\"SM\",\"ME\",\"MT\")\r\n",
         {"SM", "ME", "MT"}},
        {"SIMCom with broadcast",
         "\r\n+CPMS: (\"SM\",\"ME\",\"SM_P\",\"ME_P\",\"MT\"),(\"SM\",\"ME\"),(\"SM\")\r\n",
         {"SM", "ME", "MT"}},
        {"blanks", "\r\n+CPMS: ( \"SM\" , \"SR\" ),(\"SM\")\r\n", {"SM", "SR"}},
        {"no list", "\r\n+CPMS: \"SM\",\"ME\"\r\n", {}},
        {"no +CPMS line", "\r\nERROR\r\n", {}},
        {"empty", "", {}},
    };
    // The case name is streamed into the failure message, so a failing row says which reply it
    // came from.
    for (const auto& c : cases) {
        EXPECT_EQ(offeredReadStores(c.reply), c.stores) << c.name;
    }
}

// The cases cover one to three names; the set answer's counts must give nothing rather than
// numbers taken for names.
TEST(StoreRepliesTest, SelectedStores) {
    const struct {
        const char* name;
        const char* reply;
        Stores stores;
    } cases[] = {
        {"three stores", "\r\n+CPMS: \"SM\",3,10,\"SM\",3,10,\"SM\",3,10\r\n", {"SM", "SM", "SM"}},
        {"Huawei phone memory",
         "\r\n+CPMS: \"ME\",0,255,\"ME\",0,255,\"ME\",0,255\r\n",
         {"ME", "ME", "ME"}},
        {"reports read from SR",
         "\r\n+CPMS: \"SR\",1,20,\"SM\",0,50,\"MT\",0,305\r\n",
         {"SR", "SM", "MT"}},
        {"one store", "\r\n+CPMS: \"SM\",0,30\r\n", {"SM"}},
        {"the set answer has no names", "\r\n+CPMS: 3,10,3,10,3,10\r\n", {}},
        {"refused", "\r\n+CMS ERROR: 302\r\n", {}},
    };
    // "one store" has exactly three fields, so the loop stops after its first name; "refused" has
    // no +CPMS: line at all.
    for (const auto& c : cases) {
        EXPECT_EQ(selectedStores(c.reply), c.stores) << c.name;
    }
}

// Only the first field, and only a single digit of it, decides the result; the three fields after
// it are not read.
TEST(StoreRepliesTest, MessageService) {
    EXPECT_EQ(messageService("\r\n+CSMS: 1,1,1,1\r\n"), 1);  // phase 2+: acknowledged
    EXPECT_EQ(messageService("\r\n+CSMS: 0,1,1,1\r\n"), 0);
    // Three digits are refused outright rather than being read as 1.
    EXPECT_EQ(messageService("\r\n+CSMS: 128,1,1,1\r\n"), -1);  // manufacturer's own
    EXPECT_EQ(messageService("\r\nERROR\r\n"), -1);
}

// The expected lists start with the read store, and the remaining stores follow in the order
// offered.
TEST(StoreRepliesTest, StoresToCheck) {
    const struct {
        const char* name;
        Stores offered;
        const char* readStore;
        Stores checked;
    } cases[] = {
        {"nothing offered", {}, "SM", {"SM"}},
        {"SIM only", {"SM"}, "SM", {"SM"}},
        {"all four, SM read", {"SM", "ME", "MT", "SR"}, "SM", {"SM", "ME", "SR"}},
        {"all four, ME read", {"SM", "ME", "MT", "SR"}, "ME", {"ME", "SM", "SR"}},
        {"MT read holds SM and ME", {"SM", "ME", "MT", "SR"}, "MT", {"MT", "SR"}},
        {"MT without ME", {"SM", "MT"}, "SM", {"SM", "MT"}},
        {"broadcast and unknown stores", {"SM", "BM", "TA", "SM_P"}, "SM", {"SM"}},
    };
    // "MT without ME" keeps MT because SM alone does not make the joined pair; "broadcast and
    // unknown stores" keeps only SM, since BM, TA and SM_P are none of SM, ME, MT and SR.
    for (const auto& c : cases) {
        EXPECT_EQ(storesToCheck(c.offered, c.readStore), c.checked) << c.name;
    }
}

}  // namespace
