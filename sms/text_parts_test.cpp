// planParts and describePlan: the alphabet a text goes out in and where it
// is cut, against the GSM 7-bit default alphabet and extension table of
// 3GPP TS 23.038 (written out below) and the part sizes of 23.040: 160
// septets or 70 UTF-16 units alone, 153 or 67 beside a six-octet
// concatenation header.
#include "sms/text_parts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Builds a text from `times` copies of a possibly multi-byte character.
std::string repeat(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
}

// The default alphabet in code order, 0x00 to 0x7F without the escape 0x1B.
const std::string kDefaultAlphabet =
    "@£$¥èéùìòÇ\nØø\rÅåΔ_ΦΓΛΩΠΨΣΘΞÆæßÉ !\"#¤%&'()*+,-./0123456789:;<=>?"
    "¡ABCDEFGHIJKLMNOPQRSTUVWXYZÄÖÑÜ§¿abcdefghijklmnopqrstuvwxyzäöñüà";

const std::string kCyrillicZhe = "Ж";   // U+0416, one unit
const std::string kGrinningFace = "😀";  // U+1F600, a surrogate pair

// One row holds a text, its expected encoding, and the size of each part in septets for 7-bit or
// in UTF-16 units for UCS-2.
struct PlanCase {
    const char* name;
    std::string text;
    TextEncoding encoding;
    std::vector<size_t> partSizes;  // septets or units per part
};

TEST(TextPartsTest, ChoosesTheAlphabetAndCutsTheParts) {
    // The rows sit on each side of the limits: 160 or 161 septets, 70 or 71 units, and escape or
    // surrogate pairs placed where they would cross the 153- or 67-code cut. For example, 81 euro
    // signs are 162 septets, over 160, so parts are capped at 153. Seventy-six pairs make 152
    // septets, and the 77th pair would reach 154, so it moves to the next part.
    const PlanCase cases[] = {
        {"empty text: one empty part", "", TextEncoding::kGsm7, {0}},
        {"short text", "hello", TextEncoding::kGsm7, {5}},
        {"160 septets fit one part", std::string(160, 'a'), TextEncoding::kGsm7, {160}},
        {"161 septets take two", std::string(161, 'a'), TextEncoding::kGsm7, {153, 8}},
        {"306 septets fill two parts", std::string(306, 'a'), TextEncoding::kGsm7, {153, 153}},
        {"307 septets take three", std::string(307, 'a'), TextEncoding::kGsm7, {153, 153, 1}},
        {"80 euro signs are 160 septets", repeat("€", 80), TextEncoding::kGsm7, {160}},
        {"81 euro signs: 76 pairs fill 152 septets of a part",
         repeat("€", 81),
         TextEncoding::kGsm7,
         {152, 10}},
        {"an escape pair that would straddle the cut goes whole to the next part",
         std::string(152, 'a') + "€" + std::string(10, 'b'),
         TextEncoding::kGsm7,
         {152, 12}},
        {"an escape pair that ends on the cut stays",
         std::string(151, 'a') + "{" + std::string(10, 'b'),
         TextEncoding::kGsm7,
         {153, 10}},
        {"70 units fit one part", repeat(kCyrillicZhe, 70), TextEncoding::kUcs2, {70}},
        {"71 units take two", repeat(kCyrillicZhe, 71), TextEncoding::kUcs2, {67, 4}},
        {"35 emoji are 70 units", repeat(kGrinningFace, 35), TextEncoding::kUcs2, {70}},
        {"36 emoji: 33 pairs fill 66 units of a part",
         repeat(kGrinningFace, 36),
         TextEncoding::kUcs2,
         {66, 6}},
        {"a surrogate pair that would straddle the cut goes whole to the next part",
         repeat(kCyrillicZhe, 66) + kGrinningFace + repeat(kCyrillicZhe, 3),
         TextEncoding::kUcs2,
         {66, 5}},
        {"one character beyond GSM makes the whole text UCS-2",
         std::string(100, 'a') + "ç",
         TextEncoding::kUcs2,
         {67, 34}},
        {"c with cedilla is not folded to the GSM capital", "ç", TextEncoding::kUcs2, {1}},
        {"the GSM capital C with cedilla", "Ç", TextEncoding::kGsm7, {1}},
        {"Greek capital alpha is not folded to A", "Α", TextEncoding::kUcs2, {1}},
        {"backquote has no GSM form", "`", TextEncoding::kUcs2, {1}},
        {"tab has no GSM form", "\t", TextEncoding::kUcs2, {1}},
        {"line feed, carriage return and form feed have", "a\nb\rc\f", TextEncoding::kGsm7, {7}},
        {"255 full parts", std::string(255 * 153, 'a'), TextEncoding::kGsm7,
         std::vector<size_t>(255, 153)},
    };
    // Each part's size is read from the vector of the expected encoding, and the other vector must
    // stay empty.
    for (const PlanCase& c : cases) {
        SCOPED_TRACE(c.name);
        const PartPlan plan = planParts(c.text);
        ASSERT_TRUE(plan.validUtf8);
        EXPECT_EQ(c.encoding, plan.encoding);
        std::vector<size_t> sizes;
        for (const PlannedPart& part : plan.parts) {
            const bool sevenBit = c.encoding == TextEncoding::kGsm7;
            sizes.push_back(sevenBit ? part.septets.size() : part.units.size());
            EXPECT_TRUE(sevenBit ? part.units.empty() : part.septets.empty());
        }
        EXPECT_EQ(c.partSizes, sizes);
    }
}

