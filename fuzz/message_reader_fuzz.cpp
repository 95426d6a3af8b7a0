// Fuzz target: SmsMessage::readFrom on arbitrary file content. Every field
// must end up zero-terminated within its size, and the record's text form
// must fit the documented buffer size.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>

#include "fuzz/fuzz_check.h"
#include "sms/sms_message.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    SmsMessage message;
    std::memset(static_cast<void*>(&message), 0x5A, sizeof(message));
    message.readFrom(in);

    FUZZ_CHECK(memchr(message.sender, '\0', sizeof(message.sender)) != nullptr);
    FUZZ_CHECK(memchr(message.recipient, '\0', sizeof(message.recipient)) != nullptr);
    FUZZ_CHECK(memchr(message.text, '\0', sizeof(message.text)) != nullptr);
    FUZZ_CHECK(memchr(message.timeStamp, '\0', sizeof(message.timeStamp)) != nullptr);

    char form[SmsMessage::kTextFormSize + 16];
    std::memset(form, '#', sizeof(form));
    message.toText(form, SmsMessage::kTextFormSize);
    FUZZ_CHECK(std::strlen(form) < SmsMessage::kTextFormSize);
    for (size_t i = SmsMessage::kTextFormSize; i < sizeof(form); ++i) FUZZ_CHECK(form[i] == '#');

    // A record whose fields hold no line feed reads back to the same form.
    size_t lineFeeds = 0;
    for (const char* p = form; *p != '\0'; ++p) lineFeeds += (*p == '\n');
    if (lineFeeds == 9) {
        std::istringstream again{std::string(form)};
        SmsMessage copy;
        copy.readFrom(again);
        char copyForm[SmsMessage::kTextFormSize];
        FUZZ_CHECK(std::strcmp(form, copy.toText(copyForm, sizeof(copyForm))) == 0);
    }
    return 0;
}
