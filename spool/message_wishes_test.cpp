// The wish lines after the nine of a message file: the validity periods they
// take, the lines written for a message's wishes, and what a file's lines
// are read as.
#include "spool/message_wishes.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(MessageWishesTest, ValidityIsANumberAndAUnit) {
    // The accepted cases include the edges 1m and 63w (= 441d = 635040 minutes). "0m", "64w" and
    // "442d" lie one step outside them, and the rest break the form of a number and one letter.
    const struct {
        const char* text;
        long minutes;  // -1: refused
    } cases[] = {
        {"30m", 30},      {"12h", 720},    {"1d", 1440},     {"1w", 10080},
        {"1m", 1},        {"2H", 120},     {"0012h", 720},   {"63w", 635040},
        {"441d", 635040}, {"0m", -1},      {"64w", -1},      {"442d", -1},
        {"", -1},         {"m", -1},       {"30", -1},       {"30 m", -1},
        {"-5m", -1},      {"1.5h", -1},    {"30s", -1},      {"30mm", -1},
        {"12345678m", -1}, {"9999999w", -1},
    };
    // SCOPED_TRACE names the failing text in every expectation below.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // -7 is no value parseValidity gives, so it shows that a refused text leaves minutes
        // untouched.
        long minutes = -7;
        std::string why;
        const bool read = parseValidity(c.text, minutes, why);
        EXPECT_EQ(c.minutes >= 0, read);
        if (c.minutes >= 0) {
            EXPECT_EQ(c.minutes, minutes);
        } else {
            // The reason must quote the text it refuses.
            EXPECT_NE(std::string::npos, why.find(std::string("\"") + c.text + "\"")) << why;
            EXPECT_EQ(-7, minutes);
        }
    }
}

MessageWishes wishesOf(bool flash, long validityMinutes, bool report) {
    MessageWishes wishes;
    wishes.flash = flash;
    wishes.validityMinutes = validityMinutes;
    wishes.report = report;
    return wishes;
}

TEST(MessageWishesTest, LinesNameOnlyWhatDiffersFromAPlainMessage) {
    // Each case pairs wishes with the exact lines wishLines must write. 90 minutes is whole in no
    // larger unit and stays "90m", while 3 * 1440 and 14 * 1440 come out in days and weeks.
    const struct {
        const char* name;
        MessageWishes wishes;
        const char* lines;
    } cases[] = {
        {"plain", wishesOf(false, -1, true), ""},
        {"flash", wishesOf(true, -1, true), "Flash: yes\n"},
        {"no report", wishesOf(false, -1, false), "Report: no\n"},
        {"minutes", wishesOf(false, 90, true), "Validity: 90m\n"},
        {"hours", wishesOf(false, 120, true), "Validity: 2h\n"},
        {"days", wishesOf(false, 3 * 1440, true), "Validity: 3d\n"},
        {"weeks", wishesOf(false, 14 * 1440, true), "Validity: 2w\n"},
        {"all three", wishesOf(true, 30, false), "Flash: yes\nValidity: 30m\nReport: no\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.lines, wishLines(c.wishes));
        // any() must be true exactly when some line is written.
        EXPECT_EQ(*c.lines != '\0', c.wishes.any());
    }
}

TEST(MessageWishesTest, OnlyLinesAfterTheNinthAreRead) {
    // Nine line-ended record lines with a recipient and a text; each case's wish lines follow
    // them.
    const std::string nine = "\n+12345\nhello\n0\n\n\n-1\n0\n0\n";
    // Each case gives a whole file, the wishes readWishes must find and the note it must leave. In
    // the last case the noted text is "Validity: " (10 characters), "?" for the \x01 and 29 x, 40
    // in all.
    const struct {
        const char* name;
        std::string file;
        // "fLaSh :  YES \r" reads as flash because names and values are trimmed of blanks and the
        // CR before matching. Flash and Report lines within the first nine count for nothing.
        MessageWishes wishes;
        std::string note;
    } cases[] = {
        {"three lines", "\n+12345\nhello\n", wishesOf(false, -1, true), ""},
        {"nine lines", nine, wishesOf(false, -1, true), ""},
        {"all three", nine + "Flash: yes\nValidity: 12h\nReport: no\n", wishesOf(true, 720, false),
         ""},
        {"any case, blanks, CR LF", nine + "fLaSh :  YES \r\nVALIDITY:\t1D\r\nreport: No\r\n",
         wishesOf(true, 1440, false), ""},
        {"last line without its line end", nine + "Report: no", wishesOf(false, -1, false), ""},
        {"a later line wins", nine + "Flash: yes\nFlash: no\n", wishesOf(false, -1, true), ""},
        {"after the progress line and the failure note",
         nine + "concat 41\nValidity: 1w\nrefused: 38\n", wishesOf(false, 10080, true), ""},
        {"unknown lines are no wishes", nine + "Priority: high\nFlashy: yes\nflash yes\n",
         wishesOf(false, -1, true), ""},
        {"within the nine lines a wish is no wish",
         "\n+12345\nFlash: yes\nReport: no\n\n\n-1\n0\n0\n", wishesOf(false, -1, true), ""},
        {"values that cannot be read are left out",
         nine + "Flash: maybe\nValidity: 2y\nReport: no\n", wishesOf(false, -1, false),
         "Outgoing message wish cannot be read, it is left out: Flash: maybe, Validity: 2y"},
        {"the note shows 40 characters, controls as ?",
         nine + "Validity: \x01" + std::string(50, 'x') + "\n", wishesOf(false, -1, true),
         "Outgoing message wish cannot be read, it is left out: Validity: ?" + std::string(29, 'x')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starting from "stale" checks that readWishes clears the note even when it has nothing to
        // say.
        std::string note = "stale";
        const MessageWishes wishes = readWishes(c.file, note);
        EXPECT_EQ(c.wishes.flash, wishes.flash);
        EXPECT_EQ(c.wishes.validityMinutes, wishes.validityMinutes);
        EXPECT_EQ(c.wishes.report, wishes.report);
        EXPECT_EQ(c.note, note);
    }
}

TEST(MessageWishesTest, SubmitOptionsCarryTheRoundedPeriod) {
    // Each case pairs wishes with the report, flash and validity octet the options must carry, -1
    // standing for no period asked for.
    const struct {
        const char* name;
        MessageWishes wishes;
        bool statusReport, flash;
        int validityPeriod;
    } cases[] = {
        {"plain", wishesOf(false, -1, true), true, false, -1},
        {"flash, no report", wishesOf(true, -1, false), false, true, -1},
        // 7 minutes round up to 10: octet 1; 1 day is octet 167, 1 week 173.
        {"7 minutes", wishesOf(false, 7, true), true, false, 1},
        {"one day", wishesOf(false, 1440, true), true, false, 167},
        {"one week", wishesOf(false, 10080, true), true, false, 173},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SubmitOptions options = submitOptionsOf(c.wishes);
        EXPECT_EQ(c.statusReport, options.statusReport);
        EXPECT_EQ(c.flash, options.flash);
        EXPECT_EQ(c.validityPeriod, options.validityPeriod);
    }
}

}  // namespace
