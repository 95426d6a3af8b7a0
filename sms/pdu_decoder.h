// decodePdu: a received PDU decoded once (decodeReceivedPdu) and given as a
// DecodedPdu, its text the single-byte one (latin1TextOf). Like the decoder
// under it, it reads no further than the end of the text and returns a
// result for every input.
#ifndef TALVO_SMS_PDU_DECODER_H_
#define TALVO_SMS_PDU_DECODER_H_

#include "sms/decoded_pdu.h"
#include "sms/gsm_charset.h"

// Decodes one PDU text (see decodeReceivedPdu). See DecodedPdu for what a
// result fills in.
DecodedPdu decodePdu(const GsmCharset& charset, const char* pdu);

#endif  // TALVO_SMS_PDU_DECODER_H_
