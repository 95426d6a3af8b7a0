#include "spool/unicode_message_file.h"

#include <cstring>
#include <sstream>

#include "sms/decimal_text.h"
#include "util/acted_on_characters.h"

namespace {

constexpr const char* kConcatPrefix = "concat ";
constexpr size_t kTextLine = 2;
constexpr size_t kReferenceLine = 3;
constexpr size_t kProgressLine = 9;

// The lines of `text` without their line ends ("\n", or "\r\n"); a last line
// without a line feed counts. `lastEnded` tells whether the last line had one.
std::vector<std::string> splitLines(const std::string& text, bool& lastEnded) {
    std::vector<std::string> lines;
    size_t start = 0;
    lastEnded = true;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            lastEnded = false;
            break;
        }
        // Only one carriage return before the line feed is dropped: "a\r\r\n" gives "a\r".
        size_t lineEnd = end > start && text[end - 1] == '\r' ? end - 1 : end;
        lines.push_back(text.substr(start, lineEnd - start));
        start = end + 1;
    }
    return lines;
}

std::string numberText(int32_t value) {
    char digits[kDecimalTextSize];
    return decimalText(value, digits);
}

// The character that the four hex digits at line[at] name, when it is one
// escapeMessageText writes as "\uXXXX"; -1 otherwise.
long escapedCharacter(const std::string& line, size_t at) {
    // Fewer than four characters from `at` mean no escape; the first test keeps the subtraction
    // from wrapping round.
    if (at > line.size() || line.size() - at < 4) return -1;
    char32_t code = 0;
    for (size_t i = at; i < at + 4; ++i) {
        const char c = line[i];
        int digit;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10;
        } else if (c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        } else {
            return -1;
        }
        code = (code << 4) | static_cast<char32_t>(digit);
    }
    return isActedOnCharacter(code) ? static_cast<long>(code) : -1;
}

// A code point up to U+FFFF in UTF-8.
std::string utf8Of(char32_t code) {
    std::string bytes;
    if (code < 0x80) {
        bytes += static_cast<char>(code);
    } else if (code < 0x800) {
        bytes += static_cast<char>(0xC0 | (code >> 6));
        bytes += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        bytes += static_cast<char>(0xE0 | (code >> 12));
        bytes += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        bytes += static_cast<char>(0x80 | (code & 0x3F));
    }
    return bytes;
}

}  // namespace

std::string escapeMessageText(const std::string& text) {
    std::string line;
    line.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        const char c = text[at];
        // Backslash is escaped too, so a text holding backslash and 'n' becomes "\\n" and reads
        // back as those two characters, not a line feed.
        if (c == '\\' || c == '\n' || c == '\r') {
            line += c == '\\' ? "\\\\" : c == '\n' ? "\\n" : "\\r";
            ++at;
            continue;
        }
        const Utf8Character character = utf8CharacterAt(text, at);
        // A byte that starts no UTF-8 character is copied alone and the scan goes on at the next
        // byte.
        if (character.length == 0) {  // not UTF-8: kept as it is
            line += c;
            ++at;
            continue;
        }
        if (isActedOnCharacter(character.code)) {
            line += codePointEscape(character.code);
        } else {
            line.append(text, at, character.length);
        }
        at += character.length;
    }
    return line;
}

std::string unescapeMessageText(const std::string& line) {
    std::string text;
    text.reserve(line.size());
    for (size_t i = 0; i < line.size(); ++i) {
        char next = i + 1 < line.size() ? line[i + 1] : '\0';
        // A backslash before any other character is copied as it is: "\x" stays "\x".
        if (line[i] == '\\' && (next == '\\' || next == 'n' || next == 'r')) {
            text += next == 'n' ? '\n' : next == 'r' ? '\r' : '\\';
            ++i;
            continue;
        }
        const long escaped = line[i] == '\\' && next == 'u' ? escapedCharacter(line, i + 2) : -1;
        if (escaped >= 0) {
            text += utf8Of(static_cast<char32_t>(escaped));
            // With the loop's ++i this skips six characters: the backslash, 'u' and the four
            // digits.
            i += 5;
        } else {
            text += line[i];
        }
    }
    return text;
}

