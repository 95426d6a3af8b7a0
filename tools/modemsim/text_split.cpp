/*
 * Measures text in the units of a coding and cuts it greedily into parts that fit the room left
 * after a concatenation header. unitsOf sizes each character, textUnits sums those sizes, and
 * splitText fills each part until the next whole character would overflow it.
 */
#include "tools/modemsim/text_split.h"

#include "tools/modemsim/gsm7.h"

namespace modemsim {

namespace {

const int kUserDataSeptets = 160;
const int kUserDataOctets = 140;

int unitsOf(char32_t code, TextCoding coding) {
    if (coding == TextCoding::kGsm7) return gsmSeptetCount(code);
    // Above 0xFFFF a character needs a surrogate pair, which is two UTF-16 units.
    return code > 0xFFFF ? 2 : 1;
}

}  // namespace

bool fitsGsm7(const std::u32string& codes) { return textUnits(codes, TextCoding::kGsm7) >= 0; }

int textUnits(const std::u32string& codes, TextCoding coding) {
    int units = 0;
    for (char32_t code : codes) {
        int size = unitsOf(code, coding);
        if (size == 0) return -1;
        units += size;
    }
    return units;
}

int unitsPerMessage(TextCoding coding, int headerOctets) {
    if (coding == TextCoding::kGsm7) {
        return kUserDataSeptets - (headerOctets > 0 ? headerSeptets(headerOctets) : 0);
    }
    // An odd octet is dropped, for example (140 - 7) / 2 = 66.
    return (kUserDataOctets - headerOctets) / 2;
}

std::vector<std::u32string> splitText(const std::u32string& codes, TextCoding coding,
                                      int headerOctets) {
    int total = textUnits(codes, coding);
    if (total < 0) return {};
    if (total <= unitsPerMessage(coding, 0)) return {codes};
    const int room = unitsPerMessage(coding, headerOctets);
    std::vector<std::u32string> parts(1);
    int used = 0;
    for (char32_t code : codes) {
        int size = unitsOf(code, coding);
        // A character that would overflow the part starts the next part whole. For example, with
        // room 153, 152 septets followed by a 2-septet escape pair are cut before the pair.
        if (used + size > room) {
            parts.emplace_back();
            used = 0;
        }
        parts.back().push_back(code);
        used += size;
    }
    return parts;
}

}  // namespace modemsim
