// GsmCharset: the tables between the gateway's single-byte text and the GSM
// 7-bit default alphabet (with its escape extension), the small hex helpers,
// and the two PDU codecs built on them: encodeSubmit (SMS-SUBMIT) and
// decodePdu (SMS-DELIVER and SMS-STATUS-REPORT).
//
// An instance holds only its tables; build one for each encode or decode.
// The codecs do no I/O, never read past the end of their input text and never
// write past the output sizes given below.
#ifndef TALVO_SMS_GSM_CHARSET_H_
#define TALVO_SMS_GSM_CHARSET_H_

#include <cstddef>

class GsmCharset {
public:
    // Output buffer sizes of decodePdu: "+" and 20 digits; 160 characters;
    // 19-character time stamps. Each includes the terminating zero byte.
    static constexpr int kNumberSize = 22;
    static constexpr int kTextSize = 161;
    static constexpr int kTimeStampSize = 20;
    // Longest number that decodePdu accepts, in digits.
    static constexpr int kMaxAddressDigits = 20;
    // A PDU buffer of this size holds every PDU that encodeSubmit builds from
    // a message record (39-character numbers, 160 characters of text).
    static constexpr int kPduSize = 524;

    // Results of decodePdu (the kind codes of a SIM slot read).
    static constexpr int kNothingUsable = 0;
    static constexpr int kStatusReport = 2;
    static constexpr int kReceivedMessage = 3;
    static constexpr int kReportNotYetReceived = 4;

    GsmCharset();

    // Table lookups. Codes are taken modulo 256.
    unsigned char gsmToLatinAt(int gsmCode) const { return gsmToLatin[gsmCode & 0xFF]; }
    unsigned char extToLatinAt(int extCode) const { return extToLatin[extCode & 0xFF]; }
    unsigned char latinToGsmAt(int latinByte) const { return latinToGsm[latinByte & 0xFF]; }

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

    // --- SMS-SUBMIT encoder ---

    // Builds the PDU text (service-centre information, then the SMS-SUBMIT
    // TPDU) for `text` to `destination` in the GSM 7-bit alphabet, asking for
    // a status report when statusReport is 1. Sets tpduLength to the TPDU's
    // length in octets. Returns `pdu`, or nullptr (with `pdu` empty and
    // tpduLength 0) when the PDU does not fit in pduSize bytes; a buffer of
    // kPduSize bytes always fits a PDU built from a message record.
    char* encodeSubmit(const char* serviceCenter, const char* destination, const char* text,
                       int statusReport, int& tpduLength, char* pdu, size_t pduSize) const;
    // Writes the address hex text: the digit count (when withDigitCount is
    // true), the type of address (0x91 for a leading "+", else 0x81) and the
    // digits in semi-octet order. Characters other than digits are dropped.
    // Returns false when `out` was too small (its content is then cut).
    bool encodeAddress(const char* number, bool withDigitCount, char* out, size_t outSize) const;
    // Writes the packed 7-bit user data of `text` as hex. Returns false when
    // `out` was too small (its content is then cut).
    bool packSeptets(const char* text, char* out, size_t outSize) const;

    // --- SMS-DELIVER / SMS-STATUS-REPORT decoder ---

    // Decodes one PDU text as the phone prints it. Output buffers must hold
    // at least: number kNumberSize, messageText kTextSize, each time stamp
    // kTimeStampSize bytes. Returns kReceivedMessage, kStatusReport,
    // kReportNotYetReceived or kNothingUsable; reference and status are 0 on
    // kNothingUsable and the text outputs are left as they were. The message
    // text is not written for a status report. Decoded text is cut at 160
    // characters; an address of more than 20 digits gives kNothingUsable.
    int decodePdu(const char* pdu, char* number, char* messageText, int& reference,
                  char* firstTimeStamp, char* secondTimeStamp, int& status, int& kind,
                  int& headerFlag) const;
    // True when `text` is longer than 15 characters and every character but
    // the last is "0".."9" or "A".."F".
    static bool isHexPdu(const char* text);
    // Unpacks `septetCount` septets (or fewer if the hex text ends first) of
    // packed 7-bit data into Latin-1 text, resolving escapes. At most
    // outSize - 1 characters are written, then a zero byte.
    void unpackSeptets(const char* hex, int septetCount, char* out, size_t outSize) const;
    // Folds the few 16-bit code points that have a near Latin-1 letter
    // (U+0151 o with double acute gives "o"); every other code is returned
    // unchanged.
    static int foldUcs2(int code);

private:
    void setPair(int gsmCode, int latinByte);
    void setOneWay(int gsmCode, int latinByte);
    void setExtPair(int extCode, int latinByte);

    unsigned char gsmToLatin[256];
    unsigned char extToLatin[256];
    unsigned char latinToGsm[256];
};

#endif  // TALVO_SMS_GSM_CHARSET_H_
