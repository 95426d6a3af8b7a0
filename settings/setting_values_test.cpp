/*
 * Tests each setting rule on edge texts. The tests check the value and, for rules that can refuse,
 * that a refused text leaves the preset output as it was.
 */
#include "settings/setting_values.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The speeds the serial line is set to as given; every other text sets
// 38400, as the line's speed table has it (phone/serial_line.cpp).
TEST(LineSpeedTest, ListedSpeedsAsGivenEverythingElse38400) {
    const struct {
        const char* text;
        int speed;
    } cases[] = {
        {"50", 50},
        {"75", 75},
        {"110", 110},
        {"134", 134},
        {"150", 150},
        {"200", 200},
        {"300", 300},
        {"600", 600},
        {"1200", 1200},
        {"1800", 1800},
        {"2400", 2400},
        {"4800", 4800},
        {"9600", 9600},
        {"19200", 19200},
        {"38400", 38400},
        {"57600", 38400},
        {"115200", 38400},
        {"0", 38400},
        {"-9600", 38400},
        {"9601", 38400},
        // Read as std::atoi reads: leading blanks and a sign, the digits up
        // to the first other character; no number at all is 0.
        {"", 38400},
        {"fast", 38400},
        {"9600 baud", 9600},
        {" 4800", 4800},
        {"+1200", 1200},
        {"9600\r", 9600},
        {"0x2580", 38400},
    };
    // "9600 baud" reads as 9600 because std::atoi stops at the first non-digit. "0x2580" reads 0
    // and "-9600" reads -9600; neither is listed, so both give 38400.
    for (const auto& c : cases) EXPECT_EQ(lineSpeedOf(c.text), c.speed) << '"' << c.text << '"';
}

// baudRate takes exactly the standard rates from 9600 to 921600 that Linux
// offers; anything else is no rate (and is refused by the settings read).
TEST(BaudRateTest, StandardRatesFrom9600To921600AndNothingElse) {
    const struct {
        const char* text;
        bool taken;
        int rate;
    } cases[] = {
        {"9600", true, 9600},       {"19200", true, 19200},     {"38400", true, 38400},
        {"57600", true, 57600},     {"115200", true, 115200},   {"230400", true, 230400},
        {"460800", true, 460800},   {"500000", true, 500000},   {"576000", true, 576000},
        {"921600", true, 921600},   {" 115200\t", true, 115200}, {"4800", false, 0},
        {"14400", false, 0},        {"1000000", false, 0},      {"115201", false, 0},
        {"115200 baud", false, 0},  {"+115200", false, 0},      {"fast", false, 0},
        {"0x1C200", false, 0},      {"115200\r", false, 0},     {"-9600", false, 0},
    };
    // A trailing carriage return is refused because trimBlanks removes only blanks and tabs,
    // leaving a non-digit. "+115200" fails the digit check. "4800" passes the digit check but is
    // not an exact rate here.
    for (const auto& c : cases) {
        // rate starts at 0, so a refused text must leave it 0.
        int rate = 0;
        EXPECT_EQ(parseBaudRate(c.text, rate), c.taken) << '"' << c.text << '"';
        EXPECT_EQ(rate, c.rate) << '"' << c.text << '"';
    }
}

TEST(FlowControlTest, RtsctsOrNoneInAnyLetterCase) {
    const struct {
        const char* text;
        bool taken;
        FlowControl flow;
    } cases[] = {
        {"rtscts", true, FlowControl::kRtsCts}, {"RTSCTS", true, FlowControl::kRtsCts},
        {"none", true, FlowControl::kNone},     {" None ", true, FlowControl::kNone},
        {"off", false, FlowControl::kRtsCts},   {"xonxoff", false, FlowControl::kRtsCts},
        {"", false, FlowControl::kRtsCts},      {"rts/cts", false, FlowControl::kRtsCts},
    };
    for (const auto& c : cases) {
        // Preset to kRtsCts, which every refused case expects back, showing flow untouched.
        FlowControl flow = FlowControl::kRtsCts;
        EXPECT_EQ(parseFlowControl(c.text, flow), c.taken) << '"' << c.text << '"';
        EXPECT_EQ(flow, c.flow) << '"' << c.text << '"';
    }
}

