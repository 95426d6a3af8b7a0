#include "spool/message_file.h"

#include <cstring>

std::string outboxFileText(const SmsMessage& record) {
    char form[SmsMessage::kTextFormSize];
    record.toText(form, sizeof form);
    const char* end = form;
    for (int line = 0; line < 3 && end != nullptr; ++line) {
        end = std::strchr(end, '\n');
        if (end != nullptr) ++end;
    }
    return end != nullptr ? std::string(form, static_cast<size_t>(end - form)) : std::string(form);
}
