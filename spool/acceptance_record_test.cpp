/*
 * Tests the acceptance record in both directions. It covers the one written form and which lines
 * read as acceptances (ranges, leading zeros, trailing text, a \r before the line feed). It also
 * covers stripping that leaves every other line as it was, and the kMaxAcceptances bound shared by
 * reading and stripping. The whole-message check and the References line, written and read back,
 * close it out.
 */
#include "spool/acceptance_record.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(AcceptanceRecordTest, LinesAreWrittenInOneFixedForm) {
    // The braces give part, count and reference, in that order.
    EXPECT_EQ(acceptanceLine({2, 3, 18}), "accepted: part 2 of 3, message reference 18\n");
    EXPECT_EQ(acceptanceLines({{1, 1, 0}, {1, 1, 255}}),
              "accepted: part 1 of 1, message reference 0\n"
              "accepted: part 1 of 1, message reference 255\n");
    EXPECT_EQ(acceptanceLines({}), "");
}

// Only a line exactly as written is an acceptance: whatever else a file
// holds (its nine lines, "concat R", a send note, a line a person typed)
// is none.
TEST(AcceptanceRecordTest, ReadsOnlyWellFormedLinesInRange) {
    const struct {
        const char* line;
        // expected is compared only when read is true.
        bool read;
        Acceptance expected;
    } cases[] = {
        {"accepted: part 1 of 1, message reference 7", true, {1, 1, 7}},
        {"accepted: part 255 of 255, message reference 255", true, {255, 255, 255}},
        {"accepted: part 3 of 3, message reference 0\r", true, {3, 3, 0}},
        {"accepted: part 0 of 3, message reference 7", false, {}},
        {"accepted: part 4 of 3, message reference 7", false, {}},
        {"accepted: part 1 of 256, message reference 7", false, {}},
        {"accepted: part 1 of 0, message reference 7", false, {}},
        {"accepted: part 1 of 1, message reference 256", false, {}},
        {"accepted: part 1 of 1, message reference -1", false, {}},
        {"accepted: part 1 of 1, message reference 07", false, {}},
        {"accepted: part 1 of 1, message reference 1000", false, {}},
        {"accepted: part 1 of 1, message reference 7 ", false, {}},
        {"accepted: part 1 of 1, message reference ", false, {}},
        {" accepted: part 1 of 1, message reference 7", false, {}},
        {"accepted: part 1 of 1 message reference 7", false, {}},
        {"concat 7", false, {}},
        {"refused: +CMS ERROR: 42 (congestion)", false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // Each case line comes after three other lines, so it must be found mid-file. When it is
        // not read, stripping must return the text unchanged.
        const std::string text = std::string("\n+36301234567\nhello\n") + c.line + "\n";
        const std::vector<Acceptance> read = readAcceptances(text);
        ASSERT_EQ(read.size(), c.read ? 1u : 0u);
        if (c.read) {
            // Compared with Acceptance::operator==, which checks all three fields.
            EXPECT_EQ(read[0], c.expected);
        }
        EXPECT_EQ(withoutAcceptances(text),
                  c.read ? std::string("\n+36301234567\nhello\n") : text);
    }
}

TEST(AcceptanceRecordTest, StrippingLeavesEveryOtherLineAsItWas) {
    // Lines like a message's own, "-1" and "concat 5" among them, do not begin with the prefix and
    // must survive stripping.
    const std::string message = "\n+36301234567\nhi\n21 22 -\n\n6\n-1\n0\n0\nconcat 5\n";
    const std::string record = "accepted: part 1 of 3, message reference 21\n"
                               "accepted: part 2 of 3, message reference 22\n";
    EXPECT_EQ(withoutAcceptances(message + record), message);
    EXPECT_EQ(readAcceptances(message + record),
              (std::vector<Acceptance>{{1, 3, 21}, {2, 3, 22}}));
    // A last line without its line feed counts.
    EXPECT_EQ(readAcceptances("x\naccepted: part 1 of 1, message reference 9"),
              (std::vector<Acceptance>{{1, 1, 9}}));
}

TEST(AcceptanceRecordTest, ReadsAtMostItsBound) {
    std::string text;
    // 1029 identical lines: the first 1024 are read and stripped, and the 5 past the bound stay as
    // written.
    for (size_t i = 0; i < kMaxAcceptances + 5; ++i) text += acceptanceLine({1, 1, 3});
    EXPECT_EQ(readAcceptances(text).size(), kMaxAcceptances);
    EXPECT_EQ(withoutAcceptances(text), acceptanceLines(std::vector<Acceptance>(5, {1, 1, 3})));
}

TEST(AcceptanceRecordTest, WholeOnlyWhenEveryPartOfOneMessageIsIn) {
    const struct {
        const char* what;
        std::vector<Acceptance> acceptances;
        bool whole;
    } cases[] = {
        {"nothing", {}, false},
        {"one part", {{1, 1, 9}}, true},
        {"all three, out of order", {{2, 3, 11}, {1, 3, 10}, {3, 3, 12}}, true},
        {"a part accepted twice", {{1, 2, 10}, {1, 2, 14}, {2, 2, 15}}, true},
        {"the last part missing", {{1, 3, 10}, {2, 3, 11}}, false},
        {"part 1 twice, part 2 missing", {{1, 2, 10}, {1, 2, 11}}, false},
        {"two part counts", {{1, 2, 10}, {2, 3, 11}, {3, 3, 12}}, false},
    };
    // In "part 1 twice, part 2 missing" a repeat cannot stand in for another part. "two part
    // counts" fails on its second entry, whose count 3 differs from the first entry's 2.
    for (const auto& c : cases) EXPECT_EQ(acceptsEveryPart(c.acceptances), c.whole) << c.what;
}

}  // namespace

