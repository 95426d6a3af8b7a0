// The decoder's own rules: what it reads from each part of a PDU, where it
// departs from the standard reading, and what it refuses. The messages that
// both codecs agree on are in pdu_vectors_test.cpp.
//
// The PDUs here were written by hand from the layouts of 3GPP TS 23.040;
// gammu.DecodePDU (python3-gammu 3.2) reads kDeliverHello as "hello" from
// +12345 and kStatusReport as a report on message 42 to +12345, delivered
// (status 0) at 2003-04-17 15:24:52.
#include "sms/pdu_decoder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "sms/decoded_pdu.h"
#include "sms/gsm_charset.h"
#include "sms/hex_reader.h"
#include "sms/testing/decode_probe.h"
#include "sms/user_data.h"

namespace {

using decode_probe::decode;

constexpr PduResult kNothingUsable = PduResult::kNothingUsable;
constexpr PduResult kReport = PduResult::kStatusReport;
constexpr PduResult kReceived = PduResult::kReceivedMessage;
constexpr PduResult kNotYetReceived = PduResult::kReportNotYetReceived;
constexpr PduKind kDeliver = PduKind::kDeliver;
constexpr PduKind kStatus = PduKind::kStatusReport;

const char kDeliverHello[] = "0591214365F70405912143F500003040715132250005E8329BFD06";
const char kStatusReport[] = "0591214365F7062A05912143F5304071513225003040715142250000";
const char kTimeStamp[] = "2003-04-17 15:23:52";
// Service centre, first octet DELIVER, originating address +12345.
const std::string kDeliverStart = "0591214365F70405912143F5";
const std::string kScts = "30407151322500";

std::string deliver(const std::string& firstOctet, const std::string& dcs, const std::string& udl,
                    const std::string& userData) {
    return "0591214365F7" + firstOctet + "05912143F500" + dcs + kScts + udl + userData;
}

struct DecodeCase {
    const char* name;
    std::string pdu;
    PduResult result;
    const char* number;
    std::string text;
    int reference;
    const char* firstTimeStamp;
    const char* secondTimeStamp;
    int status;
    PduKind kind;
    int headerFlag;
};

const DecodeCase kDecodeCases[] = {
    {"received hello", kDeliverHello, kReceived, "+12345", "hello", 0, kTimeStamp, "", 0, kDeliver,
     0},
    {"status report", kStatusReport, kReport, "+12345", "", 42, kTimeStamp, "2003-04-17 15:24:52",
     0, kStatus, 0},
    {"report on a message not yet received",
     "0591214365F7062A05912143F5304071513225000000000000000020", kNotYetReceived, "+12345", "", 42,
     kTimeStamp, "", 32, kStatus, 0},
    {"report with bytes after the status", std::string(kStatusReport) + "0102030405", kReport,
     "+12345", "", 42, kTimeStamp, "2003-04-17 15:24:52", 0, kStatus, 0},
    {"address of 12 digits keeps them all",
     "0591214365F7040C91214365870921000030407151322500"
     "05E8329BFD06",
     kReceived, "+123456789012", "hello", 0, kTimeStamp, "", 0, kDeliver, 0},
    {"address of 11 digits drops only the filler",
     "0591214365F7040B912143658709F1000030407151322500"
     "05E8329BFD06",
     kReceived, "+12345678901", "hello", 0, kTimeStamp, "", 0, kDeliver, 0},
    {"national address still gets a plus", "0591214365F70405812143F500003040715132250005E8329BFD06",
     kReceived, "+12345", "hello", 0, kTimeStamp, "", 0, kDeliver, 0},
    {"hex letters in an address come through as letters",
     "0591214365F70404D0C1B200003040715132250005E8329BFD06", kReceived, "+1C2B", "hello", 0,
     kTimeStamp, "", 0, kDeliver, 0},
    {"address of no digits", "0591214365F704009100003040715132250005E8329BFD06", kReceived, "+",
     "hello", 0, kTimeStamp, "", 0, kDeliver, 0},
    {"no service-centre information", "000405912143F500003040715132250005E8329BFD06", kReceived,
     "+12345", "hello", 0, kTimeStamp, "", 0, kDeliver, 0},
    {"UCS-2 with a folded code", deliver("04", "08", "08", "00480065006C0151"), kReceived, "+12345",
     "Helo", 0, kTimeStamp, "", 0, kDeliver, 0},
    {"UCS-2 Latin-1 letters", deliver("04", "08", "06", "00E900FC00DF"), kReceived, "+12345",
     "\xE9\xFC\xDF", 0, kTimeStamp, "", 0, kDeliver, 0},
    {"UCS-2 code beyond Latin-1 gives its low byte", deliver("04", "08", "04", "20AC03A9"),
     kReceived, "+12345", "\xAC\xA9", 0, kTimeStamp, "", 0, kDeliver, 0},
    {"UCS-2 U+0100 gives a zero byte that ends the text", deliver("04", "08", "06", "004801000065"),
     kReceived, "+12345", "H", 0, kTimeStamp, "", 0, kDeliver, 0},
    {"UCS-2 tail shorter than four characters is ignored", deliver("04", "08", "03", "004100420"),
     kReceived, "+12345", "AB", 0, kTimeStamp, "", 0, kDeliver, 0},
    {"UCS-2 ignores TP-UDL", deliver("04", "08", "02", "004100420043"), kReceived, "+12345", "ABC",
     0, kTimeStamp, "", 0, kDeliver, 0},
    {"UCS-2 with a header skips it",
     deliver("44", "08", "0A",
             "050003010201"
             "00480069"),
     kReceived, "+12345", "Hi", 0, kTimeStamp, "", 0, kDeliver, 1},
    {"8-bit data is read as 16-bit", deliver("04", "04", "04", "00410042"), kReceived, "+12345",
     "AB", 0, kTimeStamp, "", 0, kDeliver, 0},
    {"class-bearing 7-bit coding F0 is 7-bit", deliver("04", "F0", "05", "E8329BFD06"), kReceived,
     "+12345", "hello", 0, kTimeStamp, "", 0, kDeliver, 0},
    {"class-bearing coding F1 is read as 16-bit", deliver("04", "F1", "05", "E8329BFD06"),
     kReceived, "+12345", "\x32\xFD", 0, kTimeStamp, "", 0, kDeliver, 0},
    // a b ESC 3C c d e: seven septets leave seven fill bits in the last octet.
    {"7-bit escape pair and seven fill bits", deliver("04", "00", "07", "61F18637269701"),
     kReceived, "+12345", "ab[cde", 0, kTimeStamp, "", 0, kDeliver, 0},
    {"7-bit six-octet header and its fill bit are skipped",
     deliver("44", "00", "0A",
             "050003010201"
             "C2E231"),
     kReceived, "+12345", "abc", 0, kTimeStamp, "", 0, kDeliver, 1},
    // From gammu.EncodePDU: part 2 of 3 with a 16-bit reference B9DB.
    {"7-bit seven-octet header (16-bit reference) is skipped exactly",
     "04912143F54005912143F500003040715132250019060804B9DB0302C8329BFD066D50A0FB5BCE26833629",
     kReceived, "+12345", "Hello { world }", 0, kTimeStamp, "", 0, kDeliver, 1},
    {"7-bit header with no text after it", deliver("44", "00", "07", "05000301020100"), kReceived,
     "+12345", "", 0, kTimeStamp, "", 0, kDeliver, 1},
    {"7-bit text shorter than the count stops at the data", deliver("04", "00", "0A", "E8329BFD06"),
     kReceived, "+12345", "hello", 0, kTimeStamp, "", 0, kDeliver, 0},
    {"empty 7-bit text", deliver("04", "00", "00", ""), kReceived, "+12345", "", 0, kTimeStamp, "",
     0, kDeliver, 0},
    {"escape then 0x00 gives a zero byte", deliver("04", "00", "03", "1B4010"), kReceived, "+12345",
     "", 0, kTimeStamp, "", 0, kDeliver, 0},
    {"status report with header flag", "0591214365F7462A05912143F5304071513225003040715142250045",
     kReport, "+12345", "", 42, kTimeStamp, "2003-04-17 15:24:52", 0x45, kStatus, 1},
    {"time stamp characters copied without checks",
     "0591214365F70405912143F50000F9F9F9F9F9F90005E8329BFD06", kReceived, "+12345", "hello", 0,
     "209F-9F-9F 9F:9F:9F", "", 0, kDeliver, 0},
    // The last character is never tested; any character there keeps the
    // status within one octet.
    {"status octet ending in a non-hex character",
     "0591214365F7062A05912143F530407151322500304071514225000z", kReport, "+12345", "", 42,
     kTimeStamp, "2003-04-17 15:24:52", ('z' - '0') & 0xFF, kStatus, 0},
};

TEST(PduDecoderTest, DecodesEachCase) {
    for (const DecodeCase& c : kDecodeCases) {
        SCOPED_TRACE(c.name);
        DecodedPdu d = decode(c.pdu);
        EXPECT_EQ(c.result, d.result);
        EXPECT_STREQ(c.number, d.number);
        EXPECT_EQ(c.text, d.text);
        EXPECT_EQ(c.reference, d.reference);
        EXPECT_STREQ(c.firstTimeStamp, d.firstTimeStamp);
        EXPECT_STREQ(c.secondTimeStamp, d.secondTimeStamp);
        EXPECT_EQ(c.status, d.status);
        EXPECT_EQ(c.kind, d.kind);
        EXPECT_EQ(c.headerFlag, d.headerFlag);
    }
}

// A refused PDU still tells what its first octet said, when the text got
// that far: the kind of TPDU and the header flag.
struct RefusedCase {
    const char* name;
    std::string pdu;
    PduKind kind;
    int headerFlag;
};

constexpr PduKind kNone = PduKind::kNone;

const RefusedCase kRefusedCases[] = {
    {"empty text", "", kNone, 0},
    {"fifteen characters", "0591214365F7040", kNone, 0},
    {"lower-case hex digit", "0591214365f70405912143F500003040715132250005E8329BFD06", kNone, 0},
    {"blank inside", "0591214365F704 5912143F500003040715132250005E8329BFD06", kNone, 0},
    {"service centre longer than the text", "0F91214365F7040591214365F7", kNone, 0},
    {"text ends inside the first octet", "0791214365870921F", kNone, 0},
    {"deliver too short for its address", "0591214365F7040A91214365870900003040", kDeliver, 0},
    {"deliver ends inside the time stamp", "000405912143F500003040715132", kDeliver, 0},
    {"deliver address of 21 digits",
     "0591214365F70415912143658709214365870921F10000304071513225000568656C6C6F", kDeliver, 0},
    {"deliver with a header, address of 21 digits",
     "0591214365F74415912143658709214365870921F10000304071513225000568656C6C6F", kDeliver, 1},
    {"deliver address length FF",
     "0591214365F704FF912143658709214365870921F10000304071513225000568656C6C6F", kDeliver, 0},
    {"status report too short for its address", "0591214365F7062A0591214330407151322500", kStatus,
     0},
    {"status report ends before the status",
     "0591214365F7062A05912143F53040715132250030407151422500", kStatus, 0},
    {"status report address of 21 digits",
     "0591214365F7062A15912143658709214365870921F1304071513225003040715142250000", kStatus, 0},
    {"deliver of 22 characters goes the status-report way", "0004059121430000304071", kStatus, 0},
    // An SMS-SUBMIT (TP-MTI 01) is no received message and no report: the
    // fixed record has no form for it.
    {"submit type", "0591214365F7012A05912143F5304071513225003040715142250000", kStatus, 0},
};

TEST(PduDecoderTest, RefusesWhatItCannotUse) {
    for (const RefusedCase& c : kRefusedCases) {
        SCOPED_TRACE(c.name);
        DecodedPdu d = decode(c.pdu);
        EXPECT_EQ(kNothingUsable, d.result);
        EXPECT_EQ(c.kind, d.kind);
        EXPECT_EQ(c.headerFlag, d.headerFlag);
        EXPECT_EQ(0, d.reference);
        EXPECT_EQ(0, d.status);
        EXPECT_STREQ("", d.number);
        EXPECT_STREQ("", d.text);
        EXPECT_STREQ("", d.firstTimeStamp);
        EXPECT_STREQ("", d.secondTimeStamp);
    }
}

TEST(PduDecoderTest, EveryPrefixOfAValidPduIsHandled) {
    const std::string pdus[] = {
        kDeliverHello,
        kStatusReport,
        deliver("44", "08", "0A",
                "050003010201"
                "00480069"),
        deliver("44", "00", "0A",
                "050003010201"
                "C2E231"),
    };
    for (const std::string& pdu : pdus) {
        for (size_t length = 0; length <= pdu.size(); ++length) {
            DecodedPdu d = decode(pdu.substr(0, length));
            EXPECT_TRUE(d.result == kNothingUsable || d.result == kReport || d.result == kReceived)
                << pdu << " " << length;
        }
    }
}

TEST(PduDecoderTest, LongSevenBitTextIsCutAt160Characters) {
    // TP-UDL FF: 255 septets of "a", 31 times the seven octets that pack
    // eight of them, then the seven that pack seven (the user data of
    // gammu.EncodePDU for eight and for seven "a").
    std::string packed;
    for (int i = 0; i < 31; ++i) packed += "E170381C0E87C3";
    packed += "E170381C0E8701";
    DecodedPdu d = decode(deliver("04", "00", "FF", packed));
    EXPECT_EQ(kReceived, d.result);
    EXPECT_EQ(std::string(160, 'a'), d.text);

    // With a header it goes first, then the cut. This one, a concatenation
    // element with a 16-bit reference, takes seven octets: eight septets and
    // no fill bits, so 247 "a" after it pack as they do from the start.
    std::string afterHeader = "060804B9DB0202";
    for (int i = 0; i < 30; ++i) afterHeader += "E170381C0E87C3";
    afterHeader += "E170381C0E8701";
    DecodedPdu withHeader = decode(deliver("44", "00", "FF", afterHeader));
    EXPECT_EQ(std::string(160, 'a'), withHeader.text);
}

TEST(PduDecoderTest, LongSixteenBitTextIsCutAt160Characters) {
    std::string userData;
    for (int i = 0; i < 200; ++i) userData += "0062";
    DecodedPdu d = decode(deliver("04", "08", "8C", userData));
    EXPECT_EQ(kReceived, d.result);
    EXPECT_EQ(std::string(160, 'b'), d.text);
}

TEST(PduDecoderTest, HeaderLengthBeyondTheTextGivesEmptyText) {
    DecodedPdu d = decode(deliver("44", "08", "10", "FF0041"));
    EXPECT_EQ(kReceived, d.result);
    EXPECT_STREQ("", d.text);
}

TEST(PduDecoderTest, IsHexPdu) {
    EXPECT_TRUE(isHexPdu("0123456789ABCDEF"));
    EXPECT_TRUE(isHexPdu("0123456789ABCDEx"));  // the last is not tested
    EXPECT_FALSE(isHexPdu("0123456789ABCDE"));
    EXPECT_FALSE(isHexPdu("0123456789aBCDEF"));
    EXPECT_FALSE(isHexPdu("0123456789ABCD\nF"));
    EXPECT_FALSE(isHexPdu(""));
}

TEST(PduDecoderTest, FoldUcs2) {
    const int folds[][2] = {
        {0x010F, 'd'},    {0x0144, 'n'},    {0x0150, 'O'},    {0x0151, 'o'},    {0x0155, 'r'},
        {0x0163, 't'},    {0x0165, 't'},    {0x0170, 'U'},    {0x0171, 'u'},    {0x017A, 'z'},
        {0x0041, 0x0041}, {0x00E9, 0x00E9}, {0x0100, 0x0100}, {0x20AC, 0x20AC}, {0x017B, 0x017B},
    };
    for (const auto& fold : folds) EXPECT_EQ(fold[1], foldUcs2(fold[0])) << fold[0];
}

struct UnpackCase {
    const char* hex;
    int septets;
    std::string text;
};

TEST(PduDecoderTest, UnpackSeptets) {
    const UnpackCase cases[] = {
        {"E8329BFD06", 5, "hello"},
        {"E8329BFD06", 3, "hel"},
        {"E8329BFD06", 0, ""},
        {"E8329BFD0", 5, "hell"},  // an odd last character is no octet
        {"", 4, ""},
        {"1B", 1, ""},        // a lone escape produces nothing
        {"1B05", 2, "\x0C"},  // escape 0x0A is form feed
        {"9B32", 2, "\xA4"},  // escape 0x65 is the euro sign's byte
        {"9B20", 2, "A"},     // escape with no extension entry gives the code itself
        {"00", 1, "@"},
        {"9B0D", 2, "\x1B"},  // escape escape: the second is looked up
    };
    GsmCharset charset;
    for (const UnpackCase& c : cases) {
        char out[DecodedPdu::kTextSize];
        unpackSeptets(charset, HexReader(c.hex, std::strlen(c.hex)).octets(), c.septets, out,
                      sizeof(out));
        EXPECT_EQ(c.text, out) << c.hex << " " << c.septets;
    }
}

TEST(PduDecoderTest, UnpackSeptetsNeverOverrunsItsOutput) {
    GsmCharset charset;
    char out[8];
    std::memset(out, '#', sizeof(out));
    unpackSeptets(charset, HexReader("E8329BFD06", 10).octets(), 5, out, 4);
    EXPECT_STREQ("hel", out);
    EXPECT_EQ('#', out[4]);
}

}  // namespace
