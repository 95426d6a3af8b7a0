/*
 * Maps an error code and its source to a kind and a worded meaning by a linear search of one
 * constant table, and builds the error line shown for a refusal. refusalKind and refusalMeaning
 * each search the table anew. refusalText adds the meaning only when that search finds one.
 */
#include "phone/send_refusals.h"

namespace {

// One table row. Source and code together are the key, so one number can mean different things:
// CMS 10 is "call barred", CME 10 "SIM not inserted".
struct KnownCode {
    RefusalSource source;
    int code;
    RefusalKind kind;
    // Points at a string literal, so the returned pointers stay valid for the whole program.
    const char* meaning;
};

// Short aliases for the enum values, used only by the table rows below.
constexpr RefusalSource kCms = RefusalSource::kCms;
constexpr RefusalSource kCme = RefusalSource::kCme;
constexpr RefusalKind kPermanent = RefusalKind::kPermanent;
constexpr RefusalKind kTemporary = RefusalKind::kTemporary;
constexpr RefusalKind kUnknown = RefusalKind::kUnknown;

// Meanings as TS 24.011 Annex E-2, TS 23.040 9.2.3.22, TS 27.005 3.2.5 and
// TS 27.007 9.2 word them.
constexpr KnownCode kKnownCodes[] = {
    // RP-cause values of a mobile-originated message (TS 24.011 E-2).
    {kCms, 1, kPermanent, "unassigned (unallocated) number"},
    {kCms, 8, kPermanent, "operator determined barring"},
    {kCms, 10, kPermanent, "call barred"},
    {kCms, 21, kPermanent, "short message transfer rejected"},
    {kCms, 27, kTemporary, "destination out of service"},
    {kCms, 28, kPermanent, "unidentified subscriber"},
    {kCms, 29, kPermanent, "facility rejected"},
    {kCms, 30, kPermanent, "unknown subscriber"},
    {kCms, 38, kTemporary, "network out of order"},
    {kCms, 41, kTemporary, "temporary failure"},
    {kCms, 42, kTemporary, "congestion"},
    {kCms, 47, kTemporary, "resources unavailable, unspecified"},
    {kCms, 50, kPermanent, "requested facility not subscribed"},
    {kCms, 69, kPermanent, "requested facility not implemented"},
    {kCms, 81, kUnknown, "invalid short message transfer reference value"},
    {kCms, 95, kPermanent, "invalid message, unspecified"},
    {kCms, 96, kPermanent, "invalid mandatory information"},
    {kCms, 97, kPermanent, "message type non-existent or not implemented"},
    {kCms, 98, kUnknown, "message not compatible with short message protocol state"},
    {kCms, 99, kPermanent, "information element non-existent or not implemented"},
    {kCms, 111, kUnknown, "protocol error, unspecified"},
    {kCms, 127, kUnknown, "interworking, unspecified"},
    // TP-Failure-Cause values of an SMS-SUBMIT (TS 23.040 9.2.3.22).
    {kCms, 128, kPermanent, "telematic interworking not supported"},
    {kCms, 129, kPermanent, "short message type 0 not supported"},
    {kCms, 143, kPermanent, "unspecified TP-PID error"},
    {kCms, 144, kPermanent, "data coding scheme (alphabet) not supported"},
    {kCms, 145, kPermanent, "message class not supported"},
    {kCms, 159, kPermanent, "unspecified TP-DCS error"},
    {kCms, 176, kPermanent, "TPDU not supported"},
    {kCms, 192, kTemporary, "SC busy"},
    {kCms, 193, kPermanent, "no SC subscription"},
    {kCms, 194, kTemporary, "SC system failure"},
    {kCms, 195, kPermanent, "invalid SME address"},
    {kCms, 196, kPermanent, "destination SME barred"},
    {kCms, 197, kPermanent, "SM rejected-duplicate SM"},
    {kCms, 198, kPermanent, "TP-VPF not supported"},
    {kCms, 199, kPermanent, "TP-VP not supported"},
    {kCms, 255, kUnknown, "unspecified error cause"},
    // The modem's own errors (TS 27.005 3.2.5).
    {kCms, 300, kUnknown, "ME failure"},
    {kCms, 301, kUnknown, "SMS service of ME reserved"},
    {kCms, 302, kUnknown, "operation not allowed"},
    {kCms, 303, kUnknown, "operation not supported"},
    {kCms, 304, kPermanent, "invalid PDU mode parameter"},
    {kCms, 305, kPermanent, "invalid text mode parameter"},
    {kCms, 310, kTemporary, "(U)SIM not inserted"},
    {kCms, 311, kTemporary, "(U)SIM PIN required"},
    {kCms, 312, kTemporary, "PH-(U)SIM PIN required"},
    {kCms, 313, kTemporary, "(U)SIM failure"},
    {kCms, 314, kTemporary, "(U)SIM busy"},
    {kCms, 315, kTemporary, "(U)SIM wrong"},
    {kCms, 316, kTemporary, "(U)SIM PUK required"},
    {kCms, 320, kUnknown, "memory failure"},
    {kCms, 321, kUnknown, "invalid memory index"},
    {kCms, 322, kTemporary, "memory full"},
    {kCms, 330, kUnknown, "SMSC address unknown"},
    {kCms, 331, kTemporary, "no network service"},
    {kCms, 332, kTemporary, "network timeout"},
    {kCms, 340, kUnknown, "no +CNMA acknowledgement expected"},
    {kCms, 500, kUnknown, "unknown error"},
    // General errors of the modem (TS 27.007 9.2).
    {kCme, 3, kUnknown, "operation not allowed"},
    {kCme, 4, kUnknown, "operation not supported"},
    {kCme, 10, kTemporary, "SIM not inserted"},
    {kCme, 11, kTemporary, "SIM PIN required"},
    {kCme, 13, kTemporary, "SIM failure"},
    {kCme, 14, kTemporary, "SIM busy"},
    {kCme, 30, kTemporary, "no network service"},
    {kCme, 31, kTemporary, "network timeout"},
    {kCme, 100, kUnknown, "unknown"},
};

// The first row with both the same source and the same code wins. A refusal with source kNone
// matches no row and yields nullptr, as does any code the table lacks, such as CMS 2.
const KnownCode* find(SendRefusal refusal) {
    for (const KnownCode& known : kKnownCodes) {
        if (known.source == refusal.source && known.code == refusal.code) return &known;
    }
    return nullptr;
}

}  // namespace

