// Fuzz target: SmsMessage::readFrom on arbitrary file content, and the
// recipient rule on what it reads.
//
// Every field must end up zero-terminated within its size; the record's text
// form must fit the documented buffer size, hold exactly nine lines whatever
// the fields hold, and read back to itself. Each input is also read once
// more stretched (repeated) to a size around and above kMaxMessageFileBytes,
// the largest file the daemon reads. A recipient the rule accepts must hold
// 1 to kMaxRecipientDigits digits and nothing but a leading "+", digits,
// spaces and dashes; a refused one gets a one-line reason.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>

#include "fuzz/fuzz_check.h"
#include "sms/sms_message.h"
#include "spool/message_file.h"

namespace {

void checkRecipientRule(const char* number) {
    std::string why;
    if (!checkRecipient(number, &why)) {
        FUZZ_CHECK(!why.empty());
        FUZZ_CHECK(why.find('\n') == std::string::npos);
        return;
    }
    size_t digits = 0;
    size_t length = std::strlen(number);
    for (size_t i = 0; i < length; ++i) {
        char c = number[i];
        bool digit = c >= '0' && c <= '9';
        digits += digit;
        FUZZ_CHECK(digit || c == ' ' || c == '-' || (c == '+' && i == 0));
    }
    FUZZ_CHECK(digits >= 1 && digits <= kMaxRecipientDigits);
    FUZZ_CHECK(length <= kMaxRecipientLength);
}

size_t lineFeedsIn(const char* text) {
    size_t count = 0;
    for (const char* p = text; *p != '\0'; ++p) count += (*p == '\n');
    return count;
}

void checkRead(const std::string& content) {
    std::istringstream in(content);
    SmsMessage message;
    std::memset(static_cast<void*>(&message), 0x5A, sizeof(message));
    message.readFrom(in);

    FUZZ_CHECK(memchr(message.sender, '\0', sizeof(message.sender)) != nullptr);
    FUZZ_CHECK(memchr(message.recipient, '\0', sizeof(message.recipient)) != nullptr);
    FUZZ_CHECK(memchr(message.text, '\0', sizeof(message.text)) != nullptr);
    FUZZ_CHECK(memchr(message.timeStamp, '\0', sizeof(message.timeStamp)) != nullptr);
    checkRecipientRule(message.recipient);

    char form[SmsMessage::kTextFormSize + 16];
    std::memset(form, '#', sizeof(form));
    message.toText(form, SmsMessage::kTextFormSize);
    FUZZ_CHECK(std::strlen(form) < SmsMessage::kTextFormSize);
    for (size_t i = SmsMessage::kTextFormSize; i < sizeof(form); ++i) FUZZ_CHECK(form[i] == '#');
    FUZZ_CHECK(lineFeedsIn(form) == 9);
    FUZZ_CHECK(std::strchr(form, '\r') == nullptr);

    std::istringstream again{std::string(form)};
    SmsMessage copy;
    copy.readFrom(again);
    char copyForm[SmsMessage::kTextFormSize];
    FUZZ_CHECK(std::strcmp(form, copy.toText(copyForm, sizeof(copyForm))) == 0);
}

// `content` repeated and cut to `size` bytes.
std::string stretched(const std::string& content, size_t size) {
    std::string out;
    out.reserve(size);
    while (out.size() < size) out.append(content, 0, size - out.size());
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string content(reinterpret_cast<const char*>(data), size);
    checkRead(content);
    checkRecipientRule(content.c_str());
    if (size > 0) {
        // 64 bytes below the limit to 191 above it, chosen by the first byte.
        size_t nearLimit = static_cast<size_t>(kMaxMessageFileBytes) - 64 + data[0];
        checkRead(stretched(content, nearLimit));
    }
    return 0;
}
