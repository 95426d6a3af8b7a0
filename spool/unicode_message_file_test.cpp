#include "spool/unicode_message_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "spool/outbox_file_text.h"

namespace {

// Only line feed, carriage return and backslash change. Tab, Cyrillic and a four-byte emoji pass
// through byte for byte. A typed backslash followed by n gets its backslash doubled, so reading it
// back does not turn it into a line feed.
TEST(UnicodeMessageFileTest, EscapesOnlyLineBreaksAndBackslashes) {
    struct Case {
        const char* text;
        const char* line;
    };
    const Case cases[] = {
        {"Привет мир", "Привет мир"},
        {"one\ntwo", "one\\ntwo"},
        {"one\r\ntwo\r", "one\\r\\ntwo\\r"},
        {"C:\\temp\\new", "C:\\\\temp\\\\new"},
        {"\\n is not a line feed", "\\\\n is not a line feed"},
        {"tab\tstays", "tab\tstays"},
        {"😀", "😀"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(escapeMessageText(c.text), c.line) << c.text;
        EXPECT_EQ(unescapeMessageText(c.line), c.text) << c.line;
    }
}

// Characters a terminal or a line splitter acts on become "\uXXXX" and come
// back on reading; the text line then splits into one line however it is
// split (Python's str.splitlines breaks at VT, FF, FS, GS, RS, NEL, U+2028
// and U+2029 too).
TEST(UnicodeMessageFileTest, EscapesWhatATerminalOrLineSplitterActsOn) {
    // The fields are std::string so that the case holding a NUL keeps all 7 of its bytes; a const
    // char* would end at the NUL.
    struct Case {
        std::string text;
        std::string line;
    };
    const std::vector<Case> cases = {
        {"a\x1B[2Jb", "a\\u001B[2Jb"},
        {"vt\x0B"
         "ff\x0C"
         "fs\x1C",
         "vt\\u000Bff\\u000Cfs\\u001C"},
        {"del\x7F", "del\\u007F"},
        {"nel\xC2\x85"
         "csi\xC2\x9B"
         "1m",
         "nel\\u0085csi\\u009B1m"},
        {"ls\xE2\x80\xA8ps\xE2\x80\xA9", "ls\\u2028ps\\u2029"},
        {"gnp.\xE2\x80\xAE"
         "exe",
         "gnp.\\u202Eexe"},
        {"\xE2\x81\xA6x\xE2\x81\xA9\xE2\x80\x8F\xD8\x9C", "\\u2066x\\u2069\\u200F\\u061C"},
        {std::string("nul\0end", 7), "nul\\u0000end"},
        // Written as such by the sender: the backslash is doubled.
        {"\\u202E typed", "\\\\u202E typed"},
        // Not acted on: kept.
        {"\xE2\x80\x8B zero width space, \xC2\xA0 no-break space",
         "\xE2\x80\x8B zero width space, \xC2\xA0 no-break space"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(escapeMessageText(c.text), c.line) << c.text;
        EXPECT_EQ(unescapeMessageText(c.line), c.text) << c.line;
    }
}

// A "\u" escape is read only for a character escapeMessageText writes so;
// any other stays as written.
TEST(UnicodeMessageFileTest, ReadsOnlyTheEscapesItWrites) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"\\u202e lower case", "\xE2\x80\xAE lower case"},
        {"\\u0041", "\\u0041"},
        {"\\u20", "\\u20"},
        {"\\u20G0", "\\u20G0"},
        {"\\u00090", "\\u00090"},
    };
    for (const auto& c : cases) EXPECT_EQ(unescapeMessageText(c.first), c.second) << c.first;
}

// Backslashes pair from the left: the three backslashes and n in the last case read as one
// backslash, then a line feed. Any other backslash, including a lone one at the end, is kept.
TEST(UnicodeMessageFileTest, KeepsOtherBackslashesAsWritten) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"a\\tb", "a\\tb"},
        {"ends in \\", "ends in \\"},
        {"\\x41", "\\x41"},
        {"\\\\\\n", "\\\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(unescapeMessageText(c.first), c.second) << c.first;
}

// The output shows the line order: sender, recipient, escaped text, reference (-1 when unset),
// time stamp, tries left, PDU type, one more line, then the user-data-header flag.
TEST(UnicodeMessageFileTest, WritesTheNineLinesWithTheTextEscaped) {
    UnicodeMessage message;
    std::snprintf(message.fields.sender, sizeof message.fields.sender, "+4915200000001");
    std::snprintf(message.fields.recipient, sizeof message.fields.recipient, "+15550000000");
    std::snprintf(message.fields.timeStamp, sizeof message.fields.timeStamp, "2026-12-15 10:00:00");
    message.fields.triesLeft = 1;
    message.fields.pduType = 1;
    message.fields.userDataHeader = 1;
    message.text = "Line one\nЛиния два";
    EXPECT_EQ(unicodeFileText(message),
              "+4915200000001\n+15550000000\nLine one\\nЛиния два\n-1\n2026-12-15 10:00:00\n"
              "1\n1\n0\n1\n");
}

