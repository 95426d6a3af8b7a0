// Test helpers for what the daemon writes: event-log entries without their
// time stamps, message-file lines, and shape matching for names and stamps.
#ifndef TALVO_SERVER_TESTING_LOG_TEXT_H_
#define TALVO_SERVER_TESTING_LOG_TEXT_H_

#include <string>
#include <vector>

// True when `text` has the shape of `shape`, character by character: 'd' a
// digit, 'A' a capital letter, 'x' the A or P of AM/PM, anything else itself.
bool matchesShape(const std::string& text, const std::string& shape);
// The event log at `path` with the time stamps taken off: every entry is its
// text and a newline.
std::string logEntriesOf(const std::string& path);
// `text` as one event-log entry without its time stamp.
std::string entry(const std::string& text);
// Lines of a message file.
std::vector<std::string> fileLines(const std::string& path);
// Line `index` (from 0) of a file, or "" when it has no such line.
std::string fileLine(const std::string& path, size_t index);

#endif  // TALVO_SERVER_TESTING_LOG_TEXT_H_
