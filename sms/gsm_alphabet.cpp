// The tables of the GSM 7-bit default alphabet and its extension table, and
// the reverse lookup from a character to its septets.
#include "sms/gsm_alphabet.h"

#include <utility>
#include <vector>

namespace {

// The default alphabet, codes 0x00 to 0x7F; 0x1B (the escape) as a space.
const char32_t kDefaultAlphabet[128] = {
    U'@',      U'\u00A3', U'$',      U'\u00A5', U'\u00E8', U'\u00E9', U'\u00F9', U'\u00EC',
    U'\u00F2', U'\u00C7', U'\n',     U'\u00D8', U'\u00F8', U'\r',     U'\u00C5', U'\u00E5',
    U'\u0394', U'_',      U'\u03A6', U'\u0393', U'\u039B', U'\u03A9', U'\u03A0', U'\u03A8',
    U'\u03A3', U'\u0398', U'\u039E', U' ',      U'\u00C6', U'\u00E6', U'\u00DF', U'\u00C9',
    U' ',      U'!',      U'"',      U'#',      U'\u00A4', U'%',      U'&',      U'\'',
    U'(',      U')',      U'*',      U'+',      U',',      U'-',      U'.',      U'/',
    U'0',      U'1',      U'2',      U'3',      U'4',      U'5',      U'6',      U'7',
    U'8',      U'9',      U':',      U';',      U'<',      U'=',      U'>',      U'?',
    U'\u00A1', U'A',      U'B',      U'C',      U'D',      U'E',      U'F',      U'G',
    U'H',      U'I',      U'J',      U'K',      U'L',      U'M',      U'N',      U'O',
    U'P',      U'Q',      U'R',      U'S',      U'T',      U'U',      U'V',      U'W',
    U'X',      U'Y',      U'Z',      U'\u00C4', U'\u00D6', U'\u00D1', U'\u00DC', U'\u00A7',
    U'\u00BF', U'a',      U'b',      U'c',      U'd',      U'e',      U'f',      U'g',
    U'h',      U'i',      U'j',      U'k',      U'l',      U'm',      U'n',      U'o',
    U'p',      U'q',      U'r',      U's',      U't',      U'u',      U'v',      U'w',
    U'x',      U'y',      U'z',      U'\u00E4', U'\u00F6', U'\u00F1', U'\u00FC', U'\u00E0',
};

struct ExtensionEntry {
    int septet;
    char32_t character;
};

// The extension table: form feed, the eight ASCII characters and the euro.
const ExtensionEntry kExtensionTable[] = {
    {0x0A, U'\f'}, {0x14, U'^'}, {0x28, U'{'}, {0x29, U'}'}, {0x2F, U'\\'},
    {0x3C, U'['},  {0x3D, U'~'}, {0x3E, U']'}, {0x40, U'|'}, {0x65, U'\u20AC'},
};

// The forms of every character, found once: code points up to U+00FF by a
// table, the few above (Greek capitals, the euro) by a search.
class FormTable {
  public:
    FormTable() {
        for (int septet = 0; septet < 128; ++septet) {
            if (septet == kGsmEscape) continue;
            add(kDefaultAlphabet[septet], {1, {static_cast<unsigned char>(septet), 0}});
        }
        for (const ExtensionEntry& entry : kExtensionTable) {
            add(entry.character, {2,
                                  {static_cast<unsigned char>(kGsmEscape),
                                   static_cast<unsigned char>(entry.septet)}});
        }
    }

    GsmForm find(char32_t character) const {
        if (character < 0x100) return latin_[character];
        for (const auto& entry : others_) {
            if (entry.first == character) return entry.second;
        }
        return GsmForm();
    }

  private:
    void add(char32_t character, const GsmForm& form) {
        if (character < 0x100) {
            if (latin_[character].septetCount == 0) latin_[character] = form;
        } else {
            others_.push_back({character, form});
        }
    }

    GsmForm latin_[0x100];
    std::vector<std::pair<char32_t, GsmForm>> others_;
};

}  // namespace

char32_t gsmDefaultCharacter(int septet) { return kDefaultAlphabet[septet & 0x7F]; }

char32_t gsmExtensionCharacter(int septet) {
    for (const ExtensionEntry& entry : kExtensionTable) {
        if (entry.septet == (septet & 0x7F)) return entry.character;
    }
    return gsmDefaultCharacter(septet);
}

GsmForm gsmFormOf(char32_t character) {
    static const FormTable table;
    return table.find(character);
}
