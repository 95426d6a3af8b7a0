#include "spool/message_file.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(CheckRecipientTest, AcceptsAPlusAndDigitsWithSpacesAndDashes) {
    const char* const accepted[] = {
        "+491701234567",
        "491701234567",
        "5",
        "+12345678901234567890",  // 20 digits
        "+49 170 1234567",
        "+49-170-1234567",
        "0170 - 123 ",
        "+ 49",
        "-1",
        "+1 2 3 4 5 6 7 8 9 0 1 2 3 4 5 6 7 8 9",  // 38 characters
    };
    for (const char* number : accepted) {
        std::string why = "untouched";
        EXPECT_TRUE(checkRecipient(number, &why)) << number << ": " << why;
        EXPECT_EQ(why, "untouched") << number;
    }
    EXPECT_TRUE(checkRecipient("+4917", nullptr));
}

TEST(CheckRecipientTest, RefusesAnythingElseWithAOneLineReason) {
    struct Case {
        const char* number;
        const char* why;
    };
    const char* const kForm = "give an optional + followed by digits";
    const Case cases[] = {
        {"", kForm},
        {"+", kForm},
        {" - ", kForm},
        {"+49 O17O 1234567", kForm},  // letter O for zero
        {"abc", kForm},
        {"++49", kForm},
        {"49+1", kForm},
        {" +49", kForm},  // the "+" must come first
        {"+49\n", kForm},
        {"+49\r", kForm},
        {"+49\t170", kForm},
        {"+49_170", kForm},
        {"+49.170", kForm},
        {"+4917\xC2\xB2", kForm},  // superscript two
        {"+123456789012345678901", "more than 20 digits"},
        {"1 2 3 4 5 6 7 8 9 0 1 2 3 4 5 6 7 8 9 0 1", "more than 20 digits"},
        {"+1 2 3 4 5 6 7 8 9 0 1 2 3 4 5 6 7 8 9-", "more than 38 characters"},
        {"+49 170 --------------------------- 123", "more than 38 characters"},
    };
    for (const Case& c : cases) {
        std::string why;
        EXPECT_FALSE(checkRecipient(c.number, &why)) << c.number;
        EXPECT_EQ(why, c.why) << c.number;
    }
    EXPECT_FALSE(checkRecipient("+49 O17O", nullptr));
}

TEST(MessageFileSizeTest, AcceptsUpTo4096Bytes) {
    struct Case {
        off_t size;
        bool accepted;
    };
    const Case cases[] = {
        {0, true},    {1, true},      {341, true},
        {4095, true}, {4096, true},   {4097, false},
        {-1, false},  {65536, false}, {off_t{1} << 34, false},  // a sparse 16 GiB file
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isAcceptableMessageFileSize(c.size), c.accepted) << c.size;
    }
}

}  // namespace
