// SendRefusals: what the error code of a refused send means and whether
// sending the message again can help. The phone refuses a send with
// "+CMS ERROR: <err>" (3GPP TS 27.005 3.2.5: 0-127 are the RP-cause values
// of TS 24.011 Annex E-2, 128-255 the TP-FCS values of TS 23.040 9.2.3.22,
// 300-511 the modem's own errors) or, on some modems, "+CME ERROR: <err>"
// (TS 27.007 9.2). The one table of the source says for each known code:
//
//   - kPermanent: the message itself, its recipient or the subscription is
//     refused (unassigned number, barring, unknown subscriber, an invalid
//     PDU): sending it again gives the same answer;
//   - kTemporary: the network, the SIM or the modem cannot take it now
//     (out of service, congestion, no network, SIM busy, memory full): it
//     is worth sending again later, and the message is not to blame;
//   - kUnknown: any other code, and no code at all.
#ifndef TALVO_PHONE_SEND_REFUSALS_H_
#define TALVO_PHONE_SEND_REFUSALS_H_

#include <string>

// Where an error code comes from.
enum class RefusalSource { kNone, kCms, kCme };

struct SendRefusal {
    RefusalSource source = RefusalSource::kNone;
    int code = -1;
};

enum class RefusalKind { kPermanent, kTemporary, kUnknown };

// The kind of `refusal`; kUnknown for a code the table lacks and for none.
RefusalKind refusalKind(SendRefusal refusal);
// The code's meaning in the documents' words ("congestion"); "" when the
// table lacks it.
const char* refusalMeaning(SendRefusal refusal);
// "+CMS ERROR: 42 (congestion)", "+CME ERROR: 14 (SIM busy)", or without
// the meaning for a code the table lacks; "" for none.
std::string refusalText(SendRefusal refusal);

#endif  // TALVO_PHONE_SEND_REFUSALS_H_