namespace {

// The References line of a sent file: every reference of every part, in
// part order, a part accepted twice with both; and read back from a file
// only in that form.
TEST(AcceptanceRecordTest, ReferencesLineListsEveryReferenceOfEveryPart) {
    EXPECT_EQ(referencesLine({{1, 1, 57}}), "References: 57\n");
    // Accepted out of order (a resumed send records parts as they come).
    EXPECT_EQ(referencesLine({{2, 3, 18}, {1, 3, 17}, {3, 3, 19}}), "References: 17 18 19\n");
    // Part 2, accepted twice, lists both references in acceptance order, joined by "/".
    EXPECT_EQ(referencesLine({{1, 3, 17}, {2, 3, 18}, {2, 3, 201}, {3, 3, 0}}),
              "References: 17 18/201 0\n");
    // No acceptance names part 2, so its slot is written as "-"; the slot count comes from the
    // highest count seen.
    EXPECT_EQ(referencesLine({{1, 2, 255}}), "References: 255 -\n");

    using Parts = std::vector<std::vector<int>>;
    const struct {
        const char* text;
        Parts parts;
    } cases[] = {
        {"\n+36301234567\nhi\n57\n\n6\n-1\n0\n0\nReferences: 57\n", {{57}}},
        {"References: 17 18/201 0\r\n", {{17}, {18, 201}, {0}}},
        {"References: 255 -\n", {{255}, {}}},
        {"References: 1\nReferences: 2 3\n", {{2}, {3}}},  // the last one
        {"\n+36301234567\nhi\n57\n\n6\n-1\n0\n0\n", {}},
        {"References: 256\n", {}},
        {"References: 07\n", {}},
        {"References: 1  2\n", {}},
        {"References: 1 \n", {}},
        {"References: 1/\n", {}},
        {"References: \n", {}},
        {"References: x\n", {}},
        {"references: 1\n", {}},
    };
    // "References: 1\nReferences: 2 3\n" reads as its second line. "07", a double space, a
    // trailing space or slash, an empty list and a lowercase prefix each give nothing.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(readReferencesLine(c.text), c.parts);
    }
}

}  // namespace