// setPartReferences writes -1 as "-", so {17, -1, 19} becomes "17 - 19". A concatReference other
// than -1 adds the tenth "concat 142" line.
TEST(UnicodeMessageFileTest, LineFourHoldsEveryPartsReferenceAndTheProgressLine) {
    UnicodeMessage message;
    message.text = "x";
    setPartReferences(message, {17, -1, 19});
    message.concatReference = 142;
    const std::string text = unicodeFileText(message);
    EXPECT_EQ(text, "\n\nx\n17 - 19\n\n6\n0\n0\n0\nconcat 142\n");

    UnicodeMessage read = readUnicodeMessage(text);
    EXPECT_EQ(read.concatReference, 142);
    EXPECT_EQ(partReferences(read, 3), (std::vector<int>{17, -1, 19}));
    EXPECT_TRUE(partReferences(read, 2).empty()) << "another part count: no progress";
    EXPECT_EQ(unicodeFileText(read), text);

    read.concatReference = -1;
    setPartReferences(read, {17, 18, 19});
    EXPECT_EQ(unicodeFileText(read), "\n\nx\n17 18 19\n\n6\n0\n0\n0\n");
}

// A client's file has only three lines, with its text escaped. The missing lines read as reference
// 0, triesLeft 6, pduType -1, no progress and concatReference -1.
TEST(UnicodeMessageFileTest, ReadsAClientsThreeLinesWithTheDefaults) {
    const std::string queued =
        outboxFileText(MessageCharset::kUtf8, "me", "+4915200000001", "a\\b\nc");
    EXPECT_EQ(queued, "me\n+4915200000001\na\\\\b\\nc\n");
    UnicodeMessage read = readUnicodeMessage(queued);
    EXPECT_STREQ(read.fields.sender, "me");
    EXPECT_STREQ(read.fields.recipient, "+4915200000001");
    EXPECT_EQ(read.text, "a\\b\nc");
    EXPECT_EQ(read.fields.reference, 0) << "a missing line 4 reads as in the Latin-1 form";
    EXPECT_EQ(read.fields.triesLeft, 6);
    EXPECT_EQ(read.fields.pduType, -1);
    EXPECT_TRUE(read.references.empty());
    EXPECT_EQ(read.concatReference, -1);
    EXPECT_TRUE(partReferences(read, 1).empty());
}

TEST(UnicodeMessageFileTest, ReadsCrLfLineEndsAndAnUnendedLastLine) {
    UnicodeMessage read = readUnicodeMessage("me\r\n+1\r\nhi\\r\\n\r\n5\r\nT\r\n3");
    EXPECT_EQ(read.text, "hi\r\n");
    EXPECT_EQ(read.fields.reference, 5);
    EXPECT_TRUE(read.references.empty());
    EXPECT_STREQ(read.fields.timeStamp, "T");
    EXPECT_EQ(read.fields.triesLeft, 3);
    EXPECT_EQ(read.fields.pduType, -1);
}

// Carriage returns ending line 4 are no part of the references, so that a
// file reads the same before and after it is written again (found by
// fuzzing: each write and read took one of them away). The text keeps its
// carriage returns, escaped when written.
TEST(UnicodeMessageFileTest, ReadsTheSameAfterItIsWrittenAgain) {
    const struct {
        const char* name;
        const char* file;
        const char* text;
        const char* references;
    } cases[] = {
        {"CR ending the file after line 4", "\n+1\nx\n5 6\r", "x", "5 6"},
        {"CRs before line 4's line feed", "\n+1\nx\n5 -\r\r\r\n", "x", "5 -"},
        {"CRs alone on line 4 after the number", "\n+1\nx\n5\r\r\n", "x", ""},
        {"CR inside line 4", "\n+1\nx\n5\r6\n", "x", "5\r6"},
        {"CR ending the file after the text", "\n+1\nhi\r", "hi\r", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const UnicodeMessage read = readUnicodeMessage(c.file);
        EXPECT_EQ(read.text, c.text);
        EXPECT_EQ(read.references, c.references);
        const UnicodeMessage again = readUnicodeMessage(unicodeFileText(read));
        EXPECT_EQ(again.text, read.text);
        EXPECT_EQ(again.references, read.references);
        EXPECT_EQ(again.fields.reference, read.fields.reference);
    }
}

// 1000 "ж" are 2000 bytes of UTF-8, and all of them come back.
TEST(UnicodeMessageFileTest, ATextLongerThanTheLatin1FieldIsKeptWhole) {
    std::string text;
    for (int i = 0; i < 1000; ++i) text += "ж";
    UnicodeMessage read =
        readUnicodeMessage(outboxFileText(MessageCharset::kUtf8, "", "+1", text));
    EXPECT_EQ(read.text, text);
}

// Unlike the text, the sender is not escaped: its line feed is written as a space, so the
// following lines keep their places.
TEST(UnicodeMessageFileTest, ForgedLinesInOtherFieldsStayOnTheirLine) {
    UnicodeMessage message;
    std::snprintf(message.fields.sender, sizeof message.fields.sender, "a\nb");
    message.text = "t";
    EXPECT_EQ(unicodeFileText(message), "a b\n\nt\n-1\n\n6\n0\n0\n0\n");
}

TEST(UnicodeMessageFileTest, ProgressEntriesThatAreNotReferencesGiveNone) {
    for (const char* line4 : {"17 x 19", "17 -- 19", "17 -5 19", ""}) {
        UnicodeMessage read = readUnicodeMessage(std::string("\n\nt\n") + line4 +
                                                 "\n\n6\n0\n0\n0\nconcat 9\n");
        EXPECT_TRUE(partReferences(read, 3).empty()) << line4;
    }
}

}  // namespace