RefusalKind refusalKind(SendRefusal refusal) {
    const KnownCode* known = find(refusal);
    // A missing code falls to kUnknown, the same kind the table gives codes that tell nothing
    // either way, so the two cannot be told apart by kind alone.
    return known != nullptr ? known->kind : RefusalKind::kUnknown;
}

const char* refusalMeaning(SendRefusal refusal) {
    const KnownCode* known = find(refusal);
    // Never null: "" stands for no meaning, which refusalText tests by its first character.
    return known != nullptr ? known->meaning : "";
}

std::string refusalText(SendRefusal refusal) {
    // No source, or the default code -1, gives "" before any lookup. A negative code with a
    // source, such as {kCms, -5}, also gives "".
    if (refusal.source == RefusalSource::kNone || refusal.code < 0) return "";
    // Past the check above, any source other than kCms is kCme.
    std::string text = refusal.source == RefusalSource::kCms ? "+CMS ERROR: " : "+CME ERROR: ";
    text += std::to_string(refusal.code);
    const char* meaning = refusalMeaning(refusal);
    // {kCms, 42} finds "congestion" and gives "+CMS ERROR: 42 (congestion)"; {kCme, 999} finds
    // nothing and stays "+CME ERROR: 999".
    if (*meaning != '\0') text += std::string(" (") + meaning + ")";
    return text;
}
