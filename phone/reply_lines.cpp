/*
 * Walks a phone's reply line by line and finds where an exchange ends. findEnding steps a
 * ReplyLines cursor through the text and stops at the first prompt or whole final-result line,
 * while the hex checks judge single lines.
 */
#include "phone/reply_lines.h"

namespace {

const char kLineEnds[] = "\r\n";

bool hasPrefix(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

bool isHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

}  // namespace

ReplyLines::ReplyLines(std::string_view text, size_t from) : text(text), nextBegin(from) {}

bool ReplyLines::next() {
    size_t begin = nextBegin;
    bool atLineStart =
        begin > 0 && begin <= text.size() && (text[begin - 1] == '\r' || text[begin - 1] == '\n');
    if (!atLineStart) {
        size_t previousEnd = text.find_first_of(kLineEnds, begin);
        if (previousEnd == std::string_view::npos) return false;
        begin = previousEnd + 1;
    }
    // A line end as the text's last character leaves no line yet.
    if (begin >= text.size()) return false;
    lineBegin = begin;
    lineEnd = text.find_first_of(kLineEnds, begin);
    if (lineEnd == std::string_view::npos) lineEnd = text.size();
    // A line still unterminated at the end keeps nextBegin at the size, so the next call returns
    // false.
    nextBegin = lineEnd < text.size() ? lineEnd + 1 : text.size();
    return true;
}

bool ReplyLines::beginsWith(std::string_view prefix) const { return hasPrefix(line(), prefix); }

bool isFinalResult(std::string_view line) {
    // V.250's final result codes, the two error reports of 3GPP TS 27.007
    // and 27.005, and Huawei's answer to a command it does not know.
    static constexpr std::string_view kCodes[] = {"OK",      "ERROR",     "NO CARRIER",
                                                  "BUSY",    "NO ANSWER", "NO DIALTONE",
                                                  "COMMAND NOT SUPPORT"};
    for (std::string_view code : kCodes) {
        if (line == code) return true;
    }
    return hasPrefix(line, "+CMS ERROR:") || hasPrefix(line, "+CME ERROR:");
}

ReplyEnding findEnding(std::string_view text, size_t from, bool promptAwaited) {
    ReplyLines lines(text, from);
    while (lines.next()) {
        if (promptAwaited && lines.beginsWith(">")) {
            // The prompt's ending covers only the ">" and need not be a whole line.
            return {Ending::kPrompt, lines.begin(), lines.begin() + 1};
        }
        // Only a whole line counts, so "+CMS ERROR: 3" is not taken while "+CMS ERROR: 305" is
        // still arriving.
        if (lines.whole() && isFinalResult(lines.line())) {
            return {Ending::kFinalResult, lines.begin(), lines.end()};
        }
    }
    return {};
}

bool isHexText(std::string_view line) {
    if (line.empty()) return false;
    for (char c : line) {
        if (!isHexDigit(c)) return false;
    }
    return true;
}

bool isPduText(std::string_view line) {
    // An odd count fails: "0A1" is hex text but no PDU.
    if (line.empty() || line.size() % 2 != 0) return false;
    for (char c : line) {
        if (!isHexDigit(c)) return false;
    }
    return true;
}
