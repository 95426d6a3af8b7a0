/*
 * Plans how a UTF-8 text is sent. It decodes the text to code points and turns each character into
 * a run of GSM septets or UTF-16 units that may not be split, then cuts the runs into parts. GSM
 * 7-bit is tried first; if any character lacks a GSM form, the runs are rebuilt as UTF-16. The
 * cutter chooses once, from the total length, between the single-part limit and the
 * concatenated-part limit, then fills parts in order.
 */
#include "sms/text_parts.h"

#include <cstddef>
#include <utility>

#include "sms/gsm_alphabet.h"
#include "sms/utf8.h"

namespace {

// A character as the codes that go out for it and may not be split: one or
// two septets, or one or two UTF-16 units.
struct Run {
    // The number of codes in use, 1 or 2; unused codes stay 0.
    int length = 0;
    unsigned short codes[2] = {0, 0};
};
using Runs = std::vector<Run>;

bool gsmRuns(const std::u32string& characters, Runs& runs) {
    for (char32_t character : characters) {
        const GsmForm form = gsmFormOf(character);
        // A zero septet count means the character has no GSM form. planParts then drops the runs
        // pushed so far and switches the whole text to UCS-2.
        if (form.septetCount == 0) return false;
        runs.push_back({form.septetCount, {form.septets[0], form.septets[1]}});
    }
    return true;
}

void utf16Runs(const std::u32string& characters, Runs& runs) {
    for (char32_t character : characters) {
        // A BMP character is one unit; any other becomes a surrogate pair. For U+1F600 the offset
        // is 0xF600, so the high unit is 0xD800 + 0x3D = 0xD83D and the low unit is 0xDC00 + 0x200
        // = 0xDE00.
        if (character < 0x10000) {
            runs.push_back({1, {static_cast<unsigned short>(character), 0}});
        } else {
            const char32_t offset = character - 0x10000;
            runs.push_back({2,
                            {static_cast<unsigned short>(0xD800 + (offset >> 10)),
                             static_cast<unsigned short>(0xDC00 + (offset & 0x3FF))}});
        }
    }
}

// Cuts the runs into parts: all in one when they fit `single`, else in
// order into parts of at most `perPart`.
template <typename Code>
std::vector<std::vector<Code>> cut(const Runs& runs, size_t single, size_t perPart) {
    size_t total = 0;
    for (const Run& run : runs) total += static_cast<size_t>(run.length);
    // The total decides the limit for every part. 161 septets exceed 160, so even the first part
    // is capped at 153.
    const size_t limit = total <= single ? single : perPart;
    // The vector starts with one part, so an empty text gives one empty part.
    std::vector<std::vector<Code>> parts(1);
    for (const Run& run : runs) {
        // A run that would overflow goes whole into a new part. With 152 septets already in a
        // part, a 2-septet escape pair would reach 154, so the pair opens part two.
        if (parts.back().size() + static_cast<size_t>(run.length) > limit) parts.emplace_back();
        for (int i = 0; i < run.length; ++i)
            parts.back().push_back(static_cast<Code>(run.codes[i]));
    }
    return parts;
}

}  // namespace

PartPlan planParts(const std::string& utf8Text) {
    PartPlan plan;
    std::u32string characters;
    // On invalid UTF-8 the plan keeps no parts and its default encoding.
    if (!decodeUtf8(utf8Text, characters)) {
        plan.validUtf8 = false;
        return plan;
    }
    Runs runs;
    runs.reserve(characters.size());
    if (gsmRuns(characters, runs)) {
        plan.encoding = TextEncoding::kGsm7;
        for (auto& septets : cut<unsigned char>(runs, kSinglePartSeptets, kConcatPartSeptets)) {
            plan.parts.emplace_back();
            plan.parts.back().septets = std::move(septets);
        }
    } else {
        runs.clear();
        utf16Runs(characters, runs);
        plan.encoding = TextEncoding::kUcs2;
        for (auto& units : cut<unsigned short>(runs, kSinglePartUnits, kConcatPartUnits)) {
            plan.parts.emplace_back();
            plan.parts.back().units = std::move(units);
        }
    }
    return plan;
}

std::string describePlan(const PartPlan& plan) {
    if (!plan.validUtf8) return "not valid UTF-8";
    const size_t count = plan.parts.size();
    return std::string(textEncodingName(plan.encoding)) + ", " + std::to_string(count) +
           (count == 1 ? " part" : " parts");
}