// 255 × 153 + 1 septets fill 255 parts and leave one septet for a 256th.
TEST(TextPartsTest, MoreThan255PartsArePlannedAndCounted) {
    // The plan counts them; it is the encoder that refuses to send them.
    EXPECT_EQ(256u, planParts(std::string(255 * 153 + 1, 'a')).parts.size());
}

// Planning the whole default alphabet must give codes 0x00 to 0x7F in order, skipping 0x1B, which
// only serves as the escape.
TEST(TextPartsTest, WritesGsmCodesAndEscapePairs) {
    std::vector<unsigned char> expected;
    for (int code = 0; code < 0x80; ++code) {
        if (code != 0x1B) expected.push_back(static_cast<unsigned char>(code));
    }
    PartPlan plan = planParts(kDefaultAlphabet);
    ASSERT_EQ(1u, plan.parts.size());
    EXPECT_EQ(expected, plan.parts[0].septets);

    // Each extension character becomes 0x1B followed by its code; form feed gives 0x1B 0x0A and
    // the euro sign gives 0x1B 0x65.
    plan = planParts("\f^{}\\[~]|€");
    ASSERT_EQ(1u, plan.parts.size());
    EXPECT_EQ(
        std::vector<unsigned char>({0x1B, 0x0A, 0x1B, 0x14, 0x1B, 0x28, 0x1B, 0x29, 0x1B, 0x2F,
                                    0x1B, 0x3C, 0x1B, 0x3D, 0x1B, 0x3E, 0x1B, 0x40, 0x1B, 0x65}),
        plan.parts[0].septets);
}

TEST(TextPartsTest, WritesUtf16Units) {
    // ç has no GSM form, so the whole text goes out as UCS-2 and even A is one unit; the emoji
    // gives the pair D83D DE00.
    const PartPlan plan = planParts("A\xC3\xA7\xE2\x82\xAC" + kGrinningFace);  // A ç € 😀
    ASSERT_EQ(1u, plan.parts.size());
    EXPECT_EQ(std::vector<unsigned short>({0x0041, 0x00E7, 0x20AC, 0xD83D, 0xDE00}),
              plan.parts[0].units);
}

TEST(TextPartsTest, RefusesTextThatIsNotUtf8) {
    // The cases are a cut-short two-byte sequence, a stray 0xFF, an encoded surrogate and an
    // overlong form of a slash.
    const std::string cases[] = {"\xC3",
                                 "a\xFF"
                                 "b",
                                 "\xED\xA0\x80", "\xC0\xAF"};
    for (const std::string& text : cases) {
        const PartPlan plan = planParts(text);
        // Invalid input must leave no parts, and describePlan reports it in place of an encoding.
        EXPECT_FALSE(plan.validUtf8);
        EXPECT_TRUE(plan.parts.empty());
        EXPECT_EQ("not valid UTF-8", describePlan(plan));
    }
}

TEST(TextPartsTest, DescribesThePlanInOneLine) {
    // The singular "part" appears only for a count of one. 135 units are over 70, so they are cut
    // into parts of 67, 67 and 1.
    EXPECT_EQ("GSM 7-bit, 1 part", describePlan(planParts("hello")));
    EXPECT_EQ("GSM 7-bit, 2 parts", describePlan(planParts(std::string(161, 'a'))));
    EXPECT_EQ("UCS-2, 1 part", describePlan(planParts("Привет мир")));
    EXPECT_EQ("UCS-2, 3 parts", describePlan(planParts(repeat(kCyrillicZhe, 135))));
}

}  // namespace
