#include "server/journal_events.h"

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "spool/send_note.h"
#include "spool/unicode_message_file.h"

namespace {

// The lines of the message file at `path`, read without following a link or
// waiting, from its first bytes (room for the largest message file and its
// note); none when it cannot be read.
std::vector<std::string> fileLines(const char* path) {
    std::vector<std::string> lines;
    int fd = open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return lines;
    std::string text;
    const size_t limit = static_cast<size_t>(kMaxUnicodeMessageFileBytes) + 4096;
    char buffer[8192];
    while (text.size() < limit) {
        const ssize_t length = read(fd, buffer, sizeof buffer);
        if (length <= 0) break;
        text.append(buffer, static_cast<size_t>(length));
    }
    close(fd);
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        if (end == std::string::npos) break;  // a cut last line is not taken
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

bool startsWith(const std::string& text, const char* prefix) {
    return text.compare(0, std::char_traits<char>::length(prefix), prefix) == 0;
}

// How many entries the reference line holds (one per part).
size_t entryCount(const std::string& references) {
    size_t count = 0;
    bool inEntry = false;
    for (char c : references) {
        const bool blank = c == ' ';
        if (!blank && !inEntry) ++count;
        inEntry = !blank;
    }
    return count;
}

// The send note's error: "+CMS ERROR: 42" of "refused: +CMS ERROR: 42
// (congestion)", "unanswered" of an unanswered send; "" without a note.
std::string sendError(const std::vector<std::string>& lines) {
    for (size_t i = 9; i < lines.size(); ++i) {
        if (startsWith(lines[i], kRefusedNotePrefix)) {
            std::string error = lines[i].substr(std::char_traits<char>::length(kRefusedNotePrefix));
            const size_t meaning = error.find(" (");
            return meaning == std::string::npos ? error : error.substr(0, meaning);
        }
        if (startsWith(lines[i], kUnansweredNotePrefix)) return "unanswered";
    }
    return "";
}

}  // namespace

void JournalEvents::messageFiled(MessageEvent event, const char* path, const char* number) {
    if (!journal.takes(LogLevel::kInfo)) return;
    JournalFields fields{{"event", messageEventName(event)},
                         {"file", path != nullptr ? path : ""},
                         {"number", number != nullptr ? number : ""}};
    if (event == MessageEvent::kSent || event == MessageEvent::kFailed) {
        const std::vector<std::string> lines = fileLines(path);
        const std::string reference = lines.size() > 3 ? lines[3] : "";
        if (!reference.empty()) fields.push_back({"reference", reference});
        const size_t parts = entryCount(reference);
        if (parts > 1) fields.push_back({"parts", std::to_string(parts)});
        const std::string error = sendError(lines);
        if (!error.empty()) fields.push_back({"error", error});
    }
    journal.write(event == MessageEvent::kFailed ? LogLevel::kWarning : LogLevel::kInfo, fields);
}
