/*
 * Checks the three lines outboxFileText writes for each charset, and the default lines plus wish
 * lines withWishLines adds when there is a wish.
 */
#include "spool/outbox_file_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Latin-1 keeps a text to one line of at most 160 characters, and the case of several lines
// expects CR LF to become a single space. UTF-8 keeps the text whole, doubling a backslash and
// writing a line feed as backslash n.
TEST(OutboxFileTextTest, IsSenderRecipientAndTextLinesInTheFormOfTheCharset) {
    const struct {
        const char* name;
        MessageCharset charset;
        std::string sender, recipient, text;
        std::string file;
    } cases[] = {
        {"latin1", MessageCharset::kLatin1, "", "+4912", "hi", "\n+4912\nhi\n"},
        {"latin1, a text of several lines stays on its line", MessageCharset::kLatin1, "", "+4917",
         "Hi\n999\r\n2099-01-01 00:00:00", "\n+4917\nHi 999 2099-01-01 00:00:00\n"},
        {"latin1, a text longer than a message is cut to 160 characters", MessageCharset::kLatin1,
         "", "+49", std::string(200, 'x'), "\n+49\n" + std::string(160, 'x') + "\n"},
        {"utf-8", MessageCharset::kUtf8, "", "+4912", "hi", "\n+4912\nhi\n"},
        {"utf-8, line breaks and backslashes escaped", MessageCharset::kUtf8, "me",
         "+4915200000001", "a\\b\nc", "me\n+4915200000001\na\\\\b\\nc\n"},
        {"utf-8, a long text kept whole", MessageCharset::kUtf8, "", "+49", std::string(200, 'x'),
         "\n+49\n" + std::string(200, 'x') + "\n"},
        {"either, a line break in the sender is a space", MessageCharset::kUtf8, "a\nb", "+49", "t",
         "a b\n+49\nt\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(outboxFileText(c.charset, c.sender, c.recipient, c.text), c.file) << c.name;
    }
}

// A message with wishes is nine lines, the tries line empty, then the
// wishes; a plain one stays three lines.
TEST(OutboxFileTextTest, WishesFollowTheNineLines) {
    // plain keeps every default, so it must stay three lines.
    MessageWishes plain;
    MessageWishes flash;
    flash.flash = true;
    // all sets every wish; 1440 minutes is written as "1d".
    MessageWishes all;
    all.flash = true;
    all.report = false;
    all.validityMinutes = 1440;
    const struct {
        const char* name;
        MessageCharset charset;
        MessageWishes wishes;
        std::string file;
    } cases[] = {
        {"plain latin1", MessageCharset::kLatin1, plain, "\n+4912\nhi\n"},
        {"plain utf-8", MessageCharset::kUtf8, plain, "\n+4912\nhi\n"},
        {"flash latin1", MessageCharset::kLatin1, flash,
         "\n+4912\nhi\n0\n\n\n-1\n0\n0\nFlash: yes\n"},
        {"all three utf-8", MessageCharset::kUtf8, all,
         "\n+4912\nhi\n0\n\n\n-1\n0\n0\nFlash: yes\nValidity: 1d\nReport: no\n"},
    };
    // Every case uses the same sender, recipient and text, so only the charset and the wishes
    // differ.
    for (const auto& c : cases) {
        EXPECT_EQ(withWishLines(outboxFileText(c.charset, "", "+4912", "hi"), c.wishes), c.file)
            << c.name;
    }
}

}  // namespace