std::string unicodeFileText(const UnicodeMessage& message) {
    SmsMessage fields = message.fields;
    fields.text[0] = '\0';
    char form[SmsMessage::kTextFormSize];
    bool lastEnded = true;
    std::vector<std::string> lines = splitLines(fields.toText(form, sizeof form), lastEnded);
    lines[kTextLine] = escapeMessageText(message.text);
    if (!message.references.empty()) lines[kReferenceLine] = message.references;
    if (message.concatReference >= 0) {
        lines.push_back(kConcatPrefix + numberText(message.concatReference));
    }
    std::string text;
    // Every line gets a line feed, the last one included.
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

UnicodeMessage readUnicodeMessage(const std::string& fileText) {
    UnicodeMessage message;
    bool lastEnded = true;
    std::vector<std::string> lines = splitLines(fileText, lastEnded);

    // Every line but the text goes through the Latin-1 reader, so that both
    // forms read them by the same rules.
    std::string others;
    // Only the first nine lines go to the Latin-1 reader; the tenth is read separately below.
    for (size_t i = 0; i < lines.size() && i < kProgressLine; ++i) {
        // The text goes as an empty line, so the lines after it keep their positions.
        others += i == kTextLine ? "" : lines[i];
        // The last line gets a line feed only when the file had one, so readFrom sees the same
        // ending.
        if (i + 1 < lines.size() || lastEnded) others += "\n";
    }
    std::istringstream in(others);
    message.fields.readFrom(in);
    message.fields.text[0] = '\0';

    if (lines.size() > kTextLine) message.text = unescapeMessageText(lines[kTextLine]);
    if (lines.size() > kReferenceLine) {
        // Carriage returns ending line 4 belong to its line end, however
        // many: kept, one would go each time the file is written and read.
        std::string line = lines[kReferenceLine];
        // Trailing carriage returns are stripped before the comparison and stay off the stored
        // references: "12 13\r" is stored as "12 13", and "17\r" with reference 17 leaves
        // references empty.
        line.erase(line.find_last_not_of('\r') + 1);
        if (line != numberText(message.fields.reference)) message.references = line;
    }
    if (lines.size() > kProgressLine &&
        lines[kProgressLine].compare(0, std::strlen(kConcatPrefix), kConcatPrefix) == 0) {
        int32_t reference = parseDecimal(lines[kProgressLine].c_str() + std::strlen(kConcatPrefix),
                                         LeadingBlanks::kSpaceAndTab);
        // A negative result leaves concatReference at -1, as if there were no tenth line.
        if (reference >= 0) message.concatReference = reference;
    }
    return message;
}

std::vector<int> partReferences(const UnicodeMessage& message, size_t partCount) {
    std::vector<int> references;
    if (message.concatReference < 0) return references;
    std::istringstream in(message.references);
    std::string entry;
    while (in >> entry) {
        if (entry == "-") {
            references.push_back(-1);
        } else if (entry.find_first_not_of("0123456789") == std::string::npos &&
                   entry.size() <= 9) {
            references.push_back(std::stoi(entry));
        } else {
            // One entry that is neither a dash nor digits voids the whole line.
            return {};
        }
    }
    // A count of entries other than partCount also gives an empty result.
    if (references.size() != partCount) return {};
    return references;
}

void setPartReferences(UnicodeMessage& message, const std::vector<int>& references) {
    std::string line;
    for (int reference : references) {
        if (!line.empty()) line += " ";
        line += reference < 0 ? "-" : numberText(reference);
    }
    message.references = line;
    // fields.reference gets the first entry, so {12, -1, 14} writes "12 - 14" with reference 12,
    // and a first "-" leaves it -1.
    message.fields.reference = references.empty() ? -1 : references.front();
}
