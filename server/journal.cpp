/*
 * Shapes journal lines. It ranks event-log entries by their own words, quotes and escapes field
 * values, and stamps each line with the local time. Journal then sends a line to syslog or to
 * standard error, whichever open() chose, and only when its priority is within the chosen level.
 */
#include "server/journal.h"

#include <syslog.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "util/acted_on_characters.h"
#include "util/write_all.h"

namespace {

bool isPlain(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           c == '.' || c == '_' || c == '/' || c == ':' || c == '+' || c == '@' || c == ',' ||
           c == '-';
}

}  // namespace

LogLevel logEntryPriority(const std::string& entry) {
    // What the entry says of itself: its first line without what stands in
    // parentheses (the paths and names it quotes).
    std::string own;
    // The depth counter leaves out nested parentheses as well. An opening "(" raises the depth
    // before the check, and its ")" lowers it only after the check, so both are left out; a stray
    // ")" at depth 0 is kept. Example: "Outgoing message found (/s/outbox/failed)" gives "Outgoing
    // message found ".
    int depth = 0;
    for (char c : entry.substr(0, entry.find('\n'))) {
        if (c == '(') ++depth;
        if (depth == 0) own += c;
        if (c == ')' && depth > 0) --depth;
    }
    static const char* const kErrors[] = {
        "Cannot start service", "Couldn't connect to device", "Cannot create",
        "cannot be written", "The reset program",
    };
    static const char* const kWarnings[] = {
        "refused", "cannot", "Cannot", "Couldn't", "could not", "failed", "unreadable",
        "not valid", "not run", "not filed", "not sent", "held", "taking action", "lost",
        "dropped", "no free", "not a regular", "Not a regular", "not the daemon's",
        "message deleted",
    };
    // Errors are looked for first: "Cannot create" would also match the warning "Cannot".
    for (const char* word : kErrors) {
        if (own.find(word) != std::string::npos) return LogLevel::kError;
    }
    for (const char* word : kWarnings) {
        if (own.find(word) != std::string::npos) return LogLevel::kWarning;
    }
    return LogLevel::kInfo;
}

std::string journalValue(const std::string& value) {
    // An empty value does not count as plain, so it is written as "" and the field still shows
    // that it has a value.
    bool plain = !value.empty();
    for (char c : value) plain = plain && isPlain(static_cast<unsigned char>(c));
    if (plain) return value;
    // A quote and a backslash behind a backslash first; then the event
    // log's own rule writes what a terminal or line splitter acts on.
    std::string quotable;
    for (char c : value) {
        if (c == '"' || c == '\\') quotable += '\\';
        quotable += c;
    }
    // The backslashes added above pass through visibleInLog unchanged. Line feeds become "\x0A"
    // (kEscaped), so the value stays on one line.
    return "\"" + visibleInLog(quotable, LineFeeds::kEscaped) + "\"";
}

std::string journalLine(const JournalFields& fields, std::time_t now) {
    char stamp[32];
    std::tm local;
    localtime_r(&now, &local);
    // The 32-byte buffer holds the 19-character stamp this format gives for four-digit years.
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
    // An empty JOURNAL_STREAM counts as unset.
    return stream != nullptr && *stream != '\0' ? Destination::kStandardError
                                                : Destination::kSyslog;
}

bool Journal::takes(LogLevel priority) const {
    // Lower numbers are more urgent, so a line is taken when its number is at most the level's.
    // Example: at info (6), warning (4) is written and debug (7) is not.
    return destination != Destination::kNone && static_cast<int>(priority) <= static_cast<int>(level);
}

void Journal::write(LogLevel priority, const JournalFields& fields) const {
    if (!takes(priority)) return;
    const std::string line = journalLine(fields, std::time(nullptr));
    if (destination == Destination::kSyslog) {
        syslog(static_cast<int>(priority), "%s", line.c_str());
        return;
    }
    // The priority prefix, the line and its line feed go out in one writeAll call, so the whole
    // line is written at once.
    const std::string text = "<" + std::to_string(static_cast<int>(priority)) + ">" + line + "\n";
    writeAll(STDERR_FILENO, text.data(), text.size());
}
