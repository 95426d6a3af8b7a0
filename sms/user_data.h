// The user data of an SMS-DELIVER (TP-UD) read into the gateway's
// single-byte text: how TP-DCS and TP-UDHI say to read it, the 7-bit
// unpacking and the 16-bit folding. Reads stay within the PDU text and
// writes within the text buffer given.
#ifndef TALVO_SMS_USER_DATA_H_
#define TALVO_SMS_USER_DATA_H_

#include <cstddef>

#include "sms/gsm_charset.h"
#include "sms/hex_reader.h"

// How the gateway reads the user data: a data coding scheme whose low four
// bits are zero is 7-bit, and every other one is read as 16-bit characters
// (8-bit data and the classes of the F0 group included).
enum class UserDataCoding { kSevenBit, kSixteenBit };

UserDataCoding userDataCodingOf(int dataCodingScheme);

// What the TPDU says about its user data.
struct UserDataFormat {
    UserDataCoding coding = UserDataCoding::kSevenBit;
    bool hasHeader = false;  // TP-UDHI: the data begins with a header
    int length = 0;          // TP-UDL: septets for 7-bit data, else octets
};

// Reads the user data at the start of `userData` (the PDU text from TP-UD to
// its end) into `text`, zero-terminated within textSize bytes (textSize > 0).
//  - 7-bit: TP-UDL septets, or as many as the text holds; with a header the
//    septets that TP-UDHL + 1 octets and their fill bits take are skipped.
//  - 16-bit: TP-UDL is not used; every whole character up to the end of the
//    text is read, after the header when there is one. Each character gives
//    the low byte of its foldUcs2 value.
// A character that comes out as a zero byte ends the text.
void decodeUserData(const GsmCharset& charset, const UserDataFormat& format,
                    const HexReader& userData, char* text, size_t textSize);

// Unpacks `septetCount` septets (or fewer if `hex` ends first) of packed
// 7-bit data into Latin-1 text, resolving escapes. At most outSize - 1
// characters are written, then a zero byte.
void unpackSeptets(const GsmCharset& charset, const HexReader& hex, int septetCount, char* out,
                   size_t outSize);

// The same from septet `firstSeptet` on: the septets before it are skipped
// unread (they hold a user-data header), and `septetCount` counts them too.
void unpackSeptetsFrom(const GsmCharset& charset, const HexReader& hex, int firstSeptet,
                       int septetCount, char* out, size_t outSize);

// Folds the few 16-bit code points that have a near Latin-1 letter (U+0151
// o with double acute gives "o"); every other code is returned unchanged.
int foldUcs2(int code);

#endif  // TALVO_SMS_USER_DATA_H_
