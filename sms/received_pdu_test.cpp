// decodeReceivedPdu by message type (TP-MTI, 3GPP TS 23.040 9.2.3.1): the
// PDUs are taken from other projects' test data (sms/testdata/real-pdus.tsv,
// where gammu agrees on them) and from the decoder's own golden cases.
#include "sms/received_pdu.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct TypeCase {
    const char* name;
    const char* pdu;
    PduKind kind;
    PduResult result;
    const char* number;
};

const TypeCase kTypeCases[] = {
    // TP-MTI 00: "hello" from +12345.
    {"deliver", "0591214365F70405912143F500003040715132250005E8329BFD06", PduKind::kDeliver,
     PduResult::kReceivedMessage, "+12345"},
    // The same with TP-MTI 11, reserved: the receiver reads it as a DELIVER.
    {"reserved type read as a deliver", "0591214365F70705912143F500003040715132250005E8329BFD06",
     PduKind::kDeliver, PduResult::kReceivedMessage, "+12345"},
    // TP-MTI 10: report on message 42 to +12345.
    {"status report", "0591214365F7062A05912143F5304071513225003040715142250000",
     PduKind::kStatusReport, PduResult::kStatusReport, "+12345"},
    // TP-MTI 01: a SUBMIT a phone stored on its SIM (ModemManager's tests),
    // empty service centre, report requested.
    {"stored submit, empty service centre",
     "002100098136397339F70008224F60597D4F60597D4F60597D4F60597D4F60597D4F60597D4F60597D4F60597D4F6"
     "0",
     PduKind::kSubmit, PduResult::kStoredSubmit, ""},
    // TP-MTI 01 with a validity period and a service centre (ofono's tests).
    {"submit with a service centre",
     "079153485002020911000C915348870420140000A71154747A0E4ACF41F4F29C9E769F4121", PduKind::kSubmit,
     PduResult::kStoredSubmit, ""},
    // python-gsmmodem's: TP-MTI 01 with TP-SRR and TP-VPF set (first octet 31).
    {"submit asking for a report",
     "07911326040000F0310D0B911326880736F40000A90FF7FBDD454E87CDE1B0DB357EB701", PduKind::kSubmit,
     PduResult::kStoredSubmit, ""},
};

TEST(ReceivedPduTest, DecodesByMessageType) {
    for (const TypeCase& c : kTypeCases) {
        SCOPED_TRACE(c.name);
        const ReceivedPdu pdu = decodeReceivedPdu(c.pdu);
        EXPECT_EQ(c.kind, pdu.kind);
        EXPECT_EQ(c.result, pdu.result);
        EXPECT_EQ(c.number, pdu.number);
    }
}

}  // namespace
