/*
 * Writes the acceptance and References lines of a spool file and reads them back. readLine accepts
 * only the exact form acceptanceLine writes. forEachLine hands each line over with its byte
 * offsets, so withoutAcceptances can copy every other line unchanged. readAcceptances and
 * withoutAcceptances apply the same kMaxAcceptances cutoff in the same order, so the lines one
 * reads are exactly the lines the other drops.
 */
#include "spool/acceptance_record.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr size_t kMaxParts = 255;
constexpr int kMaxReference = 255;

// Reads a decimal number of one to three digits at `text`[at], moving `at`
// past it; false when there is none.
bool readNumber(const std::string& text, size_t& at, size_t& value) {
    // Up to four digits are taken so that a four-digit number is refused rather than read as its
    // first three: "1000" gives 4 digits and false. A leading zero ("07") is refused, but "0"
    // alone reads as 0.
    size_t digits = 0;
    value = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9' && digits < 4) {
        value = value * 10 + static_cast<size_t>(text[at] - '0');
        ++at;
        ++digits;
    }
    return digits > 0 && digits < 4 && !(digits > 1 && text[at - digits] == '0');
}

bool readWord(const std::string& text, size_t& at, const char* word) {
    const size_t length = std::strlen(word);
    if (text.compare(at, length, word) != 0) return false;
    at += length;
    return true;
}

// One line without its line end, as acceptanceLine writes it.
bool readLine(const std::string& line, Acceptance& acceptance) {
    size_t at = 0;
    size_t part = 0, count = 0, reference = 0;
    // The pieces must come in exactly this order, and at != line.size() refuses anything after the
    // reference, such as a trailing space.
    if (!readWord(line, at, kAcceptedLinePrefix) || !readWord(line, at, "part ") ||
        !readNumber(line, at, part) || !readWord(line, at, " of ") ||
        !readNumber(line, at, count) || !readWord(line, at, ", message reference ") ||
        !readNumber(line, at, reference) || at != line.size()) {
        return false;
    }
    if (count < 1 || count > kMaxParts || part < 1 || part > count ||
        reference > static_cast<size_t>(kMaxReference)) {
        return false;
    }
    acceptance = {part, count, static_cast<int>(reference)};
    return true;
}

// Calls `each` with every line of `text` (without its "\n" or "\r\n") and
// the length of the line with its end.
template <typename Each>
void forEachLine(const std::string& text, Each each) {
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        const size_t next = end == std::string::npos ? text.size() : end + 1;
        if (end == std::string::npos) end = text.size();
        // Only a \r right before the \n is dropped. For "ab\r\ncd", `each` gets ("ab", 0, 4) and
        // then ("cd", 4, 6); a text ending in \n gives no empty last line.
        size_t lineEnd = end > start && text[end - 1] == '\r' ? end - 1 : end;
        each(text.substr(start, lineEnd - start), start, next);
        start = next;
    }
}

}  // namespace

std::string acceptanceLine(const Acceptance& acceptance) {
    return std::string(kAcceptedLinePrefix) + "part " + std::to_string(acceptance.part) + " of " +
           std::to_string(acceptance.count) + ", message reference " +
           std::to_string(acceptance.reference) + "\n";
}

std::string acceptanceLines(const std::vector<Acceptance>& acceptances) {
    std::string lines;
    for (const Acceptance& acceptance : acceptances) lines += acceptanceLine(acceptance);
    return lines;
}

std::vector<Acceptance> readAcceptances(const std::string& fileText) {
    std::vector<Acceptance> found;
    forEachLine(fileText, [&](const std::string& line, size_t, size_t) {
        Acceptance acceptance;
        // The bound is checked before parsing, so lines after the 1024th acceptance are not parsed
        // at all.
        if (found.size() < kMaxAcceptances && readLine(line, acceptance))
            found.push_back(acceptance);
    });
    return found;
}

std::string withoutAcceptances(const std::string& fileText) {
    std::string kept;
    size_t read = 0;
    forEachLine(fileText, [&](const std::string& line, size_t start, size_t next) {
        Acceptance acceptance;
        // This count mirrors readAcceptances, so acceptance lines past the bound stay in the text.
        if (read < kMaxAcceptances && readLine(line, acceptance)) {
            ++read;
            return;
        }
        kept.append(fileText, start, next - start);
    });
    return kept;
}

bool acceptsEveryPart(const std::vector<Acceptance>& acceptances) {
    if (acceptances.empty()) return false;
    const size_t count = acceptances.front().count;
    // Indexed by part number, with slot 0 unused. readLine keeps parts within 1 to count, entries
    // with another count return at the check below, and a repeated part just sets its slot again.
    std::vector<bool> accepted(count + 1, false);
    for (const Acceptance& acceptance : acceptances) {
        if (acceptance.count != count) return false;
        accepted[acceptance.part] = true;
    }
    for (size_t part = 1; part <= count; ++part)
        if (!accepted[part]) return false;
    return true;
}

std::string referencesLine(const std::vector<Acceptance>& acceptances) {
    size_t count = 0;
    // The highest count sets the number of slots, and each reference joins its part's slot in list
    // order, after a "/". So {1,3,17}, {2,3,18}, {2,3,201}, {3,3,0} gives "17 18/201 0".
    for (const Acceptance& acceptance : acceptances) count = std::max(count, acceptance.count);
    std::vector<std::string> parts(count);
    for (const Acceptance& acceptance : acceptances) {
        std::string& part = parts[acceptance.part - 1];
        if (!part.empty()) part += "/";
        part += std::to_string(acceptance.reference);
    }
    std::string line = kReferencesLinePrefix;
    for (size_t index = 0; index < count; ++index) {
        if (index > 0) line += " ";
        line += parts[index].empty() ? "-" : parts[index];
    }
    return line + "\n";
}

std::vector<std::vector<int>> readReferencesLine(const std::string& fileText) {
    std::vector<std::vector<int>> found;
    forEachLine(fileText, [&](const std::string& line, size_t, size_t) {
        size_t at = 0;
        if (!readWord(line, at, kReferencesLinePrefix)) return;
        std::vector<std::vector<int>> parts;
        size_t total = 0;
        // An empty remainder after the prefix is unreadable from the start.
        bool readable = at < line.size();
        while (readable && at < line.size()) {
            std::vector<int> part;
            if (line[at] == '-') {
                ++at;
            } else {
                size_t reference = 0;
                // Reads numbers joined by "/". The ++at in the condition steps past the slash, and
                // a slash with no number after it fails the next readNumber. total counts
                // references over the whole line.
                do {
                    readable = readNumber(line, at, reference) &&
                               reference <= static_cast<size_t>(kMaxReference) &&
                               ++total <= kMaxAcceptances;
                    part.push_back(static_cast<int>(reference));
                } while (readable && at < line.size() && line[at] == '/' && ++at);
            }
            parts.push_back(part);
            if (!readable || parts.size() > kMaxParts) {
                readable = false;
            } else if (at < line.size()) {
                // The separator must be one space with more text after it, so "1 " and "1  2" are
                // refused.
                readable = line[at] == ' ' && at + 1 < line.size();
                ++at;
            }
        }
        // Only a readable line replaces found, so the last readable References line counts and a
        // later unreadable one leaves it in place.
        if (readable) found = parts;
    });
    return found;
}
