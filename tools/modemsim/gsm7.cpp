/*
 * Converts characters to and from GSM 7-bit septets and packs septets into octets. Each character
 * is looked up in the 128-entry default table first and in the escape extension table only after
 * that, so gsmSeptetCount and appendGsmSeptets always agree. packSeptets places zero fill bits
 * after the header so the text starts on a septet boundary. unpackSeptets skips the same header
 * septets, which headerSeptets gives, to read the text back.
 */
#include "tools/modemsim/gsm7.h"

namespace modemsim {

namespace {

const uint8_t kEscape = 0x1B;

// The GSM 7-bit default alphabet: the code point of every septet.
const char32_t kGsmAlphabet[128] = {
    0x40,  0xA3, 0x24, 0xA5,  0xE8, 0xE9,  0xF9,  0xEC,  0xF2,  0xC7,  0x0A,  0xD8,  0xF8,
    0x0D,  0xC5, 0xE5, 0x394, 0x5F, 0x3A6, 0x393, 0x39B, 0x3A9, 0x3A0, 0x3A8, 0x3A3, 0x398,
    0x39E, 0x1B, 0xC6, 0xE6,  0xDF, 0xC9,  0x20,  0x21,  0x22,  0x23,  0xA4,  0x25,  0x26,
    0x27,  0x28, 0x29, 0x2A,  0x2B, 0x2C,  0x2D,  0x2E,  0x2F,  0x30,  0x31,  0x32,  0x33,
    0x34,  0x35, 0x36, 0x37,  0x38, 0x39,  0x3A,  0x3B,  0x3C,  0x3D,  0x3E,  0x3F,  0xA1,
    0x41,  0x42, 0x43, 0x44,  0x45, 0x46,  0x47,  0x48,  0x49,  0x4A,  0x4B,  0x4C,  0x4D,
    0x4E,  0x4F, 0x50, 0x51,  0x52, 0x53,  0x54,  0x55,  0x56,  0x57,  0x58,  0x59,  0x5A,
    0xC4,  0xD6, 0xD1, 0xDC,  0xA7, 0xBF,  0x61,  0x62,  0x63,  0x64,  0x65,  0x66,  0x67,
    0x68,  0x69, 0x6A, 0x6B,  0x6C, 0x6D,  0x6E,  0x6F,  0x70,  0x71,  0x72,  0x73,  0x74,
    0x75,  0x76, 0x77, 0x78,  0x79, 0x7A,  0xE4,  0xF6,  0xF1,  0xFC,  0xE0,
};

// Characters reached through the escape septet.
struct Extension {
    char32_t codePoint;
    uint8_t septet;
};
// Each entry is written as the escape septet followed by `septet`. No code point or septet appears
// twice, so extensionOf and extensionAt invert each other.
const Extension kExtensions[] = {
    {0x0C, 0x0A}, {'^', 0x14}, {'{', 0x28}, {'}', 0x29}, {'\\', 0x2F},
    {'[', 0x3C},  {'~', 0x3D}, {']', 0x3E}, {'|', 0x40}, {0x20AC, 0x65},
};

int defaultSeptet(char32_t code) {
    for (int septet = 0; septet < 128; ++septet) {
        // The escape position is skipped, so no character is ever encoded as a bare escape septet.
        if (septet != kEscape && kGsmAlphabet[septet] == code) return septet;
    }
    return -1;
}

const Extension* extensionOf(char32_t code) {
    for (const Extension& ext : kExtensions) {
        if (ext.codePoint == code) return &ext;
    }
    return nullptr;
}

const Extension* extensionAt(uint8_t septet) {
    for (const Extension& ext : kExtensions) {
        if (ext.septet == septet) return &ext;
    }
    return nullptr;
}

}  // namespace

// Uses the same lookup order as appendGsmSeptets, so a code with a default septet counts 1 even if
// the extension table also held it.
int gsmSeptetCount(char32_t code) {
    if (defaultSeptet(code) >= 0) return 1;
    return extensionOf(code) ? 2 : 0;
}

bool appendGsmSeptets(char32_t code, std::vector<uint8_t>* septets) {
    int septet = defaultSeptet(code);
    if (septet >= 0) {
        septets->push_back(static_cast<uint8_t>(septet));
        return true;
    }
    const Extension* ext = extensionOf(code);
    if (!ext) return false;
    septets->push_back(kEscape);
    septets->push_back(ext->septet);
    return true;
}

std::u32string decodeGsmSeptets(const std::vector<uint8_t>& septets) {
    std::u32string codes;
    for (size_t i = 0; i < septets.size(); ++i) {
        // The top bit is masked off, so an input byte above 127 still indexes inside the 128-entry
        // table.
        uint8_t septet = septets[i] & 0x7F;
        if (septet != kEscape) {
            codes.push_back(kGsmAlphabet[septet]);
        } else if (i + 1 < septets.size()) {
            uint8_t next = septets[++i] & 0x7F;
            const Extension* ext = extensionAt(next);
            // An escape followed by a septet the extension table does not use falls back to the
            // default character at that position.
            codes.push_back(ext ? ext->codePoint : kGsmAlphabet[next]);
        }
    }
    return codes;
}

// Rounds the header bits up to whole septets; for example, 6 octets are 48 bits, (48+6)/7 = 7
// septets = 49 bits, which leaves 1 fill bit.
int headerSeptets(int headerOctets) { return (headerOctets * 8 + 6) / 7; }

std::vector<uint8_t> packSeptets(const std::vector<uint8_t>& header,
                                 const std::vector<uint8_t>& septets) {
    std::vector<uint8_t> octets(header);
    int fillBits =
        headerSeptets(static_cast<int>(header.size())) * 7 - static_cast<int>(header.size()) * 8;
    unsigned int bits = 0;
    int bitCount = fillBits;  // zero fill bits come first
    for (uint8_t septet : septets) {
        // bitCount never exceeds 14 here (up to 7 leftover bits plus 7 new ones), so an unsigned
        // int holds the pending bits. For example, two septets with no header give 14 bits: one
        // octet is emitted and 6 bits remain for the final partial octet.
        bits |= static_cast<unsigned int>(septet & 0x7F) << bitCount;
        bitCount += 7;
        while (bitCount >= 8) {
            octets.push_back(static_cast<uint8_t>(bits & 0xFF));
            bits >>= 8;
            bitCount -= 8;
        }
    }
    if (bitCount > 0) octets.push_back(static_cast<uint8_t>(bits & 0xFF));
    return octets;
}

std::vector<uint8_t> unpackSeptets(const std::vector<uint8_t>& octets, int septetCount,
                                   int skipSeptets) {
    std::vector<uint8_t> septets;
    for (int k = skipSeptets; k < septetCount; ++k) {
        size_t bit = static_cast<size_t>(k) * 7;
        size_t index = bit / 8;
        if (index >= octets.size()) break;
        unsigned int value = octets[index] >> (bit % 8);
        // At a bit offset of 0 or 1 all seven bits fit in one octet. From offset 2 onward the
        // septet spills into the next octet; for example, k=1 starts at bit 7, taking 1 bit from
        // octet 0 and 6 bits from octet 1.
        if (bit % 8 > 1) {
            if (index + 1 >= octets.size()) break;
            value |= static_cast<unsigned int>(octets[index + 1]) << (8 - bit % 8);
        }
        septets.push_back(static_cast<uint8_t>(value & 0x7F));
    }
    return septets;
}

}  // namespace modemsim
