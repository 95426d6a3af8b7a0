// Two-way vectors: each row is a message (service centre, number, text) with
// the SMS-SUBMIT the encoder must build for it and an SMS-DELIVER of the same
// message that the decoder must read back to the same number and text.
//
// Every PDU below was made once with python3-gammu 3.2 (gammu.EncodePDU) and
// pasted here; each also decodes with gammu.DecodePDU to the row's number and
// text. gammu writes a relative validity period into an SMS-SUBMIT and its
// Python binding cannot ask for a status report, so in the SUBMIT PDUs the
// first octet was set to 01 (21 with a status report) and the validity-period
// octet after TP-DCS removed. The DELIVER PDUs carry the time stamp
// 2003-04-17 15:23:52 +00:00.
#include <gtest/gtest.h>

#include <string>

#include "sms/decoded_pdu.h"
#include "sms/gsm_charset.h"
#include "sms/pdu_encoder.h"
#include "sms/testing/decode_probe.h"

namespace {

std::string repeat(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
}

struct Vector {
    const char* name;
    const char* serviceCenter;
    const char* number;
    std::string text;  // the gateway's single-byte text
    int statusReport;
    std::string submitPdu;
    int tpduLength;
    std::string deliverPdu;
};

// "a" packed: every eight septets fill the same seven octets.
const std::string kEightPackedA = "E170381C0E87C3";

const Vector kVectors[] = {
    {"international number, status report", "+12345", "+12345", "hello", 1,
     "04912143F5210005912143F5000005E8329BFD06", 15,
     "04912143F50005912143F500003040715132250005E8329BFD06"},
    {"no status report", "+12345", "+12345", "hello", 0, "04912143F5010005912143F5000005E8329BFD06",
     15, "04912143F50005912143F500003040715132250005E8329BFD06"},
    {"national number of odd length", "+12345", "5551234", "national number", 0,
     "04912143F501000781551532F400000FEE303DFD7687D92077BD2D2ECB01", 25,
     "04912143F5000781551532F40000304071513225000FEE303DFD7687D92077BD2D2ECB01"},
    {"longest number, long service centre", "+4412345678901", "+12345678901234567890", "x", 1,
     "0891442143658709F1210014912143658709214365870900000178", 18,
     "0891442143658709F1001491214365870921436587090000304071513225000178"},
    {"empty text", "+12345", "+12345", "", 1, "04912143F5210005912143F5000000", 10,
     "04912143F50005912143F500003040715132250000"},
    {"eight septets fill seven octets", "+12345", "+12345", "12345678", 1,
     "04912143F5210005912143F500000831D98C56B3DD70", 17,
     "04912143F50005912143F50000304071513225000831D98C56B3DD70"},
    {"ASCII that the basic table holds", "+12345", "+12345",
     "!\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ_abcdefghijklmnopqrstuvwxyz ", 1,
     "04912143F5210005912143F500005621D14850329D5029D58AD572BD6031D98C56B3DD7039DD8ED7F3FD0041"
     "E19058341E9149E592D9743EA151E9945AB55EB1596D242C1E93CBE6333AAD5EB3DBEE373C2E9FD3EBF63B3E"
     "AF0701",
     86,
     "04912143F50005912143F50000304071513225005621D14850329D5029D58AD572BD6031D98C56B3DD7039DD8E"
     "D7F3FD0041E19058341E9149E592D9743EA151E9945AB55EB1596D242C1E93CBE6333AAD5EB3DBEE373C2E9F"
     "D3EBF63B3EAF0701"},
    {"Latin-1 letters of the GSM alphabet", "+12345", "+12345",
     "@$_ \xC9\xC7\xC5\xC6\xD1\xD6\xDC\xDF \xE0\xE4\xE5\xE6\xE8\xE9\xEC\xF1\xF2\xF6\xFC", 1,
     "04912143F5210005912143F5000018004104F44938385DAED703FAEF1F1D42E1D047F0FD", 31,
     "04912143F50005912143F500003040715132250018004104F44938385DAED703FAEF1F1D42E1D047F0FD"},
    {"160 characters", "+12345", "+12345", std::string(160, 'a'), 1,
     "04912143F5210005912143F50000A0" + repeat(kEightPackedA, 20), 150,
     "04912143F50005912143F5000030407151322500A0" + repeat(kEightPackedA, 20)},
};

TEST(PduVectorsTest, EncoderBuildsTheSubmit) {
    GsmCharset charset;
    for (const Vector& v : kVectors) {
        SCOPED_TRACE(v.name);
        char pdu[GsmCharset::kPduSize];
        int tpduLength = -1;
        ASSERT_EQ(pdu, encodeSubmit(charset, v.serviceCenter, v.number, v.text.c_str(),
                                    v.statusReport, tpduLength, pdu, sizeof(pdu)));
        EXPECT_EQ(v.submitPdu, pdu);
        EXPECT_EQ(v.tpduLength, tpduLength);
    }
}

TEST(PduVectorsTest, DecoderReadsTheDeliverBack) {
    for (const Vector& v : kVectors) {
        SCOPED_TRACE(v.name);
        DecodedPdu d = decode_probe::decode(v.deliverPdu);
        EXPECT_EQ(PduResult::kReceivedMessage, d.result);
        EXPECT_EQ(PduKind::kDeliver, d.kind);
        // The gateway writes every number it reads with a "+".
        std::string digits = v.number[0] == '+' ? v.number + 1 : v.number;
        EXPECT_EQ("+" + digits, d.number);
        EXPECT_EQ(v.text, d.text);
        EXPECT_STREQ("2003-04-17 15:23:52", d.firstTimeStamp);
        EXPECT_STREQ("", d.secondTimeStamp);
    }
}

}  // namespace
