#include "spool/outbox_file_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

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

}  // namespace
