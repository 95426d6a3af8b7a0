#include "sms/message_line_reader.h"

#include <istream>
#include <string>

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
        Traits::int_type next = buffer->sgetc();
        if (Traits::eq_int_type(next, Traits::eof())) {
            atEnd_ = true;
            break;
        }
        if (Traits::to_char_type(next) == '\n') {
            buffer->sbumpc();
            break;
        }
        if (length == limit) {
            cut = true;
            break;
        }
        out[length++] = Traits::to_char_type(next);
        buffer->sbumpc();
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
    if (readInto(field, fieldSize - 1)) skipRestOfLine();
}

int32_t MessageLineReader::readIntegerLine(char* line, size_t limit) {
    readLine(line, limit);
    return parseInteger(line);
}

int32_t MessageLineReader::parseInteger(const char* text) {
    const char* p = text;
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\v' || *p == '\f' || *p == '\r') ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = (*p == '-');
        ++p;
    }
    // The magnitude is held in 64 bits and capped just beyond the 32-bit
    // range, so very long digit strings cannot overflow it.
    const int64_t cap = int64_t{INT32_MAX} + 1;
    int64_t magnitude = 0;
    while (*p >= '0' && *p <= '9') {
        if (magnitude < cap) magnitude = magnitude * 10 + (*p - '0');
        ++p;
    }
    if (magnitude > cap) magnitude = cap;
    if (negative) return static_cast<int32_t>(-magnitude);
    return magnitude >= cap ? INT32_MAX : static_cast<int32_t>(magnitude);
}
