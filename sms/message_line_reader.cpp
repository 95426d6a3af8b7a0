/*
 * Reads lines straight from the stream's buffer one character at a time, with readInto doing the
 * work for every public read. readLine, readCutLine and readIntegerLine differ only in what
 * follows a line that hits its limit: the reader fails, or the rest of the line is skipped. Once
 * atEnd_ or failed_ is set, readInto yields only empty lines.
 */
#include "sms/message_line_reader.h"

#include <istream>
#include <string>

#include "sms/decimal_text.h"

MessageLineReader::MessageLineReader(std::istream& in)
    : in_(in), atEnd_(in.eof()), failed_(!in.eof() && in.fail()) {}

bool MessageLineReader::readInto(char* out, size_t limit) {
    out[0] = '\0';
    if (failed_ || atEnd_) return false;
    std::streambuf* buffer = in_.rdbuf();
    if (buffer == nullptr) {
        failed_ = true;
        return false;
    }
    using Traits = std::char_traits<char>;
    size_t length = 0;
    bool cut = false;
    for (;;) {
        Traits::int_type next = buffer->sbumpc();
        if (Traits::eq_int_type(next, Traits::eof())) {
            atEnd_ = true;
            break;
        }
        char c = Traits::to_char_type(next);
        if (c == '\n') break;
        // sgetc only peeks, so a carriage return not followed by a line feed stays in the line.
        if (c == '\r' && Traits::eq_int_type(buffer->sgetc(), Traits::to_int_type('\n'))) {
            buffer->sbumpc();
            break;
        }
        // Line ends are tested before the limit, so with limit 3 the line "abc\n" is read whole
        // and not cut.
        if (length == limit) {
            // `c` was taken from the rest of the line, which the caller
            // abandons or skips.
            cut = true;
            break;
        }
        out[length++] = c;
    }
    out[length] = '\0';
    return cut;
}

void MessageLineReader::skipRestOfLine() {
    using Traits = std::char_traits<char>;
    std::streambuf* buffer = in_.rdbuf();
    for (;;) {
        Traits::int_type next = buffer->sbumpc();
        if (Traits::eq_int_type(next, Traits::eof())) {
            atEnd_ = true;
            return;
        }
        if (Traits::to_char_type(next) == '\n') return;
    }
}

void MessageLineReader::readLine(char* out, size_t limit) {
    if (readInto(out, limit)) failed_ = true;
}

void MessageLineReader::readCutLine(char* field, size_t fieldSize) {
    // One byte is kept for the zero byte: a 21-byte field holds 20 characters.
    if (readInto(field, fieldSize - 1)) skipRestOfLine();
}

int32_t MessageLineReader::readIntegerLine(char* line, size_t limit) {
    readLine(line, limit);
    return parseDecimal(line, LeadingBlanks::kAnyWhiteSpace);
}
