// textEncodingOfDataCoding against the coding groups of 3GPP TS 23.038
// (clause 4), one row per group and alphabet, and textEncodingName.
#include "sms/text_encoding.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// One row holds a TP-DCS value, the encoding expected for it, and a label that is printed when the
// row fails.
struct SchemeCase {
    int scheme;
    TextEncoding encoding;
    const char* group;
};

// The rows cover every coding group. They include reserved alphabets and groups that must fall
// back to 7-bit, and compressed schemes where bit 5 overrides the alphabet bits.
TEST(TextEncodingTest, ReadsTheDataCodingScheme) {
    // Short aliases keep each table row on one line.
    constexpr TextEncoding kGsm7 = TextEncoding::kGsm7;
    constexpr TextEncoding kUcs2 = TextEncoding::kUcs2;
    constexpr TextEncoding kEightBit = TextEncoding::kEightBit;
    // 0xEB shows that the low bits do not move group 1110 away from UCS-2, and 0xF8 shows that bit
    // 3 of group 1111 is ignored.
    const SchemeCase cases[] = {
        {0x00, kGsm7, "general, GSM 7-bit"},
        {0x04, kEightBit, "general, 8-bit data"},
        {0x08, kUcs2, "general, UCS-2"},
        {0x0C, kGsm7, "general, reserved alphabet: taken as 7-bit"},
        {0x11, kGsm7, "general with class 1, 7-bit"},
        {0x16, kEightBit, "general with class 2, 8-bit"},
        {0x19, kUcs2, "general with class 1, UCS-2"},
        {0x20, kEightBit, "general, compressed: not readable as text"},
        {0x3A, kEightBit, "general, compressed UCS-2 with class 2"},
        {0x40, kGsm7, "automatic deletion, 7-bit"},
        {0x44, kEightBit, "automatic deletion, 8-bit"},
        {0x48, kUcs2, "automatic deletion, UCS-2"},
        {0x80, kGsm7, "reserved group 1000"},
        {0xBC, kGsm7, "reserved group 1011"},
        {0xC0, kGsm7, "message waiting, discard"},
        {0xD8, kGsm7, "message waiting, store"},
        {0xE0, kUcs2, "message waiting, store, UCS-2"},
        {0xEB, kUcs2, "message waiting, store, UCS-2, indication active"},
        {0xF0, kGsm7, "data coding / class, 7-bit class 0"},
        {0xF1, kGsm7, "data coding / class, 7-bit class 1"},
        {0xF4, kEightBit, "data coding / class, 8-bit class 0"},
        {0xF7, kEightBit, "data coding / class, 8-bit class 3"},
        {0xF8, kGsm7, "data coding / class, reserved bit 3 set"},
    };
    // The label is streamed into the failure message, so a failing row is named by its group.
    for (const SchemeCase& c : cases) {
        EXPECT_EQ(c.encoding, textEncodingOfDataCoding(c.scheme)) << c.group;
    }
}

// These are the exact strings that describePlan puts at the start of its summary.
TEST(TextEncodingTest, Names) {
    EXPECT_STREQ("GSM 7-bit", textEncodingName(TextEncoding::kGsm7));
    EXPECT_STREQ("UCS-2", textEncodingName(TextEncoding::kUcs2));
    EXPECT_STREQ("8-bit data", textEncodingName(TextEncoding::kEightBit));
}

}  // namespace
