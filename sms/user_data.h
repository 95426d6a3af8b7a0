// The user data of an SMS-DELIVER read into the gateway's single-byte
// (Latin-1) text: how TP-DCS and TP-UDHI say to read it, the 7-bit unpacking
// and the 16-bit folding. Reads stay within the octets given and writes
// within the text buffer given.
#ifndef TALVO_SMS_USER_DATA_H_
#define TALVO_SMS_USER_DATA_H_

#include <cstddef>
#include <string>
#include <vector>

#include "sms/gsm_charset.h"
#include "sms/received_pdu.h"

// The longest single-byte text of a received message.
constexpr size_t kLatin1TextLength = 160;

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

// The single-byte text of a received SMS-DELIVER (ReceivedPdu with
// kReceivedMessage): its user data read by decodeUserData, at most
// kLatin1TextLength characters.
std::string latin1TextOf(const GsmCharset& charset, const ReceivedPdu& pdu);

// Reads `userData` (the octets from TP-UD to the end of the PDU) into `text`,
// zero-terminated within textSize bytes (textSize > 0).
//  - 7-bit: TP-UDL septets, or as many as the octets hold; with a header the
//    septets that TP-UDHL + 1 octets and their fill bits take are skipped.
//  - 16-bit: TP-UDL is not used; every whole character up to the end of the
//    octets is read, after the header when there is one. Each character
//    gives the low byte of its foldUcs2 value.
// A character that comes out as a zero byte ends the text.
void decodeUserData(const GsmCharset& charset, const UserDataFormat& format,
                    const std::vector<unsigned char>& userData, char* text, size_t textSize);

// Unpacks `septetCount` septets (or fewer if `octets` ends first) of packed
// 7-bit data into Latin-1 text, resolving escapes. At most outSize - 1
// characters are written, then a zero byte.
void unpackSeptets(const GsmCharset& charset, const std::vector<unsigned char>& octets,
                   int septetCount, char* out, size_t outSize);

// The same from septet `firstSeptet` on: the septets before it are skipped
// unread (they hold a user-data header), and `septetCount` counts them too.
void unpackSeptetsFrom(const GsmCharset& charset, const std::vector<unsigned char>& octets,
                       int firstSeptet, int septetCount, char* out, size_t outSize);

// Folds the few 16-bit code points that have a near Latin-1 letter (U+0151
// o with double acute gives "o"); every other code is returned unchanged.
int foldUcs2(int code);

#endif  // TALVO_SMS_USER_DATA_H_
