// The SMS-SUBMIT encoders, no validity period unless SubmitOptions ask for
// one: encodeSubmit puts
// the gateway's single-byte text into one message in the GSM 7-bit default
// alphabet without a user-data header; encodeSubmitPart writes one part of a
// PartPlan, 7-bit or UCS-2, with a concatenation header when there are
// several. PDUs are upper-case hex text, service-centre information first,
// as a phone takes them after AT+CMGS. Every function writes within the
// size it is given.
#ifndef TALVO_SMS_PDU_ENCODER_H_
#define TALVO_SMS_PDU_ENCODER_H_

#include <cstddef>
#include <string>

#include "sms/gsm_charset.h"
#include "sms/submit_options.h"
#include "sms/text_parts.h"

// Builds the PDU text (service-centre information, then the SMS-SUBMIT TPDU)
// for `text` to `destination`, asking for a status report when statusReport
// is 1. Sets tpduLength to the TPDU's length in octets. Returns `pdu`, or
// nullptr (with `pdu` empty and tpduLength 0) when the PDU does not fit in
// pduSize bytes; a buffer of GsmCharset::kPduSize bytes always fits a PDU
// built from a message record.
char* encodeSubmit(const GsmCharset& charset, const char* serviceCenter, const char* destination,
                   const char* text, int statusReport, int& tpduLength, char* pdu, size_t pduSize);
// The same with what `options` ask: TP-SRR, message class 0 in TP-DCS (0x10)
// and a relative TP-VP octet after TP-DCS (TP-VPF 10).
char* encodeSubmit(const GsmCharset& charset, const char* serviceCenter, const char* destination,
                   const char* text, const SubmitOptions& options, int& tpduLength, char* pdu,
                   size_t pduSize);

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

struct SubmitPdu {
    std::string hex;     // the PDU text
    int tpduLength = 0;  // octets after the service-centre information
};

// Builds the SMS-SUBMIT for part `index` of `plan` to `destination`: the
// service-centre information and addresses as encodeSubmit writes them,
// TP-MR 0, a status report asked for when statusReport is 1, TP-DCS 00
// (7-bit) or 08 (UCS-2). With more than one part, TP-UDHI is set and the user
// data begins with the header 05 00 03 <concatReference & 0xFF> <count>
// <index + 1>, 7-bit text following after one fill bit. Returns false (with
// `out` empty) when index is out of range, the plan has more than
// kMaxConcatParts parts, or the PDU would not fit GsmCharset::kPduSize bytes
// as encodeSubmit judges it (an overlong service centre or destination).
bool encodeSubmitPart(const char* serviceCenter, const char* destination, const PartPlan& plan,
                      size_t index, int concatReference, int statusReport, SubmitPdu& out);
// The same with what `options` ask, as encodeSubmit writes them: TP-DCS 10
// (7-bit) or 18 (UCS-2) for a flash message, every part alike.
bool encodeSubmitPart(const char* serviceCenter, const char* destination, const PartPlan& plan,
                      size_t index, int concatReference, const SubmitOptions& options,
                      SubmitPdu& out);

#endif  // TALVO_SMS_PDU_ENCODER_H_
