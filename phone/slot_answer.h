// The slot a phone gives in answer to AT+CMGR in PDU mode (3GPP TS 27.005
// 3.4.3):
//
//   +CMGR: <stat>,[<alpha>],<length>
//   <pdu>
//
// The PDU is the first line of hexadecimal digits after the "+CMGR:" header
// (an odd count too: the daemon files what it cannot read). Unsolicited
// result codes that bring a PDU of their own (+CMT, +CDS, +CBM) may come
// between the header and the slot's PDU; their PDU line is passed over.
#ifndef TALVO_PHONE_SLOT_ANSWER_H_
#define TALVO_PHONE_SLOT_ANSWER_H_

#include <string_view>

#include "phone/sms_phone.h"

// The slot in `answer`, the text of the reply up to its final result: found
// with its PDU and the header's <stat>, or nothing found (found false, stat
// 0, no PDU) when there is no such header followed by a PDU line.
SlotRead slotInAnswer(std::string_view answer);

#endif  // TALVO_PHONE_SLOT_ANSWER_H_
