// Fuzz target: the line structure of phone output and what is read from it
// (phone/reply_lines.h, phone/slot_answer.h) on arbitrary bytes, lying in a
// buffer of exactly their size.
//
// The lines ReplyLines gives from any starting offset must be exactly those
// a plain scan finds: every position after a carriage return or line feed,
// up to the next one; whole when a carriage return ends them. The final
// result, prompt and PDU-text checks must agree with the V.250 and
// 3GPP TS 27.005/27.007 codes written out here; findEnding must stop on the
// first line that ends the exchange. A slot read from an AT+CMGR answer is
// a whole line of hexadecimal digits after a "+CMGR:" line, or nothing.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "phone/reply_lines.h"
#include "phone/slot_answer.h"

namespace {

bool isLineEnd(char c) { return c == '\r' || c == '\n'; }

struct Line {
    size_t begin;
    size_t end;
};

// Every line beginning at or after `from`, by a plain scan.
std::vector<Line> linesByScan(std::string_view text, size_t from) {
    std::vector<Line> lines;
    for (size_t begin = from > 0 ? from : 1; begin < text.size(); ++begin) {
        if (!isLineEnd(text[begin - 1])) continue;
        size_t end = begin;
        while (end < text.size() && !isLineEnd(text[end])) ++end;
        lines.push_back({begin, end});
    }
    return lines;
}

bool finalByTable(std::string_view line) {
    static const char* const kCodes[] = {"OK",        "ERROR",       "NO CARRIER",         "BUSY",
                                         "NO ANSWER", "NO DIALTONE", "COMMAND NOT SUPPORT"};
    for (const char* code : kCodes) {
        if (line == code) return true;
    }
    return line.rfind("+CMS ERROR:", 0) == 0 || line.rfind("+CME ERROR:", 0) == 0;
}

bool hexOnly(std::string_view line) {
    if (line.empty()) return false;
    for (char c : line) {
        if (std::strchr("0123456789ABCDEFabcdef", c) == nullptr || c == '\0') return false;
    }
    return true;
}

void checkLinesFrom(std::string_view text, size_t from) {
    const std::vector<Line> expected = linesByScan(text, from);
    ReplyLines lines(text, from);
    size_t index = 0;
    while (lines.next()) {
        FUZZ_CHECK(index < expected.size());
        FUZZ_CHECK(lines.begin() == expected[index].begin);
        FUZZ_CHECK(lines.end() == expected[index].end);
        FUZZ_CHECK(lines.line() == text.substr(lines.begin(), lines.end() - lines.begin()));
        FUZZ_CHECK(lines.whole() == (lines.end() < text.size() && text[lines.end()] == '\r'));
        ++index;
    }
    FUZZ_CHECK(index == expected.size());
    FUZZ_CHECK(!lines.next());

    for (bool promptAwaited : {false, true}) {
        ReplyEnding wanted;
        for (const Line& line : expected) {
            const std::string_view content = text.substr(line.begin, line.end - line.begin);
            if (promptAwaited && !content.empty() && content[0] == '>') {
                wanted = {Ending::kPrompt, line.begin, line.begin + 1};
                break;
            }
            const bool whole = line.end < text.size() && text[line.end] == '\r';
            if (whole && finalByTable(content)) {
                wanted = {Ending::kFinalResult, line.begin, line.end};
                break;
            }
        }
        const ReplyEnding ending = findEnding(text, from, promptAwaited);
        FUZZ_CHECK(ending.kind == wanted.kind);
        FUZZ_CHECK(ending.begin == wanted.begin);
        FUZZ_CHECK(ending.end == wanted.end);
    }
}

void checkSlot(std::string_view answer) {
    const SlotRead read = slotInAnswer(answer);
    if (!read.found) {
        FUZZ_CHECK(read.stat == 0);
        FUZZ_CHECK(read.pdu.empty());
        return;
    }
    FUZZ_CHECK(hexOnly(read.pdu));
    // The PDU is one of the answer's lines, after a header line.
    bool headerSeen = false;
    bool pduSeen = false;
    for (const Line& line : linesByScan(answer, 0)) {
        const std::string_view content = answer.substr(line.begin, line.end - line.begin);
        if (content.rfind("+CMGR:", 0) == 0) headerSeen = true;
        if (headerSeen && content == read.pdu) {
            pduSeen = true;
            break;
        }
    }
    FUZZ_CHECK(pduSeen);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::unique_ptr<char[]> exact(new char[size > 0 ? size : 1]);
    if (size > 0) std::memcpy(exact.get(), data, size);
    const std::string_view text(exact.get(), size);

    for (std::string_view line : {text, text.substr(0, text.find_first_of("\r\n"))}) {
        FUZZ_CHECK(isFinalResult(line) == finalByTable(line));
        FUZZ_CHECK(isHexText(line) == hexOnly(line));
        FUZZ_CHECK(isPduText(line) == (hexOnly(line) && line.size() % 2 == 0));
    }
    checkLinesFrom(text, 0);
    // Offsets inside, at and past the end, chosen by the first byte.
    if (size > 0) checkLinesFrom(text, data[0] % (size + 2));
    checkSlot(text);
    return 0;
}
