// The classification of send refusals, case by case as the documents give
// the causes: TS 24.011 Annex E-2 (RP-cause, "+CMS ERROR" 0-127), TS 23.040
// 9.2.3.22 (TP-FCS, 128-255), TS 27.005 3.2.5 (300-511) and TS 27.007 9.2
// ("+CME ERROR").
#include "phone/send_refusals.h"

#include <gtest/gtest.h>

namespace {

constexpr RefusalSource kCms = RefusalSource::kCms;
constexpr RefusalSource kCme = RefusalSource::kCme;

TEST(SendRefusalsTest, KindOfEachCauseAsTheDocumentsGiveIt) {
    const struct {
        RefusalSource source;
        int code;
        RefusalKind kind;
        const char* meaning;
    } cases[] = {
        // The recipient, the subscription or the message is refused.
        {kCms, 1, RefusalKind::kPermanent, "unassigned (unallocated) number"},
        {kCms, 8, RefusalKind::kPermanent, "operator determined barring"},
        {kCms, 10, RefusalKind::kPermanent, "call barred"},
        {kCms, 21, RefusalKind::kPermanent, "short message transfer rejected"},
        {kCms, 29, RefusalKind::kPermanent, "facility rejected"},
        {kCms, 30, RefusalKind::kPermanent, "unknown subscriber"},
        {kCms, 50, RefusalKind::kPermanent, "requested facility not subscribed"},
        {kCms, 96, RefusalKind::kPermanent, "invalid mandatory information"},
        {kCms, 97, RefusalKind::kPermanent, "message type non-existent or not implemented"},
        {kCms, 99, RefusalKind::kPermanent, "information element non-existent or not implemented"},
        {kCms, 195, RefusalKind::kPermanent, "invalid SME address"},
        {kCms, 304, RefusalKind::kPermanent, "invalid PDU mode parameter"},
        {kCms, 305, RefusalKind::kPermanent, "invalid text mode parameter"},
        // Not now: the network, the SIM or the modem.
        {kCms, 27, RefusalKind::kTemporary, "destination out of service"},
        {kCms, 38, RefusalKind::kTemporary, "network out of order"},
        {kCms, 41, RefusalKind::kTemporary, "temporary failure"},
        {kCms, 42, RefusalKind::kTemporary, "congestion"},
        {kCms, 47, RefusalKind::kTemporary, "resources unavailable, unspecified"},
        {kCms, 192, RefusalKind::kTemporary, "SC busy"},
        {kCms, 314, RefusalKind::kTemporary, "(U)SIM busy"},
        {kCms, 322, RefusalKind::kTemporary, "memory full"},
        {kCms, 331, RefusalKind::kTemporary, "no network service"},
        {kCms, 332, RefusalKind::kTemporary, "network timeout"},
        {kCme, 14, RefusalKind::kTemporary, "SIM busy"},
        {kCme, 30, RefusalKind::kTemporary, "no network service"},
        // Known, but they tell nothing either way.
        {kCms, 111, RefusalKind::kUnknown, "protocol error, unspecified"},
        {kCms, 302, RefusalKind::kUnknown, "operation not allowed"},
        {kCms, 500, RefusalKind::kUnknown, "unknown error"},
        // Not in the table: no meaning.
        {kCms, 2, RefusalKind::kUnknown, ""},
        {kCms, 511, RefusalKind::kUnknown, ""},
        {kCme, 42, RefusalKind::kUnknown, ""},
        // The source matters: CME 10 is the SIM, CMS 10 a barred call.
        {kCme, 10, RefusalKind::kTemporary, "SIM not inserted"},
    };
    for (const auto& c : cases) {
        const SendRefusal refusal{c.source, c.code};
        EXPECT_EQ(c.kind, refusalKind(refusal)) << c.code;
        EXPECT_STREQ(c.meaning, refusalMeaning(refusal)) << c.code;
    }
}

TEST(SendRefusalsTest, TextNamesTheErrorLineAndItsMeaning) {
    EXPECT_EQ("+CMS ERROR: 42 (congestion)", refusalText({kCms, 42}));
    EXPECT_EQ("+CME ERROR: 14 (SIM busy)", refusalText({kCme, 14}));
    EXPECT_EQ("+CMS ERROR: 2", refusalText({kCms, 2}));
    EXPECT_EQ("", refusalText({}));
    EXPECT_EQ(RefusalKind::kUnknown, refusalKind({}));
}

}  // namespace
