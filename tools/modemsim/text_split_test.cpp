/*
 * Checks the room per message and per part, where splitText cuts for each coding and header size,
 * that the parts join back into the text, and that characters without a GSM form are refused. Each
 * case lists its expected units per part, which partSizes measures with textUnits.
 */
#include "tools/modemsim/text_split.h"

#include <gtest/gtest.h>

#include <vector>

namespace modemsim {
namespace {

const char32_t kBracket = U'[';        // GSM extension table: escape and 3C
const char32_t kEuro = U'\u20AC';      // GSM extension table: escape and 65
const char32_t kZhe = U'\u0416';       // no GSM form, one UTF-16 unit
const char32_t kGrin = U'\U0001F600';  // a surrogate pair in UTF-16

std::u32string repeat(char32_t code, int times) { return std::u32string(times, code); }

// The unit count of each part.
std::vector<int> partSizes(const std::u32string& codes, TextCoding coding, int headerOctets) {
    // A refused text gives no parts and so an empty list, which matches no case that expects
    // parts.
    std::vector<int> sizes;
    for (const std::u32string& part : splitText(codes, coding, headerOctets)) {
        sizes.push_back(textUnits(part, coding));
    }
    return sizes;
}

// One message: 160 septets, 140 octets. A part's header (3GPP TS 23.040
// 9.2.3.24): length octet, element id, element length 3 (8-bit reference) or
// 4 (16-bit), reference, count, number: 6 or 7 octets, that is 7 septets
// with one fill bit, or 8 septets exactly.
TEST(TextSplitTest, RoomPerMessageAndPart) {
    EXPECT_EQ(160, unitsPerMessage(TextCoding::kGsm7, 0));
    EXPECT_EQ(153, unitsPerMessage(TextCoding::kGsm7, kConcatHeaderOctets8));
    EXPECT_EQ(152, unitsPerMessage(TextCoding::kGsm7, kConcatHeaderOctets16));
    EXPECT_EQ(70, unitsPerMessage(TextCoding::kUcs2, 0));
    EXPECT_EQ(67, unitsPerMessage(TextCoding::kUcs2, kConcatHeaderOctets8));
    EXPECT_EQ(66, unitsPerMessage(TextCoding::kUcs2, kConcatHeaderOctets16));
}

TEST(TextSplitTest, CutsWhereTheRoomEndsButNeverInsideACharacter) {
    const int k8 = kConcatHeaderOctets8, k16 = kConcatHeaderOctets16;
    const TextCoding gsm = TextCoding::kGsm7, ucs2 = TextCoding::kUcs2;
    // Worked rows: 81 euro signs are 162 septets; 76 of them fill 152, and the next pair would
    // reach 154 of 153, so the parts are {152, 10}. 36 emoji are 72 units; 33 fill 66, and the
    // next would reach 68 of 67, so the parts are {66, 6}. Empty text fits one message as a single
    // empty part of 0 units.
    const struct {
        const char* name;
        std::u32string text;
        TextCoding coding;
        int headerOctets;
        std::vector<int> sizes;
    } cases[] = {
        {"empty", U"", gsm, k8, {0}},
        {"160 septets fit one message", repeat('x', 160), gsm, k8, {160}},
        {"161 septets", repeat('x', 161), gsm, k8, {153, 8}},
        {"two full parts", repeat('x', 306), gsm, k8, {153, 153}},
        {"one septet more", repeat('x', 307), gsm, k8, {153, 153, 1}},
        {"16-bit reference", repeat('x', 161), gsm, k16, {152, 9}},
        {"escape pair would end at 154",
         repeat('x', 152) + kBracket + repeat('y', 10),
         gsm,
         k8,
         {152, 12}},
        {"escape pair ends at 153", repeat('x', 151) + kEuro + repeat('y', 10), gsm, k8, {153, 10}},
        {"escape pair after 151, 16-bit",
         repeat('x', 151) + kEuro + U"y" + repeat('z', 7),
         gsm,
         k16,
         {151, 10}},
        {"160 septets with escapes", repeat(kEuro, 80), gsm, k8, {160}},
        {"81 euro signs", repeat(kEuro, 81), gsm, k8, {152, 10}},
        {"70 units fit one message", repeat(kZhe, 70), ucs2, k8, {70}},
        {"71 units", repeat(kZhe, 71), ucs2, k8, {67, 4}},
        {"71 units, 16-bit", repeat(kZhe, 71), ucs2, k16, {66, 5}},
        {"emoji fill one message", repeat(kGrin, 35), ucs2, k8, {70}},
        {"surrogate pair would end at 68",
         repeat(kZhe, 66) + kGrin + repeat('y', 5),
         ucs2,
         k8,
         {66, 7}},
        {"surrogate pair ends at 67",
         repeat(kZhe, 65) + kGrin + U"y" + repeat('z', 3),
         ucs2,
         k8,
         {67, 4}},
        {"36 emoji", repeat(kGrin, 36), ucs2, k8, {66, 6}},
    };
    // Streaming the case name shows which row failed.
    for (const auto& c : cases) {
        EXPECT_EQ(c.sizes, partSizes(c.text, c.coding, c.headerOctets)) << c.name;
    }
}

TEST(TextSplitTest, PartsJoinToTheText) {
    // The emoji that would end at unit 68 cannot share the first 67-unit part. Joining the parts
    // shows that no character is lost or duplicated at a cut.
    std::u32string text = repeat(kZhe, 66) + kGrin + repeat('y', 100) + kGrin;
    std::u32string joined;
    for (const std::u32string& part : splitText(text, TextCoding::kUcs2, kConcatHeaderOctets8)) {
        joined += part;
    }
    EXPECT_EQ(text, joined);
}

TEST(TextSplitTest, CharacterWithoutGsmFormIsNoGsm7Text) {
    // The test expects brackets, braces, the euro sign and form feed all to have GSM forms, while
    // Zhe makes the text unfit.
    EXPECT_TRUE(fitsGsm7(U"[a]{b}\u20AC\f"));
    EXPECT_FALSE(fitsGsm7(U"a\u0416"));
    EXPECT_EQ(-1, textUnits(U"a\u0416", TextCoding::kGsm7));
    EXPECT_TRUE(splitText(U"a\u0416", TextCoding::kGsm7, kConcatHeaderOctets8).empty());
}

}  // namespace
}  // namespace modemsim
