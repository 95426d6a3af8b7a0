// MessageLineReader: the line reader under SmsMessage::readFrom.
//
// A line ends at a line feed; the line feed and a carriage return just
// before it are removed, so files with "\r\n" line ends read as those with
// "\n". A carriage return anywhere else (not followed by a line feed, or at
// the end of the data) stays in the line. The line end never counts towards
// a limit. Each read has a limit:
//  - readLine: a line that reaches its limit without its line end is cut
//    there, and the reader then fails: every later read yields an empty line
//    (and integer lines give 0).
//  - readCutLine: the line is cut to fit its field and the rest of the line
//    is skipped; the reader does not fail.
// atEnd() is true once a read has reached the end of the data. A last line
// without a line feed is still read whole.
#ifndef TALVO_SMS_MESSAGE_LINE_READER_H_
#define TALVO_SMS_MESSAGE_LINE_READER_H_

#include <cstddef>
#include <cstdint>
#include <iosfwd>

class MessageLineReader {
  public:
    explicit MessageLineReader(std::istream& in);

    // Reads at most `limit` characters into out (which holds limit + 1 bytes).
    void readLine(char* out, size_t limit);
    // Reads a line into a field of fieldSize bytes, cutting it at
    // fieldSize - 1 characters and skipping the rest of the line.
    void readCutLine(char* field, size_t fieldSize);
    // Reads a line into `line` (limit + 1 bytes) and parses it as a signed
    // decimal integer: parseDecimal with any white space before it.
    int32_t readIntegerLine(char* line, size_t limit);

    bool atEnd() const { return atEnd_; }
    bool failed() const { return failed_; }

  private:
    // Reads up to `limit` characters; returns true when the limit was reached
    // with the line still going on (neither line end nor end of data next).
    bool readInto(char* out, size_t limit);
    void skipRestOfLine();

    std::istream& in_;
    bool atEnd_;
    bool failed_;
};

#endif  // TALVO_SMS_MESSAGE_LINE_READER_H_
