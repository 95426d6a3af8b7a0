/*
 * Reads the files the daemon writes, for tests. logEntriesOf walks the event log line by line and
 * removes a leading stamp wherever matchesShape accepts the line's first characters. fileLines and
 * fileLine split a file into lines.
 */
#include "server/testing/log_text.h"

#include <sstream>

#include "util/testing/temp_dir.h"

std::string logEntriesOf(const std::string& path) {
    // A stamp is "2003-04-17 15:23 PM - " at the start of a line.
    const std::string stampShape = "dddd-dd-dd dd:dd xM - ";
    std::string text = readFileText(path);
    std::string entries;
    size_t lineStart = 0;
    while (lineStart < text.size()) {
        size_t lineEnd = text.find('\n', lineStart);
        // A line keeps its newline; a last line without one runs to the end of the text.
        lineEnd = lineEnd == std::string::npos ? text.size() : lineEnd + 1;
        std::string line = text.substr(lineStart, lineEnd - lineStart);
        if (matchesShape(line.substr(0, stampShape.size()), stampShape))
            line.erase(0, stampShape.size());
        entries += line;
        lineStart = lineEnd;
    }
    return entries;
}

bool matchesShape(const std::string& text, const std::string& shape) {
    if (text.size() != shape.size()) return false;
    for (size_t i = 0; i < shape.size(); ++i) {
        char c = text[i];
        bool fits = shape[i] == 'd'   ? (c >= '0' && c <= '9')
                    : shape[i] == 'A' ? (c >= 'A' && c <= 'Z')
                    : shape[i] == 'x' ? (c == 'A' || c == 'P')
                                      : c == shape[i];
        if (!fits) return false;
    }
    return true;
}

std::string entry(const std::string& text) { return text + "\n"; }

std::vector<std::string> fileLines(const std::string& path) {
    std::vector<std::string> lines;
    std::istringstream in(readFileText(path));
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

std::string fileLine(const std::string& path, size_t index) {
    std::vector<std::string> lines = fileLines(path);
    return index < lines.size() ? lines[index] : "";
}
