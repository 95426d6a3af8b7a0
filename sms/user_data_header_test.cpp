// readUserDataHeader against the header layout of 3GPP TS 23.040 (9.2.3.24):
// TP-UDHL, then information elements of identifier, length and data; the
// concatenation elements 0x00 (reference, count, number) and 0x08 (16-bit
// reference, count, number).
#include "sms/user_data_header.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Turns a hex string into octets, two digits per octet. An empty string gives no octets, and the
// loop bound drops a lone last digit.
std::vector<unsigned char> octetsOf(const std::string& hex) {
    std::vector<unsigned char> octets;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        octets.push_back(static_cast<unsigned char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return octets;
}

// Each row gives the user data as hex and the expected result of reading it. When `readable` is
// false, `octets` must be 0 and no concatenation is expected. The last four fields are compared
// only when `concat` is true.
struct HeaderCase {
    const char* name;
    std::string userData;  // hex: the header, then whatever text follows
    bool readable;
    size_t octets;
    bool concat;  // a usable concatenation element
    bool sixteenBit;
    int reference, count, number;
};

TEST(UserDataHeaderTest, ReadsHeadersAndTheirConcatenationElement) {
    // First row worked through: TP-UDHL 05 makes the header 6 octets, and element 00 of length 03
    // carries reference 1E, count 3 and number 1; the trailing 0041 lies outside the header. In
    // "identifier without its length", TP-UDHL 03 covers 00 00 07: an element 00 of length 0, then
    // identifier 07 with the header already ended. In "a valid element then an unusable one",
    // TP-UDHL 0A covers two 00 elements, and the second one (number 3 of 2) leaves concat absent.
    const HeaderCase cases[] = {
        {"8-bit reference, part 1 of 3",
         "0500031E0301"
         "0041",
         true, 6, true, false, 0x1E, 3, 1},
        {"16-bit reference, part 2 of 2",
         "060804B9DB0202"
         "A030",
         true, 7, true, true, 0xB9DB, 2, 2},
        {"application port element skipped, then the concatenation element",
         "0B05040B8423F000032A0201"
         "01",
         true, 12, true, false, 0x2A, 2, 1},
        {"concatenation element before a text-formatting element",
         "0B0003010201"
         "0A0401020304",
         true, 12, true, false, 1, 2, 1},
        {"of two concatenation elements the last counts",
         "0B0003010201"
         "0804ABCD0302",
         true, 12, true, true, 0xABCD, 3, 2},
        {"empty header (TP-UDHL 0)",
         "00"
         "41",
         true, 1, false, false, 0, 0, 0},
        {"no concatenation element", "0401020304", true, 5, false, false, 0, 0, 0},
        {"element of length 0", "020A00", true, 3, false, false, 0, 0, 0},
        {"header filling the whole user data", "050003010201", true, 6, true, false, 1, 2, 1},
        {"255 parts, the last of them", "050003FFFFFF", true, 6, true, false, 0xFF, 255, 255},
        // Elements that say nothing usable about concatenation are ignored.
        {"concatenation element with 0 parts", "050003070001", true, 6, false, false, 0, 0, 0},
        {"part number 0", "050003070200", true, 6, false, false, 0, 0, 0},
        {"part number above the count", "050003070203", true, 6, false, false, 0, 0, 0},
        {"16-bit element with 0 parts", "06080412340000", true, 7, false, false, 0, 0, 0},
        {"8-bit element of the wrong length", "0600040102030401", true, 7, false, false, 0, 0, 0},
        {"16-bit element of the wrong length", "05080301020101", true, 6, false, false, 0, 0, 0},
        {"a valid element then an unusable one: the last counts", "0A0003010201000301020303", true,
         11, false, false, 0, 0, 0},
        // Headers that do not fit.
        {"header longer than the user data", "0500030102", false, 0, false, false, 0, 0, 0},
        {"TP-UDHL FF with two octets", "FF00", false, 0, false, false, 0, 0, 0},
        {"element longer than the header", "0400050102030405", false, 0, false, false, 0, 0, 0},
        {"identifier without its length",
         "03000007"
         "0041",
         false, 0, false, false, 0, 0, 0},
        {"no user data at all", "", false, 0, false, false, 0, 0, 0},
    };
    for (const HeaderCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<unsigned char> data = octetsOf(c.userData);
        UserDataHeader header;
        // These are values a reader never produces, so each row shows that readUserDataHeader
        // resets octets and concat itself, on failure as well as on success.
        header.octets = 99;
        header.concat.present = true;
        // ASSERT rather than EXPECT: a wrong verdict returns from the whole test, so the rows
        // after it are not run.
        ASSERT_EQ(c.readable, readUserDataHeader(data.data(), data.size(), header));
        EXPECT_EQ(c.octets, header.octets);
        EXPECT_EQ(c.concat, header.concat.present);
        if (!c.concat) continue;
        EXPECT_EQ(c.sixteenBit, header.concat.sixteenBitReference);
        EXPECT_EQ(c.reference, header.concat.reference);
        EXPECT_EQ(c.count, header.concat.count);
        EXPECT_EQ(c.number, header.concat.number);
    }
}

TEST(UserDataHeaderTest, SaysWhyAHeaderCannotBeRead) {
    struct FaultCase {
        const char* name;
        std::string userData;
        HeaderFault fault;
    };
    const FaultCase cases[] = {
        {"no user data at all", "", HeaderFault::kNoUserData},
        {"header longer than the user data", "0500030102", HeaderFault::kLongerThanUserData},
        {"element longer than the header", "0400050102030405", HeaderFault::kElementPastHeader},
        {"identifier without its length", "030000070041", HeaderFault::kElementWithoutLength},
        {"a readable header", "0500030A0201E8", HeaderFault::kNone},
    };
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<unsigned char> data = octetsOf(c.userData);
        UserDataHeader header;
        // The return value is ignored and only the reason is checked, including kNone for the
        // readable header, whose text octet E8 follows the 6 header octets.
        readUserDataHeader(data.data(), data.size(), header);
        EXPECT_EQ(c.fault, header.fault);
    }
}

TEST(UserDataHeaderTest, ReadsOnlyTheOctetsItIsGiven) {
    // The header says six octets, but only five are the user data: the sixth
    // octet in memory must not make it readable.
    const std::vector<unsigned char> data = octetsOf("050003010201");
    UserDataHeader header;
    // The vector holds all six octets, so a reader that looked past userDataOctets would find the
    // header complete; with 5 the read must still fail.
    EXPECT_FALSE(readUserDataHeader(data.data(), 5, header));
    EXPECT_TRUE(readUserDataHeader(data.data(), 6, header));
}

}  // namespace
