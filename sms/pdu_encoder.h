// The SMS-SUBMIT encoder: one message per PDU in the GSM 7-bit default
// alphabet, no validity period, no user-data header. PDUs are upper-case hex
// text, service-centre information first, as a phone takes them after
// AT+CMGS. Every function writes within the size it is given.
#ifndef TALVO_SMS_PDU_ENCODER_H_
#define TALVO_SMS_PDU_ENCODER_H_

#include <cstddef>

#include "sms/gsm_charset.h"

// Builds the PDU text (service-centre information, then the SMS-SUBMIT TPDU)
// for `text` to `destination`, asking for a status report when statusReport
// is 1. Sets tpduLength to the TPDU's length in octets. Returns `pdu`, or
// nullptr (with `pdu` empty and tpduLength 0) when the PDU does not fit in
// pduSize bytes; a buffer of GsmCharset::kPduSize bytes always fits a PDU
// built from a message record.
char* encodeSubmit(const GsmCharset& charset, const char* serviceCenter, const char* destination,
                   const char* text, int statusReport, int& tpduLength, char* pdu, size_t pduSize);

// Writes the address hex text: the digit count (when withDigitCount is
// true), the type of address (0x91 for a leading "+", else 0x81) and the
// digits in semi-octet order. Characters other than digits are dropped.
// Returns false when `out` was too small (its content is then cut).
bool encodeAddress(const char* number, bool withDigitCount, char* out, size_t outSize);

// Writes the packed 7-bit user data of `text` as hex. TP-UDL announces one
// septet per character, so the septets never exceed the character count:
// every escape pair costs the text its last character, and an escape
// character with a single septet left is sent as a space. Returns false when
// `out` was too small (its content is then cut).
bool packSeptets(const GsmCharset& charset, const char* text, char* out, size_t outSize);

#endif  // TALVO_SMS_PDU_ENCODER_H_
