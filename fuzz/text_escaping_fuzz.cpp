// Fuzz target: how message text and log text are made safe to write on one
// line, on arbitrary bytes.
//
//  - The UTF-8 form's text line (spool/unicode_message_file.h): the escaped
//    text holds no line feed or carriage return, unescaping it gives the
//    text back, and so does a whole file written and read again; a line
//    without a backslash unescapes to itself, and unescaping never
//    lengthens a line.
//  - The event log (server/event_log.h): an entry holds no control
//    character but its line feeds, which stay as many as the text had; a
//    text of printable ASCII and line feeds is written as it is.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_check.h"
#include "server/event_log.h"
#include "spool/unicode_message_file.h"

namespace {

void checkMessageText(const std::string& text) {
    const std::string line = escapeMessageText(text);
    FUZZ_CHECK(line.find_first_of("\r\n") == std::string::npos);
    FUZZ_CHECK(unescapeMessageText(line) == text);

    UnicodeMessage message;
    message.text = text;
    const std::string file = unicodeFileText(message);
    FUZZ_CHECK(readUnicodeMessage(file).text == text);
    FUZZ_CHECK(readUnicodeMessage(unicodeFileText(readUnicodeMessage(file))).text == text);

    const std::string unescaped = unescapeMessageText(text);
    FUZZ_CHECK(unescaped.size() <= text.size());
    if (text.find('\\') == std::string::npos) FUZZ_CHECK(unescaped == text);
}

// A log file of its own for this process, emptied before each entry.
const std::string& logPath() {
    static const std::string path = [] {
        char name[] = "/dev/shm/talvo-fuzz-log-XXXXXX";
        const int fd = mkstemp(name);
        FUZZ_CHECK(fd >= 0);
        close(fd);
        static const std::string made(name);
        std::atexit([] { unlink(made.c_str()); });
        return made;
    }();
    return path;
}

std::string readLog() {
    std::string content;
    const int fd = open(logPath().c_str(), O_RDONLY | O_CLOEXEC);
    FUZZ_CHECK(fd >= 0);
    char buffer[4096];
    ssize_t got;
    while ((got = read(fd, buffer, sizeof buffer)) > 0) content.append(buffer, static_cast<size_t>(got));
    close(fd);
    return content;
}

void checkLogEntry(const std::string& bytes) {
    // The log takes a zero-terminated text: up to the first zero byte.
    const std::string text = bytes.substr(0, bytes.find('\0'));
    FUZZ_CHECK(truncate(logPath().c_str(), 0) == 0);
    EventLog log(logPath().c_str());
    log.eventAt(text.c_str(), 0);
    const std::string entry = readLog();

    const size_t dash = entry.find(" - ");
    FUZZ_CHECK(dash != std::string::npos);
    const std::string written = entry.substr(dash + 3);
    FUZZ_CHECK(!written.empty() && written.back() == '\n');
    size_t lineFeeds = 0;
    for (char c : text) lineFeeds += c == '\n';
    size_t writtenLineFeeds = 0;
    for (char c : written) {
        const unsigned char byte = static_cast<unsigned char>(c);
        writtenLineFeeds += c == '\n';
        FUZZ_CHECK(c == '\n' || (byte >= 0x20 && byte != 0x7F));
    }
    FUZZ_CHECK(writtenLineFeeds == lineFeeds + 1);

    bool plain = true;
    for (char c : text) plain = plain && (c == '\n' || (c >= 0x20 && c < 0x7F));
    if (plain) FUZZ_CHECK(written == text + "\n");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    checkMessageText(bytes);
    checkLogEntry(bytes);
    return 0;
}
