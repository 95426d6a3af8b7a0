// The GSM 7-bit default alphabet and its extension table (3GPP TS 23.038)
// against Unicode, for the UTF-8 side of the gateway. (GsmCharset holds the
// gateway's older single-byte tables.)
#ifndef TALVO_SMS_GSM_ALPHABET_H_
#define TALVO_SMS_GSM_ALPHABET_H_

// The escape septet: the septet after it is read in the extension table.
constexpr int kGsmEscape = 0x1B;

// The character of default-alphabet code `septet` (0..127). The escape code
// itself gives a space, as the alphabet says a reader shows an escape it does
// not follow.
char32_t gsmDefaultCharacter(int septet);

// The character of `septet` read after an escape. Codes the extension table
// leaves empty give the character of the default alphabet, and a second
// escape (kept for a further table) gives a space.
char32_t gsmExtensionCharacter(int septet);

// How one character is written in GSM 7-bit: one septet, or the escape and a
// second septet (extension table).
struct GsmForm {
    int septetCount = 0;  // 0 when the character has no form
    unsigned char septets[2] = {0, 0};
};

// The form of `character`: the default alphabet where it holds the
// character, else the extension table; septetCount 0 when neither does.
GsmForm gsmFormOf(char32_t character);

#endif  // TALVO_SMS_GSM_ALPHABET_H_
