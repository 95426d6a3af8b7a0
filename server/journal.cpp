#include "server/journal.h"

#include <syslog.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "util/write_all.h"

namespace {

bool isPlain(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           c == '.' || c == '_' || c == '/' || c == ':' || c == '+' || c == '@' || c == ',' ||
           c == '-';
}

}  // namespace

std::string journalValue(const std::string& value) {
    bool plain = !value.empty();
    for (char c : value) plain = plain && isPlain(static_cast<unsigned char>(c));
    if (plain) return value;
    std::string quoted = "\"";
    for (char c : value) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            quoted += escaped;
        } else {
            if (c == '"' || c == '\\') quoted += '\\';
            quoted += c;
        }
    }
    return quoted + "\"";
}

std::string journalLine(const JournalFields& fields, std::time_t now) {
    char stamp[32];
    std::tm local;
    localtime_r(&now, &local);
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S", &local);
    std::string line = std::string("time=") + stamp;
    for (const auto& field : fields) line += " " + field.first + "=" + journalValue(field.second);
    return line;
}

void Journal::open(LogLevel chosen, Destination where) {
    level = chosen;
    destination = where;
    if (destination == Destination::kSyslog) openlog("talvo-smsd", LOG_PID, LOG_DAEMON);
}

Journal::Destination Journal::destinationFromEnvironment() {
    const char* stream = std::getenv("JOURNAL_STREAM");
    return stream != nullptr && *stream != '\0' ? Destination::kStandardError
                                                : Destination::kSyslog;
}

bool Journal::takes(LogLevel priority) const {
    return destination != Destination::kNone && static_cast<int>(priority) <= static_cast<int>(level);
}

void Journal::write(LogLevel priority, const JournalFields& fields) const {
    if (!takes(priority)) return;
    const std::string line = journalLine(fields, std::time(nullptr));
    if (destination == Destination::kSyslog) {
        syslog(static_cast<int>(priority), "%s", line.c_str());
        return;
    }
    const std::string text = "<" + std::to_string(static_cast<int>(priority)) + ">" + line + "\n";
    writeAll(STDERR_FILENO, text.data(), text.size());
}
