// GsmCharset: the tables between the gateway's single-byte text and the GSM
// 7-bit default alphabet (with its escape extension), and the small hex
// helpers the PDU codecs share. It is also the front door to the SMS-SUBMIT
// encoder (pdu_encoder.h); the decoder is in pdu_decoder.h.
//
// An instance holds only its tables; build one where text is encoded or
// decoded. Nothing here does I/O or writes past the sizes it is given.
#ifndef TALVO_SMS_GSM_CHARSET_H_
#define TALVO_SMS_GSM_CHARSET_H_

#include <cstddef>

class GsmCharset {
  public:
    // A PDU buffer of this size holds every PDU that encodeSubmit builds from
    // a message record (39-character numbers, 160 characters of text).
    static constexpr int kPduSize = 524;
    // The escape septet, after which a code is read in the extension table.
    static constexpr int kEscape = 0x1B;
    // latinToExtAt for a byte that is sent without an escape.
    static constexpr int kNotEscaped = -1;

    GsmCharset();

    // Table lookups. Codes are taken modulo 256.
    unsigned char gsmToLatinAt(int gsmCode) const { return gsmToLatin[gsmCode & 0xFF]; }
    unsigned char extToLatinAt(int extCode) const { return extToLatin[extCode & 0xFF]; }
    unsigned char latinToGsmAt(int latinByte) const { return latinToGsm[latinByte & 0xFF]; }
    // The code sent after the escape septet for `latinByte`, or kNotEscaped.
    // Only the eight ASCII characters of the extension table are sent that
    // way; form feed and the euro byte, which it also holds, are only read.
    int latinToExtAt(int latinByte) const { return latinToExt[latinByte & 0xFF]; }

    // --- hex and semi-octet helpers ---

    // "0".."9" give 0..9 and "A".."F" give 10..15. Any other character gives
    // its code minus the code of "0" (so lower-case letters are not hex here).
    static int hexValue(char c);
    // 0..15 give "0".."9", "A".."F"; only the low four bits are used.
    static char hexDigit(int value);
    // Writes the low 8 bits of `value` as two upper-case hex digits at
    // text[position], advances `position` by two and zero-terminates. Returns
    // false and writes nothing when text (of textSize bytes) has no room for
    // the two digits and the zero byte.
    static bool appendHexByte(int value, char* text, size_t textSize, size_t& position);
    // Writes `text` with the two characters of every pair exchanged
    // ("1234" gives "2143"), zero-terminated. An odd last character is copied
    // as it is. Returns false when `out` (of outSize bytes) was too small; the
    // output then holds the whole pairs that fit.
    static bool swapSemiOctets(const char* text, char* out, size_t outSize);

    // The SMS-SUBMIT encoder of pdu_encoder.h with these tables.
    char* encodeSubmit(const char* serviceCenter, const char* destination, const char* text,
                       int statusReport, int& tpduLength, char* pdu, size_t pduSize) const;

  private:
    void setPair(int gsmCode, int latinByte);
    void setOneWay(int gsmCode, int latinByte);
    void setExtPair(int extCode, int latinByte);
    void setExtReadOnly(int extCode, int latinByte);

    unsigned char gsmToLatin[256];
    unsigned char extToLatin[256];
    unsigned char latinToGsm[256];
    signed char latinToExt[256];
};

#endif  // TALVO_SMS_GSM_CHARSET_H_
