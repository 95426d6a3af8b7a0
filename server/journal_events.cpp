#include "server/journal_events.h"

#include <fcntl.h>
#include <unistd.h>

#include <string>

namespace {

// Line 4 of the message file at `path`, read without following a link or
// waiting, from its first 4096 bytes; "" when it has none.
std::string referenceLine(const char* path) {
    int fd = open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return "";
    char buffer[4096];
    ssize_t length = read(fd, buffer, sizeof buffer);
    close(fd);
    if (length <= 0) return "";
    std::string text(buffer, static_cast<size_t>(length));
    size_t start = 0;
    for (int line = 1; line < 4; ++line) {
        start = text.find('\n', start);
        if (start == std::string::npos) return "";
        ++start;
    }
    const size_t end = text.find('\n', start);
    if (end == std::string::npos) return "";
    return text.substr(start, end - start);
}

}  // namespace

void JournalEvents::messageFiled(MessageEvent event, const char* path, const char* number) {
    if (!journal.takes(LogLevel::kInfo)) return;
    JournalFields fields{{"event", messageEventName(event)},
                         {"file", path != nullptr ? path : ""},
                         {"number", number != nullptr ? number : ""}};
    if (event == MessageEvent::kSent || event == MessageEvent::kFailed) {
        const std::string reference = referenceLine(path);
        if (!reference.empty()) fields.push_back({"reference", reference});
    }
    journal.write(event == MessageEvent::kFailed ? LogLevel::kWarning : LogLevel::kInfo, fields);
}
