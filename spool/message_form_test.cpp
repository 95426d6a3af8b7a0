#include "spool/message_form.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// The files of each charset: the largest one read, and whether long
// received messages wait for their parts.
TEST(MessageFormForTest, PicksTheFormTheCharsetNames) {
    const struct {
        MessageCharset charset;
        bool keepsParts;
        off_t largestFile;
    } cases[] = {
        {MessageCharset::kLatin1, false, 4096},
        {MessageCharset::kUtf8, true, 65536},
    };
    for (const auto& c : cases) {
        MessageSettings settings;
        settings.charset = c.charset;
        const std::unique_ptr<MessageForm> form = messageFormFor(settings);
        EXPECT_EQ(form->keepsParts(), c.keepsParts);
        EXPECT_EQ(form->largestFileBytes(), c.largestFile);
    }
}

// maxParts reaches the UTF-8 form: three parts are refused under 2, sent
// under the default 6.
TEST(MessageFormForTest, GivesTheUtf8FormItsMaxParts) {
    OutgoingMessage message;
    message.text = std::string(307, 'x');
    MessageSettings settings;
    settings.charset = MessageCharset::kUtf8;
    EXPECT_EQ(messageFormFor(settings)->refusal(message), "");
    settings.maxParts = 2;
    EXPECT_EQ(messageFormFor(settings)->refusal(message), ": needs 3 parts, maxParts is 2");
}

}  // namespace
