/*
 * Builds an outbox file's sender, recipient and text lines by writing a whole message form for the
 * chosen charset and keeping its first three lines. withWishLines then adds the record's default
 * lines and the wish lines when there is any wish.
 */
#include "spool/outbox_file_text.h"

#include <cstdio>

#include "sms/sms_message.h"
#include "spool/unicode_message_file.h"

namespace {

// The first `count` lines of `text`, or all of it when it has fewer.
std::string firstLines(const std::string& text, int count) {
    size_t end = 0;
    for (int line = 0; line < count; ++line) {
        end = text.find('\n', end);
        if (end == std::string::npos) return text;
        ++end;
    }
    return text.substr(0, end);
}

}  // namespace

std::string outboxFileText(MessageCharset charset, const std::string& sender,
                           const std::string& recipient, const std::string& text) {
    SmsMessage fields;
    // snprintf cuts the sender and recipient to their fixed fields.
    std::snprintf(fields.sender, sizeof fields.sender, "%s", sender.c_str());
    std::snprintf(fields.recipient, sizeof fields.recipient, "%s", recipient.c_str());
    if (charset == MessageCharset::kUtf8) {
        UnicodeMessage message;
        message.fields = fields;
        message.text = text;
        return firstLines(unicodeFileText(message), 3);
    }
    std::snprintf(fields.text, sizeof fields.text, "%s", text.c_str());
    char form[SmsMessage::kTextFormSize];
    return firstLines(fields.toText(form, sizeof form), 3);
}

std::string withWishLines(const std::string& threeLines, const MessageWishes& wishes) {
    if (!wishes.any()) return threeLines;
    // The six defaults bring the file to nine lines, so readWishes takes what follows as wishes.
    return threeLines + "0\n\n\n-1\n0\n0\n" + wishLines(wishes);
}
