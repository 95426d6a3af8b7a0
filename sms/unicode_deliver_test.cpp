// decodeDeliverUnicode: SMS-DELIVER PDUs made by python3-gammu 3.2
// (gammu.EncodePDU, service centre and sender +12345, time stamp 2003-04-17
// 15:23:52 +00:00) read back to the text gammu was given; then PDUs written
// by hand from 3GPP TS 23.040 and 23.038 for what gammu never writes:
// malformed headers, odd UCS-2, unpaired surrogates, stray escapes.
#include "sms/unicode_deliver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sms/testing/decode_probe.h"

namespace {

using decode_probe::decodeUnicode;

constexpr TextEncoding kGsm7 = TextEncoding::kGsm7;
constexpr TextEncoding kUcs2 = TextEncoding::kUcs2;
constexpr TextEncoding kEightBit = TextEncoding::kEightBit;

// Service centre +12345, first octet, sender +12345, TP-PID 00, TP-DCS, the
// time stamp above, TP-UDL and the user data.
std::string deliver(const std::string& firstOctet, const std::string& dcs, const std::string& udl,
                    const std::string& userData) {
    // The fixed fields are a 5-digit service centre and sender, each of type 91 with its digits
    // swapped in pairs and padded with F, then TP-PID 00 and the time stamp in swapped
    // semi-octets. Only the first octet, TP-DCS, TP-UDL and the user data vary. First octets 40
    // and 44 set TP-UDHI (bit 6), while 00 and 04 leave it clear.
    return "04912143F5" + firstOctet + "05912143F500" + dcs + "30407151322500" + udl + userData;
}

// Packs septets as 23.040 9.2.3.24 lays them out, after `fillBits` zero
// bits, into hex: the test's own packing, written out from the layout.
std::string packed(const std::vector<int>& septets, int fillBits = 0) {
    // Worked example: packed({0x41, 0x42}, 6) lays out 6 zero bits, then each septet lowest bit
    // first, 20 bits in all. Grouped by eight these give the octets 40, 90 and 08, so the result
    // is "409008".
    std::vector<int> bits(static_cast<size_t>(fillBits), 0);
    for (int septet : septets) {
        for (int bit = 0; bit < 7; ++bit) bits.push_back((septet >> bit) & 1);
    }
    std::string hex;
    for (size_t i = 0; i < bits.size(); i += 8) {
        int octet = 0;
        // Bit k of each group of eight becomes bit k of its octet, so a group cut short at the end
        // is padded with zero high bits.
        for (size_t bit = 0; bit < 8 && i + bit < bits.size(); ++bit) octet |= bits[i + bit] << bit;
        const char digits[] = "0123456789ABCDEF";
        hex += digits[octet >> 4];
        hex += digits[octet & 0x0F];
    }
    return hex;
}

// The concatenation element a case expects; with present false, expectDecodes compares nothing
// else of it.
struct Concat {
    bool present;
    bool sixteenBit;
    int reference, count, number;
};
constexpr Concat kNoConcat = {false, false, 0, 0, 0};

// One PDU and what the decoder should give for it. Sender and time stamp are not listed because
// every case shares them.
struct DeliverCase {
    const char* name;
    std::string pdu;
    TextEncoding encoding;
    std::string text;
    int headerFlag;
    Concat concat;
};

void expectDecodes(const DeliverCase& c) {
    SCOPED_TRACE(c.name);
    const UnicodeDeliver d = decodeUnicode(c.pdu);
    // ASSERT ends the case here, so a refused PDU reports one failure instead of one for every
    // field.
    ASSERT_EQ(PduResult::kReceivedMessage, d.result);
    EXPECT_EQ("+12345", d.sender);
    EXPECT_EQ("2003-04-17 15:23:52", d.timeStamp);
    EXPECT_EQ(c.encoding, d.encoding);
    EXPECT_EQ(c.text, d.text);
    EXPECT_EQ(c.headerFlag, d.headerFlag);
    EXPECT_EQ(c.concat.present, d.concat.present);
    if (!c.concat.present) return;
    EXPECT_EQ(c.concat.sixteenBit, d.concat.sixteenBitReference);
    EXPECT_EQ(c.concat.reference, d.concat.reference);
    EXPECT_EQ(c.concat.count, d.concat.count);
    EXPECT_EQ(c.concat.number, d.concat.number);
}

TEST(UnicodeDeliverTest, ReadsWhatGammuWrites) {
    // The two 7-bit cases with headers cover both alignments decodeGsm7 computes. A 6-octet header
    // ends at bit 48 and needs one fill bit, while a 7-octet header ends at bit 56, already on a
    // septet boundary.
    const DeliverCase cases[] = {
        {"the whole default alphabet",
         "04912143F50005912143F50000304071513225007F8080604028180E888462C168381E90886442A9582E98"
         "8C86D3F17C4021D18854329D5029D58AD572BD6031D98C56B3DD7039DD8ED7F3FD8041E19058341E9149E5"
         "92D9743EA151E9945AB55EB159ED96DBF57EC161F1985C369FD169F59ADD76BFE171F99C5EB7DFF179FD9E"
         "DFF7FF01",
         kGsm7,
         "@£$¥èéùìòÇ\nØø\rÅåΔ_ΦΓΛΩΠΨΣΘΞÆæßÉ !\"#¤%&'()*+,-./0123456789:;<=>?"
         "¡ABCDEFGHIJKLMNOPQRSTUVWXYZÄÖÑÜ§¿abcdefghijklmnopqrstuvwxyzäöñüà",
         0, kNoConcat},
        {"the extension table",
         "04912143F50005912143F5000030407151322500141BC586B2416D529BD786B7E96D7C1BE0A60C", kGsm7,
         "\f^{}\\[~]|€", 0, kNoConcat},
        {"UCS-2 Cyrillic",
         "04912143F50005912143F500083040715132250014041F044004380432043504420020043C04380440",
         kUcs2, "Привет мир", 0, kNoConcat},
        {"UCS-2 Chinese", "04912143F50005912143F50008304071513225000A4F60597DFF0C4E16754C", kUcs2,
         "你好，世界", 0, kNoConcat},
        {"UCS-2 emoji as surrogate pairs",
         "04912143F50005912143F50008304071513225000CD83DDE00D83DDC4DD83CDFFD", kUcs2,
         "😀👍🏽", 0, kNoConcat},
        {"7-bit after a six-octet header and one fill bit",
         "04912143F54005912143F50000304071513225001D0500034C03028E72BFA70C0AD7E7A0259FED066D50B2"
         "D76C9302",
         kGsm7,
         "Grüße aus Köln {2/3}",
         1,
         {true, false, 0x4C, 3, 2}},
        {"7-bit after a seven-octet header (16-bit reference), no fill bits",
         "04912143F54005912143F500003040715132250019060804B9DB0302C8329BFD066D50A0FB5BCE26833629",
         kGsm7,
         "Hello { world }",
         1,
         {true, true, 0xB9DB, 3, 2}},
        {"UCS-2 after an 8-bit reference",
         "04912143F54005912143F50008304071513225000C0500031E02010416D83DDE00",
         kUcs2,
         "Ж😀",
         1,
         {true, false, 0x1E, 2, 1}},
        {"UCS-2 after a 16-bit reference, seven header octets",
         "04912143F54005912143F50008304071513225000B0608040102030365E5672C",
         kUcs2,
         "日本",
         1,
         {true, true, 0x0102, 3, 3}},
    };
    for (const DeliverCase& c : cases) expectDecodes(c);
}

// UCS-2 and 8-bit traces: TP-UDL 03 keeps 00 41 42, one whole unit and an odd octet, so only A is
// read. 05 00 03 FF FF FE gives reference 0xFF, count 255 and number 254, which passes the count
// check. Counts or numbers of 0, or a number above the count, leave present false while the text
// after the header is still read.
TEST(UnicodeDeliverTest, FollowsTheStandardWhereGammuDoesNotGo) {
    // 7-bit traces: after the empty header 00, septets start at 2, and packed({0x41, 0x42}, 6)
    // puts A and B there. A 3-octet header is 24 bits, rounded up to 4 septets (4 fill bits), so
    // TP-UDL 06 is 4 + 2. A 12-octet header is 96 bits, 14 septets and 2 fill bits, so TP-UDL 0x10
    // is 14 + 2.
    const DeliverCase cases[] = {
        // 8-bit data: the hex digits of the user data after the header.
        {"8-bit data", deliver("04", "04", "05", "0102ABCDEF"), kEightBit, "0102ABCDEF", 0,
         kNoConcat},
        {"8-bit data (class 1) after a header",
         deliver("44", "F5", "0A", "050003010201DEADBEEF"),
         kEightBit,
         "DEADBEEF",
         1,
         {true, false, 1, 2, 1}},
        {"8-bit data stops at TP-UDL", deliver("04", "F4", "02", "01020304"), kEightBit, "0102", 0,
         kNoConcat},
        // Headers of other lengths: 7-bit text starts at the next septet.
        // TP-UDL counts the header's septets too.
        {"7-bit after an empty header: one octet, six fill bits",
         deliver("44", "00", "04", "00" + packed({0x41, 0x42}, 6)), kGsm7, "AB", 1, kNoConcat},
        {"7-bit after a three-octet header: four fill bits",
         deliver("44", "00", "06", "027000" + packed({0x43, 0x44}, 4)), kGsm7, "CD", 1, kNoConcat},
        {"7-bit after a twelve-octet header (port and concatenation): two fill bits",
         deliver("44", "00", "10", "0B05040B8423F000032A0201" + packed({0x68, 0x69}, 2)),
         kGsm7,
         "hi",
         1,
         {true, false, 0x2A, 2, 1}},
        // Stray escapes (23.038 6.2.1.1): an escape before a code the
        // extension table lacks reads the default table; a second escape
        // shows as a space.
        {"escape before a code the extension table lacks",
         deliver("04", "00", "03", packed({0x1B, 0x41, 0x42})), kGsm7, "AB", 0, kNoConcat},
        {"escape before CR2 reads as carriage return",
         deliver("04", "00", "02", packed({0x1B, 0x0D})), kGsm7, "\r", 0, kNoConcat},
        {"escape escape shows a space", deliver("04", "00", "03", packed({0x1B, 0x1B, 0x41})),
         kGsm7, " A", 0, kNoConcat},
        {"escape as the last septet is dropped",
         deliver("04", "00", "03", packed({0x61, 0x62, 0x1B})), kGsm7, "ab", 0, kNoConcat},
        {"7-bit text ends with its data when TP-UDL counts more",
         deliver("04", "00", "0A", "E8329BFD06"), kGsm7, "hello", 0, kNoConcat},
        // UCS-2 read as UTF-16.
        {"odd octet count: the last octet is dropped", deliver("04", "08", "05", "0041004200"),
         kUcs2, "AB", 0, kNoConcat},
        {"UCS-2 stops at TP-UDL", deliver("04", "08", "03", "00410042"), kUcs2, "A", 0, kNoConcat},
        {"high surrogate alone", deliver("04", "08", "04", "D83D0041"), kUcs2, "\uFFFDA", 0,
         kNoConcat},
        {"low surrogate alone", deliver("04", "08", "04", "DE000041"), kUcs2, "\uFFFDA", 0,
         kNoConcat},
        {"high surrogate at the end", deliver("04", "08", "04", "0041D83D"), kUcs2, "A\uFFFD", 0,
         kNoConcat},
        {"two high surrogates, then a low one", deliver("04", "08", "06", "D83DD83DDE00"), kUcs2,
         "\uFFFD😀", 0, kNoConcat},
        {"U+0000 is left out", deliver("04", "08", "06", "004100000042"), kUcs2, "AB", 0,
         kNoConcat},
        {"UCS-2 after a seven-octet header starts at once",
         deliver("44", "08", "09",
                 "06080400100201"
                 "0041"),
         kUcs2,
         "A",
         1,
         {true, true, 0x10, 2, 1}},
        // Concatenation elements that say nothing usable: the text is its own.
        {"concatenation element with 0 parts",
         deliver("44", "08", "08",
                 "050003070001"
                 "0041"),
         kUcs2, "A", 1, kNoConcat},
        {"part number 0",
         deliver("44", "08", "08",
                 "050003070200"
                 "0041"),
         kUcs2, "A", 1, kNoConcat},
        {"part number above the count",
         deliver("44", "08", "08",
                 "050003070203"
                 "0041"),
         kUcs2, "A", 1, kNoConcat},
        {"255 parts",
         deliver("44", "08", "08",
                 "050003FFFFFE"
                 "0041"),
         kUcs2,
         "A",
         1,
         {true, false, 0xFF, 255, 254}},
        // Data coding schemes that only 23.038's reading tells apart.
        {"reserved general alphabet (0C) reads as 7-bit", deliver("04", "0C", "05", "E8329BFD06"),
         kGsm7, "hello", 0, kNoConcat},
        {"reserved coding group (80) reads as 7-bit", deliver("04", "80", "05", "E8329BFD06"),
         kGsm7, "hello", 0, kNoConcat},
        {"message waiting, UCS-2 (E0)", deliver("04", "E0", "02", "0416"), kUcs2, "Ж", 0,
         kNoConcat},
        {"message waiting, discard (C8) is 7-bit", deliver("04", "C8", "05", "E8329BFD06"), kGsm7,
         "hello", 0, kNoConcat},
        {"UCS-2 marked for automatic deletion (48)", deliver("04", "48", "02", "0416"), kUcs2, "Ж",
         0, kNoConcat},
    };
    for (const DeliverCase& c : cases) expectDecodes(c);
}

// A refused input must come back as the default UnicodeDeliver. headerFlag is checked as well,
// because unicodeDeliverOf copies it before it looks at the result.
TEST(UnicodeDeliverTest, RefusesWhatIsNoUsableDeliver) {
    struct Refused {
        const char* name;
        std::string pdu;
        int headerFlag;
    };
    const Refused cases[] = {
        {"status report", "0591214365F7062A05912143F5304071513225003040715142250000", 0},
        {"SMS-SUBMIT", "04912143F5210005912143F5000005E8329BFD06", 0},
        {"cut short before the time stamp", "04912143F50005912143F50000304071", 0},
        {"not hex", "04912143F50005912143F5000030407151322500XYE8329BFD06", 0},
        {"empty", "", 0},
    };
    for (const Refused& c : cases) {
        SCOPED_TRACE(c.name);
        const UnicodeDeliver d = decodeUnicode(c.pdu);
        EXPECT_EQ(PduResult::kNothingUsable, d.result);
        EXPECT_EQ(c.headerFlag, d.headerFlag);
        EXPECT_EQ("", d.sender);
        EXPECT_EQ("", d.text);
        EXPECT_FALSE(d.concat.present);
    }
}

TEST(UnicodeDeliverTest, ReadsWhatItCanOfADeliverWithABrokenHeader) {
    // The golden PDU is gammu's "Hello { world }" as part 2 of 3 under the
    // 16-bit reference B9DB: TP-UDL 25 septets, a 7-octet header
    // (06 0804B9DB0302) and 17 septets of text. Each case breaks one field.
    const std::string text = "C8329BFD066D50A0FB5BCE26833629";
    // inHex and text are what either the hex fallback or the skip of TP-UDHL + 1 octets should
    // give for that PDU.
    struct Broken {
        const char* name;
        std::string pdu;
        HeaderFault fault;
        bool inHex;
        std::string text;  // written out by hand
    };
    // Traces: in 06 08 05 ... the element claims 5 octets but only 4 of the 7 remain, so
    // kElementPastHeader, yet 06 + 1 = 7 fits and the text is read. In 06 00 03 B9 03 02 08 the
    // first element ends at octet 6, leaving one octet, too few for an identifier and a length. 1E
    // + 1 = 31 exceeds 22, so all 22 octets come out as hex.
    const Broken cases[] = {
        {"TP-UDL 0", deliver("40", "00", "00", "060804B9DB0302" + text), HeaderFault::kNoUserData,
         true, ""},
        {"header length 30, past the 22 octets of user data",
         deliver("40", "00", "19", "1E0804B9DB0302" + text), HeaderFault::kLongerThanUserData, true,
         "1E0804B9DB0302C8329BFD066D50A0FB5BCE26833629"},
        {"element length 5, running past the header",
         deliver("40", "00", "19", "060805B9DB0302" + text), HeaderFault::kElementPastHeader, false,
         "Hello { world }"},
        {"last header octet an identifier without its length",
         deliver("40", "00", "19", "060003B9030208" + text), HeaderFault::kElementWithoutLength,
         false, "Hello { world }"},
        {"UCS-2 \"Жж\" after an element running past the header",
         deliver("44", "08", "09", "040005010204160436"), HeaderFault::kElementPastHeader, false,
         "Жж"},
        {"UCS-2 header length beyond the user data", deliver("44", "08", "04", "05000301"),
         HeaderFault::kLongerThanUserData, true, "05000301"},
        {"8-bit data after an identifier without its length",
         deliver("44", "04", "06", "03700008E832"), HeaderFault::kElementWithoutLength, false,
         "E832"},
        {"header flag and no user data at all", deliver("44", "00", "00", ""),
         HeaderFault::kNoUserData, true, ""},
    };
    // Each case uses first octet 40 or 44, so headerFlag 1 is expected in all of them, the ones
    // with no user data included.
    for (const Broken& c : cases) {
        SCOPED_TRACE(c.name);
        const UnicodeDeliver d = decodeUnicode(c.pdu);
        ASSERT_EQ(PduResult::kReceivedMessage, d.result);
        EXPECT_EQ("+12345", d.sender);
        EXPECT_EQ("2003-04-17 15:23:52", d.timeStamp);
        EXPECT_EQ(1, d.headerFlag);
        EXPECT_EQ(c.fault, d.headerFault);
        EXPECT_EQ(c.inHex, d.userDataInHex);
        EXPECT_EQ(c.text, d.text);
        // A refused header is reset to its defaults plus the fault, and unicodeDeliverOf copies
        // the concatenation element only from a readable header.
        EXPECT_FALSE(d.concat.present) << "a broken header names no part";
    }
    // The golden PDU itself: a readable header, part 2 of 3.
    const UnicodeDeliver golden = decodeUnicode(deliver("40", "00", "19", "060804B9DB0302" + text));
    EXPECT_EQ(HeaderFault::kNone, golden.headerFault);
    EXPECT_FALSE(golden.userDataInHex);
    EXPECT_EQ("Hello { world }", golden.text);
    EXPECT_TRUE(golden.concat.present);
}

TEST(UnicodeDeliverTest, EveryPrefixIsHandled) {
    // Each prefix is read within its own buffer; a usable one still has the
    // sender and the whole time stamp of the PDU.
    const std::string pdu =
        "04912143F54005912143F500003040715132250019060804B9DB0302C8329BFD066D50A0FB5BCE26833629";
    // Lengths run from the empty string to the whole PDU; prefixes that the parser refuses are
    // skipped by the check below.
    for (size_t length = 0; length <= pdu.size(); ++length) {
        const UnicodeDeliver d = decodeUnicode(pdu.substr(0, length));
        if (d.result == PduResult::kNothingUsable) continue;
        EXPECT_EQ("+12345", d.sender) << length;
        EXPECT_EQ("2003-04-17 15:23:52", d.timeStamp) << length;
        // Cut inside its header, the user data that is there is given as hex.
        const std::string expected =
            d.userDataInHex ? "060804B9DB0302C8329BFD066D50A0FB5BCE26833629" : "Hello { world }";
        // find returning 0 means the text is a prefix of the expected string, with the empty text
        // included.
        EXPECT_EQ(0u, expected.find(d.text)) << length;
        // The golden header is well formed, so a fault can only come from octets that are missing.
        // Both such faults, no user data and a header longer than the data, take the hex path.
        EXPECT_EQ(d.userDataInHex, d.headerFault != HeaderFault::kNone) << length;
    }
}

}  // namespace
