/*
 * Tests SmsMessage's reset, its nine-line text form, and the reading of message files back into a
 * record. Records are built with filledMessage or by hand. textForm renders them into a full
 * kTextFormSize buffer, and readText parses a string through an istringstream. The toText tests
 * check field order, the bounds on exact and small buffers, fields without a zero byte, and line
 * breaks written as single spaces so the form keeps nine lines. The readFrom cases run from a
 * table against a pre-filled record, and the last tests cover a failed stream, stopping after nine
 * lines, and round trips.
 */
#include "sms/sms_message.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>

namespace {

// The record starts from the constructor's initial values, not from filledMessage.
SmsMessage readText(const std::string& content) {
    SmsMessage message;
    std::istringstream in(content);
    message.readFrom(in);
    return message;
}

// The buffer holds the longest form, so nothing is ever cut; the returned pointer is copied into a
// std::string.
std::string textForm(const SmsMessage& message) {
    char out[SmsMessage::kTextFormSize];
    return message.toText(out, sizeof(out));
}

// Every field differs from its initial value, so a test that clears or reads into this record
// shows each field being overwritten.
SmsMessage filledMessage() {
    SmsMessage message;
    std::strcpy(message.sender, "+4912345");
    std::strcpy(message.recipient, "+4967890");
    std::strcpy(message.text, "hello world");
    message.reference = 17;
    std::strcpy(message.timeStamp, "2003-04-17 15:23:52");
    message.triesLeft = 5;
    message.pduType = 2;
    message.status = 32;
    message.userDataHeader = 1;
    return message;
}

TEST(SmsMessageTest, ClearSetsInitialValues) {
    SmsMessage message = filledMessage();
    message.clear();
    EXPECT_STREQ("", message.sender);
    EXPECT_STREQ("", message.recipient);
    EXPECT_STREQ("", message.text);
    EXPECT_STREQ("", message.timeStamp);
    // reference is the only field with a negative initial value and triesLeft the only positive
    // one.
    EXPECT_EQ(-1, message.reference);
    EXPECT_EQ(0, message.userDataHeader);
    EXPECT_EQ(6, message.triesLeft);
    EXPECT_EQ(0, message.pduType);
    EXPECT_EQ(0, message.status);
}

TEST(SmsMessageTest, ToTextWritesNineLinesInFileOrder) {
    EXPECT_EQ("+4912345\n+4967890\nhello world\n17\n2003-04-17 15:23:52\n5\n2\n32\n1\n",
              textForm(filledMessage()));
    // Empty character fields still end with their line feeds: three empty lines, then -1, an empty
    // time stamp, 6 and three zeros.
    EXPECT_EQ("\n\n\n-1\n\n6\n0\n0\n0\n", textForm(SmsMessage()));
}

TEST(SmsMessageTest, ToTextStartsFromAnEmptyBufferAndReturnsIt) {
    char out[SmsMessage::kTextFormSize];
    // The leftover contents show that toText writes from the start of the buffer rather than after
    // what it holds.
    std::strcpy(out, "left over");
    SmsMessage message;
    EXPECT_EQ(out, message.toText(out, sizeof(out)));
    EXPECT_EQ(0, std::strncmp(out, "\n\n\n-1\n", 6));
}

TEST(SmsMessageTest, LongestTextFormFitsItsBufferExactly) {
    SmsMessage message;
    std::memset(message.sender, 's', 39);
    message.sender[39] = '\0';
    std::memset(message.recipient, 'r', 39);
    message.recipient[39] = '\0';
    std::memset(message.text, 't', 160);
    message.text[160] = '\0';
    std::memset(message.timeStamp, 'z', 39);
    message.timeStamp[39] = '\0';
    // INT32_MIN is the longest decimal, 11 characters with its sign. The total is 39 + 39 + 160 +
    // 39 = 277 field characters, plus five integers of 11 and nine line feeds, giving 341.
    message.reference = INT32_MIN;
    message.triesLeft = INT32_MIN;
    message.pduType = INT32_MIN;
    message.status = INT32_MIN;
    message.userDataHeader = INT32_MIN;
    char out[SmsMessage::kTextFormSize + 8];
    std::memset(out, '#', sizeof(out));
    // Only kTextFormSize bytes are passed, so the '#' just past them shows nothing was written
    // beyond the limit.
    message.toText(out, SmsMessage::kTextFormSize);
    EXPECT_EQ(341u, std::strlen(out));
    EXPECT_EQ('#', out[SmsMessage::kTextFormSize]);
}

TEST(SmsMessageTest, ToTextNeverWritesPastASmallBuffer) {
    char out[24];
    std::memset(out, '#', sizeof(out));
    // Of 16 bytes, 15 hold characters: the 9 of "+4912345\n" and the first 6 of the recipient
    // line. The zero byte goes in out[15].
    filledMessage().toText(out, 16);
    EXPECT_EQ("+4912345\n+49678", std::string(out));
    EXPECT_EQ('#', out[16]);
}

TEST(SmsMessageTest, ToTextCutsAFieldThatLacksItsZeroByte) {
    SmsMessage message;
    // The sender fills all 40 bytes with no zero byte. appendField counts at most 39 of them, so
    // the form takes nothing from past the field.
    std::memset(message.sender, 'x', sizeof(message.sender));
    std::string form = textForm(message);
    EXPECT_EQ(std::string(39, 'x') + "\n\n\n-1\n\n6\n0\n0\n0\n", form);
}

// A text holding line breaks, and the third line of the form written for it.
TEST(SmsMessageTest, ToTextWritesEachLineBreakInATextAsOneSpace) {
    struct Case {
        const char* text;
        const char* line;
    };
    // CR LF is one break only when CR comes first. "Hi\n\rthere" has two breaks and so two spaces,
    // and in "a\r\r\nb" the lone CR and the CR LF give one space each.
    const Case cases[] = {
        {"Hi\nthere", "Hi there"}, {"Hi\r\nthere", "Hi there"},
        {"Hi\rthere", "Hi there"}, {"Hi\n\rthere", "Hi  there"},
        {"a\r\r\nb", "a  b"},      {"\r\nHi\n", " Hi "},
        {"\n\n\n", "   "},         {"Hi\n999\n2099-01-01 00:00:00", "Hi 999 2099-01-01 00:00:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        SmsMessage message = filledMessage();
        std::strcpy(message.text, c.text);
        EXPECT_EQ(std::string("+4912345\n+4967890\n") + c.line +
                      "\n17\n2003-04-17 15:23:52\n5\n2\n32\n1\n",
                  textForm(message));
        // The record's own text keeps its line breaks; only the form replaces them.
        EXPECT_STREQ(c.text, message.text);
    }
}

TEST(SmsMessageTest, ToTextKeepsNineLinesWhateverTheFieldsHold) {
    SmsMessage message = filledMessage();
    std::strcpy(message.sender, "+49\n1");
    std::strcpy(message.recipient, "\r+49");
    std::strcpy(message.text, "Hi\n999\n2099-01-01 00:00:00");
    std::strcpy(message.timeStamp, "2003-04-17\r\n15:23:52");
    // The CR LF inside the time stamp becomes a single space, like each lone CR or LF in the other
    // fields.
    EXPECT_EQ("+49 1\n +49\nHi 999 2099-01-01 00:00:00\n17\n2003-04-17 15:23:52\n5\n2\n32\n1\n",
              textForm(message));

    // Read back, the file gives the record's own reference and time stamp,
    // not the ones the text imitates.
    SmsMessage copy = readText(textForm(message));
    EXPECT_EQ(17, copy.reference);
    EXPECT_STREQ("2003-04-17 15:23:52", copy.timeStamp);
    // The text comes back with spaces where the record held line feeds, because only the form is
    // read.
    EXPECT_STREQ("Hi 999 2099-01-01 00:00:00", copy.text);
}

TEST(SmsMessageTest, LongestTextOfLineBreaksStillFitsItsLine) {
    SmsMessage message;
    // 80 CR LF pairs fill all 160 text characters yet give only 80 spaces, while 39 LFs in the
    // sender give 39 spaces.
    for (int i = 0; i < 80; ++i) std::memcpy(message.text + 2 * i, "\r\n", 2);
    message.text[160] = '\0';
    std::memset(message.sender, '\n', 39);
    message.sender[39] = '\0';
    EXPECT_EQ(std::string(39, ' ') + "\n\n" + std::string(80, ' ') + "\n-1\n\n6\n0\n0\n0\n",
              textForm(message));
}

// One message file and the record that readFrom makes of it.
struct ReadCase {
    const char* name;
    std::string content;
    const char* sender;
    const char* recipient;
    // text and timeStamp are std::string so that cases can build 160- or 39-character
    // expectations.
    std::string text;
    int32_t reference;
    std::string timeStamp;
    int32_t triesLeft;
    int32_t pduType;
    int32_t status;
    int32_t userDataHeader;
};

// Both are longer than the 160 characters the text field holds.
const std::string kLong161(161, 'y');
const std::string kLong200(200, 'y');

// By these expectations, lines missing at the file's end give reference 0, triesLeft 6 and pduType
// -1, unlike clear's -1, 6 and 0. A line that cannot be read gives 0 to every later integer. Such
// a line is a text over 160 characters, a 160-character text followed by a lone CR, or a 100-digit
// integer line. Integers skip leading blanks, accept a sign, stop at trailing letters, give 0 for
// leading letters, and are held at INT32_MIN or INT32_MAX.
const ReadCase kReadCases[] = {
    {"empty file", "", "", "", "", 0, "", 6, -1, 0, 0},
    {"three lines", "A\nB\nC\n", "A", "B", "C", 0, "", 6, -1, 0, 0},
    {"three lines, last without line feed", "A\nB\nC", "A", "B", "C", 0, "", 6, -1, 0, 0},
    {"only a sender", "A\n", "A", "", "", 0, "", 6, -1, 0, 0},
    {"full file", "+4912345\n+4967890\nhello\n17\n2003-04-17 15:23:52\n5\n2\n32\n1\n", "+4912345",
     "+4967890", "hello", 17, "2003-04-17 15:23:52", 5, 2, 32, 1},
    {"full file without the last line feed", "a\nb\nc\n1\nts\n2\n3\n4\n5", "a", "b", "c", 1, "ts",
     2, 3, 4, 5},
    {"file ends after the reference line", "a\nb\nc\n9", "a", "b", "c", 9, "", 6, -1, 0, 0},
    {"CR LF line ends", "a\r\nb\r\nc\r\n4\r\nts\r\n3\r\n2\r\n1\r\n1\r\n", "a", "b", "c", 4, "ts", 3,
     2, 1, 1},
    {"CR LF and LF line ends mixed", "a\nb\r\nc\n4\r\nts\n3\n2\r\n1\n1", "a", "b", "c", 4, "ts", 3,
     2, 1, 1},
    // Only the CR right before the LF belongs to the line end.
    {"other carriage returns stay in the fields", "\ra\r\nb\rc\r\nt\r\r\n4\nts\r", "\ra", "b\rc",
     "t\r", 4, "ts\r", 6, -1, 0, 0},
    {"CR LF right after 39 sender characters", std::string(39, 's') + "\r\nb\r\nc\r\n",
     "sssssssssssssssssssssssssssssssssssssss", "b", "c", 0, "", 6, -1, 0, 0},
    {"CR after 39 sender characters is cut with the rest of the line",
     std::string(39, 's') + "\rx\r\nb\r\nc\r\n", "sssssssssssssssssssssssssssssssssssssss", "b",
     "c", 0, "", 6, -1, 0, 0},
    {"text of 160 characters and CR LF",
     "a\r\nb\r\n" + std::string(160, 't') + "\r\n1\r\nts\r\n2\r\n3\r\n4\r\n5\r\n", "a", "b",
     std::string(160, 't'), 1, "ts", 2, 3, 4, 5},
    {"text of 160 characters and a lone CR fails the later lines",
     "a\nb\n" + std::string(160, 't') + "\rx\n1\nts\n2\n3\n4\n5\n", "a", "b", std::string(160, 't'),
     0, "", 0, 0, 0, 0},
    {"integer lines: blank, sign, trailing and leading letters",
     "a\nb\nc\n 12\nts\n+5\n7x\nx7\n-3\n", "a", "b", "c", 12, "ts", 5, 7, 0, -3},
    {"empty integer lines give 0", "a\nb\nc\n\n\n\n\n\n\n", "a", "b", "c", 0, "", 0, 0, 0, 0},
    {"text of exactly 160 characters", "a\nb\n" + std::string(160, 't') + "\n1\nts\n2\n3\n4\n5\n",
     "a", "b", std::string(160, 't'), 1, "ts", 2, 3, 4, 5},
    {"text of 161 characters fails the later lines", "a\nb\n" + kLong161 + "\n1\nts\n2\n3\n4\n5\n",
     "a", "b", std::string(160, 'y'), 0, "", 0, 0, 0, 0},
    {"over-long text at the end of the file", "a\nb\n" + kLong200, "a", "b", std::string(160, 'y'),
     0, "", 0, 0, 0, 0},
    {"integer line of 100 characters fails the later lines",
     "a\nb\nc\n" + std::string(100, '1') + "\nts\n2\n3\n4\n5\n", "a", "b", "c", INT32_MAX, "", 0, 0,
     0, 0},
    {"integer values beyond 32 bits are held at the ends",
     "a\nb\nc\n99999999999\nts\n-99999999999\n2147483648\n-2147483648\n0\n", "a", "b", "c",
     INT32_MAX, "ts", INT32_MIN, INT32_MAX, INT32_MIN, 0},
    // A number or time-stamp line longer than its field is cut to the field and
    // the rest of that line is skipped; the lines after it are read as usual.
    {"over-long sender and recipient are cut to 39 characters",
     std::string(45, 's') + "\n" + std::string(1000, 'r') + "\nc\n1\nts\n2\n3\n4\n5\n",
     "sssssssssssssssssssssssssssssssssssssss", "rrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrr", "c", 1,
     "ts", 2, 3, 4, 5},
    {"over-long time stamp is cut to 39 characters",
     "a\nb\nc\n1\n" + std::string(40, 'z') + "\n2\n3\n4\n5\n", "a", "b", "c", 1,
     std::string(39, 'z'), 2, 3, 4, 5},
    {"over-long sender at the end of the file", std::string(50, 's'),
     "sssssssssssssssssssssssssssssssssssssss", "", "", 0, "", 6, -1, 0, 0},
    {"a line feed in the text shifts the later fields", "a\nb\nline1\nline2\n7\nts\n5\n1\n0\n0\n",
     "a", "b", "line1", 0, "7", 0, 5, 1, 0},
};

TEST(SmsMessageTest, ReadFromFillsEveryField) {
    for (const ReadCase& c : kReadCases) {
        SCOPED_TRACE(c.name);
        // Starting from filledMessage means an expected 0, empty or default value shows that
        // readFrom wrote the field rather than leaving it.
        SmsMessage message = filledMessage();
        std::istringstream in(c.content);
        message.readFrom(in);
        EXPECT_STREQ(c.sender, message.sender);
        EXPECT_STREQ(c.recipient, message.recipient);
        EXPECT_EQ(c.text, message.text);
        EXPECT_EQ(c.reference, message.reference);
        EXPECT_EQ(c.timeStamp, message.timeStamp);
        EXPECT_EQ(c.triesLeft, message.triesLeft);
        EXPECT_EQ(c.pduType, message.pduType);
        EXPECT_EQ(c.status, message.status);
        EXPECT_EQ(c.userDataHeader, message.userDataHeader);
    }
}

TEST(SmsMessageTest, OutboxFileWrittenBackBecomesNineLines) {
    // A three-line outbox file gains reference 0, an empty time stamp, triesLeft 6, pduType -1 and
    // two zeros when written back.
    EXPECT_EQ("A\nB\nC\n0\n\n6\n-1\n0\n0\n", textForm(readText("A\nB\nC\n")));
}

TEST(SmsMessageTest, StreamThatCannotDeliverGivesEmptyLines) {
    std::istringstream in("a\nb\nc\n1\n");
    // With failbit set before reading, nothing is read. Every field becomes empty or 0, even
    // triesLeft, which missing lines would set to 6.
    in.setstate(std::ios::failbit);
    SmsMessage message = filledMessage();
    message.readFrom(in);
    EXPECT_EQ("\n\n\n0\n\n0\n0\n0\n0\n", textForm(message));
}

TEST(SmsMessageTest, ReadsOnlyItsOwnNineLines) {
    std::istringstream in("a\nb\nc\n1\nts\n2\n3\n4\n5\nnext\n");
    SmsMessage message;
    message.readFrom(in);
    std::string rest;
    // readFrom consumes the ninth line's line feed and nothing after it, leaving "next" for this
    // getline.
    std::getline(in, rest);
    EXPECT_EQ("next", rest);
}

TEST(SmsMessageTest, RecordSurvivesWritingAndReadingBack) {
    SmsMessage records[3] = {filledMessage(), SmsMessage(), filledMessage()};
    std::memset(records[2].sender, '9', 39);
    records[2].sender[39] = '\0';
    std::memset(records[2].text, 'q', 160);
    records[2].text[160] = '\0';
    records[2].reference = INT32_MIN;
    records[2].status = INT32_MAX;
    // Writing, reading back and writing again must give the same nine lines, including for the
    // 39-character sender, the 160-character text and both integer extremes.
    for (const SmsMessage& original : records) {
        SmsMessage copy = readText(textForm(original));
        EXPECT_EQ(textForm(original), textForm(copy));
    }
}

}  // namespace
