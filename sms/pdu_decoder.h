// The decoder of the PDUs a phone prints after +CMGR: SMS-DELIVER and
// SMS-STATUS-REPORT, as upper-case hex text with the service-centre
// information first. It reads no further than the end of the text and
// returns a result for every input.
#ifndef TALVO_SMS_PDU_DECODER_H_
#define TALVO_SMS_PDU_DECODER_H_

#include "sms/decoded_pdu.h"
#include "sms/gsm_charset.h"

// Decodes one PDU text. The message type of the first octet picks the part:
// DELIVER (when the text is long enough for one) or else the status report,
// an SMS-SUBMIT included. See DecodedPdu for what a result fills in.
DecodedPdu decodePdu(const GsmCharset& charset, const char* pdu);

// True when `text` is longer than 15 characters and every character but
// the last is "0".."9" or "A".."F".
bool isHexPdu(const char* text);

#endif  // TALVO_SMS_PDU_DECODER_H_
