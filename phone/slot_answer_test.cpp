// The slot read from AT+CMGR answers as phones write them (3GPP TS 27.005
// 3.4.3, PDU mode), unsolicited result codes among them.
#include "phone/slot_answer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace {

const char kDeliver[] = "07919762020041F1040B919762995696F000001070010271404003C8721E";

TEST(SlotAnswerTest, FindsTheSlotsPduAndStat) {
    const std::string pdu = kDeliver;
    const struct {
        const char* name;
        std::string answer;
        bool found;
        int stat;
        std::string pdu;
    } cases[] = {
        {"plain answer", "AT+CMGR=1\r\r\n+CMGR: 0,,22\r\n" + pdu + "\r\n\r\n", true, 0, pdu},
        {"read message", "\r\n+CMGR: 1,\"\",22\r\n" + pdu + "\r\n\r\n", true, 1, pdu},
        {"+CMT and its PDU between header and slot",
         "\r\n+CMGR: 1,,22\r\n+CMT: ,22\r\n0791AAAA\r\n" + pdu + "\r\n\r\n", true, 1, pdu},
        {"odd digit count is still the slot", "\r\n+CMGR: 0,,3\r\n0791A\r\n", true, 0, "0791A"},
        {"empty slot: header only", "\r\n+CMGR: 0,,0\r\n\r\n", false, 0, ""},
        {"no header", "\r\n" + pdu + "\r\n", false, 0, ""},
        // Found by fuzzing: the stat was read on past the end of the answer.
        {"header alone, ending the text", "\r\n+CMGR: 1", false, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // In a buffer of exactly its size: an AddressSanitizer build reports
        // a read past the answer.
        std::unique_ptr<char[]> exact(new char[c.answer.size()]);
        std::memcpy(exact.get(), c.answer.data(), c.answer.size());
        const SlotRead read = slotInAnswer(std::string_view(exact.get(), c.answer.size()));
        EXPECT_EQ(read.found, c.found);
        EXPECT_EQ(read.stat, c.stat);
        EXPECT_EQ(read.pdu, c.pdu);
    }
}

}  // namespace