TEST(MemorySizeTest, IsTheNumberAtTheStartOfTheText) {
    const struct {
        const char* text;
        int slots;
    } cases[] = {
        {"3", 3}, {"5\r", 5}, {"12abc", 12}, {" 7", 7}, {"", 0}, {"ten", 0}, {"-1", -1},
    };
    // memorySizeOf has no range check: "-1" gives -1, while "" and "ten" give 0.
    for (const auto& c : cases) EXPECT_EQ(memorySizeOf(c.text), c.slots) << '"' << c.text << '"';
}

TEST(ReadModeIntervalAndPauseTest, FromTheirTexts) {
    const struct {
        const char* readMode;
        const char* pollInterval;
        const char* sendPause;
        ReadMode mode;
        int interval;
        int pause;
    } cases[] = {
        {"slots", "30", "2000", ReadMode::kSlots, 30, 2000},
        {"notify", "1", "0", ReadMode::kNotify, 1, 0},
        {"NoTiFy", "600", "150", ReadMode::kNotify, 600, 150},
        // Anything but a whole number in range keeps the built-in value.
        {"notify ", "0", "-1", ReadMode::kSlots, 30, 2000},
        {"", "", "", ReadMode::kSlots, 30, 2000},
        {"cnmi", "20s", "2000\r", ReadMode::kSlots, 30, 2000},
        {"notify\r", " 5", "1e3", ReadMode::kSlots, 30, 2000},
        {"slots", "9999999999", "9999999999", ReadMode::kSlots, 30, 2000},
    };
    // "notify " stays kSlots since readModeOf does not trim. "0" is below the interval's low bound
    // of 1, and "-1" and "1e3" fail the digit check. The ten-digit texts exceed nine digits and
    // are refused before std::atoi runs.
    for (const auto& c : cases) {
        EXPECT_EQ(readModeOf(c.readMode), c.mode) << c.readMode;
        EXPECT_EQ(pollIntervalOf(c.pollInterval), c.interval) << c.pollInterval;
        EXPECT_EQ(sendPauseOf(c.sendPause), c.pause) << c.sendPause;
    }
}

TEST(WholeNumberTest, OneToNineDigitsInRangeAndNothingElse) {
    const struct {
        const char* text;
        int low;
        int high;
        bool taken;
    } cases[] = {
        {"1", 1, 255, true},
        {"255", 1, 255, true},
        {"0", 1, 255, false},
        {"256", 1, 255, false},
        {"007", 1, 255, true},
        {"", 1, 255, false},
        {"+5", 1, 255, false},
        {" 5", 1, 255, false},
        {"5 ", 1, 255, false},
        {"1.5", 1, 255, false},
        {"999999999", 1, kLargestWholeNumber, true},
        {"1000000000", 1, kLargestWholeNumber, false},
    };
    for (const auto& c : cases) {
        // -7 lies outside every range tested, so finding it after a refusal shows value untouched.
        int value = -7;
        EXPECT_EQ(parseWholeNumber(c.text, c.low, c.high, value), c.taken) << c.text;
        if (c.taken) {
            // std::stoi reads the same digits, so "007" must give 7.
            EXPECT_EQ(value, std::stoi(c.text)) << c.text;
        } else {
            EXPECT_EQ(value, -7) << c.text;  // untouched
        }
    }
}

TEST(TrimBlanksTest, DropsBlanksAndTabsAtTheEndsOnly) {
    EXPECT_EQ(trimBlanks(" \t60\t "), "60");
    EXPECT_EQ(trimBlanks("6 0"), "6 0");
    // A carriage return is no blank here and stays.
    EXPECT_EQ(trimBlanks("60\r"), "60\r");
    EXPECT_EQ(trimBlanks(" \t "), "");
}

TEST(SplitHookWordsTest, SplitsOnBlanksAndTabsWithoutQuoting) {
    using Words = std::vector<std::string>;
    EXPECT_EQ(splitHookWords("/bin/prog"), Words{"/bin/prog"});
    EXPECT_EQ(splitHookWords("  /bin/prog  a\tb   "), (Words{"/bin/prog", "a", "b"}));
    // Quotes get no meaning: each half of 'two words' is a word with its quote mark.
    EXPECT_EQ(splitHookWords("/bin/prog 'two words'"), (Words{"/bin/prog", "'two", "words'"}));
    // Blanks only give no words, not one empty word.
    EXPECT_EQ(splitHookWords(" \t "), Words{});
}

}  // namespace
