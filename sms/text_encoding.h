// TextEncoding: the three ways the user data of a message carries its text
// (TP-DCS): the GSM 7-bit default alphabet, UCS-2 (read as UTF-16) and
// 8-bit data.
#ifndef TALVO_SMS_TEXT_ENCODING_H_
#define TALVO_SMS_TEXT_ENCODING_H_

enum class TextEncoding { kGsm7, kUcs2, kEightBit };

// "GSM 7-bit", "UCS-2" or "8-bit data".
const char* textEncodingName(TextEncoding encoding);

// How a receiver reads text under the data coding scheme `dataCodingScheme`
// (TP-DCS, 3GPP TS 23.038): the alphabet bits of the general groups (00xx,
// 01xx), UCS-2 for the message-waiting group 1110, 8-bit data where bit 2 of
// group 1111 says so, and the GSM 7-bit default alphabet for everything
// else, the reserved codes and groups included, as 23.038 tells a receiver
// to assume. Compressed text, which the gateway cannot expand, counts as
// 8-bit data.
TextEncoding textEncodingOfDataCoding(int dataCodingScheme);

#endif  // TALVO_SMS_TEXT_ENCODING_H_
