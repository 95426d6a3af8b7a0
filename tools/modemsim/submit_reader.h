// SubmitReader: the simulated modem's own small reader of the SMS-SUBMIT
// PDUs it is sent (3GPP TS 23.040 9.2.2.2), enough to log what each one
// carries: recipient, concatenation element, coding and text. Like the PDU
// builder it shares nothing with the gateway's codec, so that a fault in one
// shows up as a disagreement with the other.
#ifndef TALVO_TOOLS_MODEMSIM_SUBMIT_READER_H_
#define TALVO_TOOLS_MODEMSIM_SUBMIT_READER_H_

#include <string>

namespace modemsim {

struct SubmitSummary {
    std::string recipient;  // "+" and digits for an international number
    bool reportRequested = false;  // TP-SRR: the sender asks for a status report
    bool concatenated = false;
    bool reference16 = false;  // element 0x08, else 0x00
    int reference = 0;
    int part = 0;
    int count = 0;
    std::string coding;  // "gsm7", "ucs2" or "8bit"
    std::string text;    // UTF-8; 8-bit data as upper-case hex digits
};

// Reads a PDU given as hex with its service-centre part first; false when it
// is not an SMS-SUBMIT or is cut short (its header included).
bool readSubmit(const std::string& pduHex, SubmitSummary* summary);

// The fields for the modem's log, each with a blank before it:
// " to=+123 ref=57 part=2/3 coding=gsm7 text=Hello" (ref16= for a 16-bit
// reference; no ref and part without a concatenation element), or
// " undecodable" when the PDU cannot be read. The text comes last, as
// logText() writes it.
std::string describeSubmit(const std::string& pduHex);

// The text with control characters (below 0x20, and 0x7F) and the backslash
// written as \xNN, so that it stays on one log line; other bytes (UTF-8
// included) as they are.
std::string logText(const std::string& text);

}  // namespace modemsim

#endif  // TALVO_TOOLS_MODEMSIM_SUBMIT_READER_H_
