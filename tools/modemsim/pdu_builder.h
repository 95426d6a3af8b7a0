// PduBuilder: makes the PDUs that the simulated modem keeps in its SIM slots,
// an SMS-DELIVER for a received message and an SMS-STATUS-REPORT for a
// delivery report, as upper-case hex with the service-centre part first, the
// way a phone prints them after +CMGR. Texts come in as UTF-8 and go out in
// the GSM 7-bit default alphabet (escape table included) or as UCS-2 (UTF-16,
// characters beyond U+FFFF as surrogate pairs); a text too long for one
// message becomes the parts of a concatenated message (text_split.h).
//
// This builder is deliberately separate from the gateway's own codec, so that
// a fault in one shows up as a disagreement with the other.
#ifndef TALVO_TOOLS_MODEMSIM_PDU_BUILDER_H_
#define TALVO_TOOLS_MODEMSIM_PDU_BUILDER_H_

#include <string>
#include <vector>

#include "tools/modemsim/text_split.h"

namespace modemsim {

// A service-centre time stamp: full year, local time, and the offset from
// UTC in quarters of an hour.
struct PduTime {
    int year = 2000;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int zoneQuarters = 0;
};

// The concatenation element of a multi-part message: information element
// 0x00 (8-bit reference, 0-255) or 0x08 (16-bit reference, 0-65535).
struct Concatenation {
    int reference = 0;
    bool reference16 = false;
};

// The local time now, as a service centre stamps it.
PduTime localTimeNow();

// The service centre written into every PDU the simulated modem makes.
extern const char kServiceCentre[];

// Builds an SMS-DELIVER from `sender` with `utf8Text`. Returns false and sets
// `error` when the number is not "+" and digits, the text is not UTF-8, a
// character has no GSM 7-bit form, or the text does not fit in one message.
bool buildDeliver(const std::string& sender, const std::string& utf8Text, TextCoding coding,
                  const PduTime& time, std::string* pdu, std::string* error);

// Builds the SMS-DELIVERs of `utf8Text`, part 1 first: one message exactly as
// buildDeliver makes it when the text fits, otherwise one part per message,
// each with a user-data header holding `concatenation`, its part number and
// the part count. Fails as buildDeliver does, and for more than 255 parts.
bool buildDeliverParts(const std::string& sender, const std::string& utf8Text, TextCoding coding,
                       const Concatenation& concatenation, const PduTime& time,
                       std::vector<std::string>* pdus, std::string* error);

// Gives an SMS-DELIVER made by buildDeliver or buildDeliverParts the message
// class `messageClass` (0-3): its data coding scheme, general coding with no
// class (0x00 GSM 7-bit, 0x08 UCS-2), gets the class bit and the class
// (0x10-0x13, 0x18-0x1B; 3GPP TS 23.038 4). False, with `pdu` unchanged,
// for a class outside 0-3 or a PDU not of that form.
bool setMessageClass(int messageClass, std::string* pdu);

// GSM 7-bit when every character of the UTF-8 text has a form there, else UCS-2.
TextCoding codingFor(const std::string& utf8Text);

// Builds an SMS-STATUS-REPORT on message `reference` sent to `recipient`.
// With `pending` the discharge time is all zero octets (the network has not
// delivered the message yet); otherwise it equals the time stamp.
bool buildStatusReport(const std::string& recipient, int reference, int status, bool pending,
                       const PduTime& time, std::string* pdu, std::string* error);

// True when `text` is a non-empty even number of upper- or lower-case hex digits.
bool isHexText(const std::string& text);

// The octets after the service-centre part, or -1 when `pdu` is not hex or
// shorter than its service-centre part says.
int tpduLength(const std::string& pdu);

}  // namespace modemsim

#endif  // TALVO_TOOLS_MODEMSIM_PDU_BUILDER_H_
