/*
 * Maps a TP-DCS octet to the alphabet its text is read in, and gives each alphabet its display
 * name.
 */
#include "sms/text_encoding.h"

const char* textEncodingName(TextEncoding encoding) {
    switch (encoding) {
        case TextEncoding::kGsm7:
            return "GSM 7-bit";
        case TextEncoding::kUcs2:
            return "UCS-2";
        case TextEncoding::kEightBit:
            return "8-bit data";
    }
    // Reached only for a value that is none of the three enumerators; it falls back to the 7-bit
    // name.
    return "GSM 7-bit";
}

TextEncoding textEncodingOfDataCoding(int dataCodingScheme) {
    // Only the low octet counts, so 0x108 is read as 0x08.
    const int scheme = dataCodingScheme & 0xFF;
    const int group = scheme >> 4;
    if (group <= 0x7) {  // general data coding, with or without automatic deletion
        // Bit 5 marks compressed text, which counts as 8-bit whatever the alphabet bits say, as
        // with 0x3A.
        if ((scheme & 0x20) != 0) return TextEncoding::kEightBit;  // compressed
        // Bits 3 and 2 are the alphabet; 0x08 gives 10, which is UCS-2.
        switch ((scheme >> 2) & 0x03) {
            case 1:
                return TextEncoding::kEightBit;
            case 2:
                return TextEncoding::kUcs2;
            default:
                return TextEncoding::kGsm7;  // 00, and the reserved 11
        }
    }
    if (group == 0xE) return TextEncoding::kUcs2;  // message waiting, store, UCS-2
    if (group == 0xF) {
        return (scheme & 0x04) != 0 ? TextEncoding::kEightBit : TextEncoding::kGsm7;
    }
    return TextEncoding::kGsm7;  // reserved groups 1000 to 1011, message waiting 1100, 1101
}
