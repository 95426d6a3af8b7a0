#include "sms/text_parts.h"

#include <cstddef>

#include "sms/gsm_alphabet.h"
#include "sms/utf8.h"

namespace {

// The characters of a text as indivisible runs of code: one to two septets
// or one to two UTF-16 units each.
using Runs = std::vector<std::vector<unsigned short>>;

bool gsmRuns(const std::u32string& characters, Runs& runs) {
    for (char32_t character : characters) {
        const GsmForm form = gsmFormOf(character);
        if (form.septetCount == 0) return false;
        runs.emplace_back(form.septets, form.septets + form.septetCount);
    }
    return true;
}

void utf16Runs(const std::u32string& characters, Runs& runs) {
    for (char32_t character : characters) {
        if (character < 0x10000) {
            runs.push_back({static_cast<unsigned short>(character)});
        } else {
            const char32_t offset = character - 0x10000;
            runs.push_back({static_cast<unsigned short>(0xD800 + (offset >> 10)),
                            static_cast<unsigned short>(0xDC00 + (offset & 0x3FF))});
        }
    }
}

// Cuts the runs into parts: all in one when they fit `single`, else in
// order into parts of at most `perPart`.
std::vector<std::vector<unsigned short>> cut(const Runs& runs, size_t single, size_t perPart) {
    size_t total = 0;
    for (const auto& run : runs) total += run.size();
    const size_t limit = total <= single ? single : perPart;
    std::vector<std::vector<unsigned short>> parts(1);
    for (const auto& run : runs) {
        if (parts.back().size() + run.size() > limit) parts.emplace_back();
        parts.back().insert(parts.back().end(), run.begin(), run.end());
    }
    return parts;
}

}  // namespace

PartPlan planParts(const std::string& utf8Text) {
    PartPlan plan;
    std::u32string characters;
    if (!decodeUtf8(utf8Text, characters)) {
        plan.validUtf8 = false;
        return plan;
    }
    Runs runs;
    if (gsmRuns(characters, runs)) {
        plan.encoding = TextEncoding::kGsm7;
        for (const auto& codes : cut(runs, kSinglePartSeptets, kConcatPartSeptets)) {
            PlannedPart part;
            part.septets.assign(codes.begin(), codes.end());
            plan.parts.push_back(part);
        }
    } else {
        runs.clear();
        utf16Runs(characters, runs);
        plan.encoding = TextEncoding::kUcs2;
        for (const auto& codes : cut(runs, kSinglePartUnits, kConcatPartUnits)) {
            PlannedPart part;
            part.units = codes;
            plan.parts.push_back(part);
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
