// ReplyLines: the line structure of what a phone sends on the serial line.
// A line begins after a carriage return or a line feed and runs up to the
// next one (or to the end of the text so far); it is whole once a carriage
// return ends it, as V.250 ends every result code. The text before the first
// line end is the tail of earlier output and no line. On these lines:
// the final results that end an exchange, the PDU prompt and PDU text.
#ifndef TALVO_PHONE_REPLY_LINES_H_
#define TALVO_PHONE_REPLY_LINES_H_

#include <cstddef>
#include <string_view>

class ReplyLines {
  public:
    // The lines of `text` that begin at or after offset `from`.
    explicit ReplyLines(std::string_view text, size_t from = 0);

    // Moves to the next line; false when no line is left.
    bool next();

    std::string_view line() const { return text.substr(lineBegin, lineEnd - lineBegin); }
    size_t begin() const { return lineBegin; }
    size_t end() const { return lineEnd; }
    bool whole() const { return lineEnd < text.size() && text[lineEnd] == '\r'; }
    bool beginsWith(std::string_view prefix) const;

  private:
    std::string_view text;
    size_t nextBegin;
    size_t lineBegin = 0;
    size_t lineEnd = 0;
};

// What ends an exchange.
enum class Ending {
    kNone,         // nothing yet: the exchange times out
    kFinalResult,  // a whole line with a final result code (see isFinalResult)
    kPrompt,       // a line beginning with ">", where a PDU prompt is awaited
};

// Where an exchange's answer ends in the reply: the ending's line runs from
// `begin` to `end` (the carriage return after a final result, the character
// after ">" of a prompt).
struct ReplyEnding {
    Ending kind = Ending::kNone;
    size_t begin = 0;
    size_t end = 0;
};

// "OK", "ERROR", "NO CARRIER", "BUSY", "NO ANSWER", "NO DIALTONE",
// "COMMAND NOT SUPPORT" (Huawei), or "+CMS ERROR:" / "+CME ERROR:" and the
// error.
bool isFinalResult(std::string_view line);

// The first final result (or, when `promptAwaited`, prompt) of `text` in the
// lines that begin at or after `from`.
ReplyEnding findEnding(std::string_view text, size_t from, bool promptAwaited);

// Hexadecimal octets and nothing else, as a PDU is written in PDU mode.
bool isPduText(std::string_view line);
// Hexadecimal digits and nothing else, of any count: also a PDU that lost or
// gained a digit on its way, which is still the slot's content.
bool isHexText(std::string_view line);

#endif  // TALVO_PHONE_REPLY_LINES_H_
