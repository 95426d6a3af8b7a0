// StoredPdu: what the simulated modem reads from a PDU in one of its slots
// (hex, service-centre part first; 3GPP TS 23.040 9.2.3.1, 9.2.3.10, 4):
// its message type and, for an SMS-DELIVER, its message class.
#ifndef TALVO_TOOLS_MODEMSIM_STORED_PDU_H_
#define TALVO_TOOLS_MODEMSIM_STORED_PDU_H_

#include <string>

namespace modemsim {

// TP-MTI: 0 for an SMS-DELIVER, 1 for an SMS-SUBMIT, 2 for a status report;
// -1 when the PDU is too short.
int messageTypeOf(const std::string& pdu);

// The message class (0-3) an SMS-DELIVER's TP-DCS gives, or -1 for none
// (or a PDU too short to tell).
int messageClassOf(const std::string& pdu);

}  // namespace modemsim

#endif  // TALVO_TOOLS_MODEMSIM_STORED_PDU_H_
