// The Latin-1 message form: received PDUs filed as nine-line records, outbox
// files read, sent as one SMS and filed with their reference. The received
// PDUs are those of real networks and of python3-gammu (see each), the
// expected texts what gammu reads from them as the gateway's single-byte
// text; the SMS-SUBMIT is python3-gammu's.
#include "spool/latin1_message_form.h"

#include <gtest/gtest.h>

#include <string>

#include "sms/received_pdu.h"

namespace {

const char kOwnNumber[] = "+10000000001";
const char kServiceCentre[] = "+10000000002";

// An SMS-DELIVER from a real network (row ofono-simple-deliver of
// sms/testdata/real-pdus.tsv): from +31641600986, "How are you?", sent
// 2002-08-26 19:37:41.
const char kRealDeliver[] =
    "07911326040000F0040B911346610089F60000208062917314480CC8F71D14969741F977FD07";
// Made by python3-gammu (EncodePDU of a Deliver, Unicode_No_Compression):
// from +4912345678, the text U+00E4 U+0048 U+0151, sent 2024-03-15 09:26:53.
// The single-byte text has a-umlaut as its Latin-1 byte and the o with
// double acute folded to a plain o.
const char kUcs2Deliver[] = "07910100000000F2000A9194214365870008423051906235000600E400480151";
// The second of the two parts of "Ж" * 100 from +4915200000002, UCS-2, 8-bit reference 7,
// sent 2026-12-15 10:20:30 (python3-gammu's EncodeSMS with
// ConcatenatedTextLong, then EncodePDU as a Deliver). Each "Ж" (U+0416) keeps
// its low byte 0x16 in the single-byte text.
const char kUcs2SecondPart[] =
    "07916303898800F0400D91945102000000F200086221510102030048050003070202041604160416041604160416"
    "04160416041604160416041604160416041604160416041604160416041604160416041604160416041604160416"
    "0416041604160416";
// A status report from a real network (row gsmm-status-214): message 214 to
// +31628870634 delivered (status 00), service-centre time 2011-01-11
// 17:59:15.
const char kRealReport[] = "0006D60B911326880736F4111011719551401110117195714000";
// The same report with its discharge time set to zeros and status 20 (the
// centre still trying); python3-gammu reads it as "Pending", status 32.
const char kPendingReport[] = "0006D60B911326880736F4111011719551400000000000000020";
// python3-gammu's EncodePDU of the Submit of "hello" to +12345 through
// kServiceCentre, its first octet set to 21 (status report requested) and
// its validity-period octet left out, as the gateway sends it; 15 octets
// after the service-centre part.
const char kHelloSubmit[] = "07910100000000F2210005912143F5000005E8329BFD06";

TEST(Latin1MessageFormTest, FilesEveryDeliverAsOneNineLineRecord) {
    const struct {
        const char* name;
        const char* pdu;
        std::string file;
        std::string sender;
    } cases[] = {
        {"real message", kRealDeliver,
         "+31641600986\n+10000000001\nHow are you?\n0\n2002-08-26 19:37:41\n6\n1\n0\n0\n",
         "+31641600986"},
        {"UCS-2 message", kUcs2Deliver,
         "+4912345678\n+10000000001\n\xE4Ho\n0\n2024-03-15 09:26:53\n6\n1\n0\n0\n", "+4912345678"},
        {"a part of a long message is filed on its own, line 9 set", kUcs2SecondPart,
         "+4915200000002\n+10000000001\n" + std::string(33, '\x16') +
             "\n0\n2026-12-15 10:20:30\n6\n1\n0\n1\n",
         "+4915200000002"},
    };
    const Latin1MessageForm form;
    for (const auto& c : cases) {
        const ReceivedFiling filing = form.fileReceived(decodeReceivedPdu(c.pdu), kOwnNumber);
        EXPECT_EQ(filing.action, ReceivedFiling::Action::kFile) << c.name;
        EXPECT_EQ(filing.fileText, c.file) << c.name;
        EXPECT_EQ(filing.sender, c.sender) << c.name;
        EXPECT_EQ(filing.note, "") << c.name;
    }
    EXPECT_FALSE(form.keepsParts());
}

// A report's record keeps "0" as its text: the PDU carries none.
TEST(Latin1MessageFormTest, FilesAReportWithItsReferenceAndStatus) {
    const struct {
        const char* name;
        const char* pdu;
        const char* file;
    } cases[] = {
        {"delivered", kRealReport,
         "+31628870634\n+10000000001\n0\n214\n2011-01-11 17:59:15\n6\n2\n0\n0\n"},
        {"not yet delivered", kPendingReport,
         "+31628870634\n+10000000001\n0\n214\n2011-01-11 17:59:15\n6\n2\n32\n0\n"},
    };
    const Latin1MessageForm form;
    for (const auto& c : cases) {
        EXPECT_EQ(form.reportFileText(decodeReceivedPdu(c.pdu), kOwnNumber), c.file) << c.name;
    }
}

// Only the text line's own characters count: its CR before the LF does not.
// The reader stops at a text it had to cut (sms/message_line_reader.h):
// the lines after it read as empty, the tries as 0.
TEST(Latin1MessageFormTest, ReadsAnOutboxFileAndNotesATextItHadToCut) {
    const std::string longest(160, 'y');
    const struct {
        const char* name;
        std::string file;
        std::string text;
        bool cut;
        int triesLeft;
    } cases[] = {
        {"three lines", "\n+36301234567\nHello from the outbox\n", "Hello from the outbox", false,
         6},
        {"160 characters", "\n+36301234567\n" + longest + "\n", longest, false, 6},
        {"160 characters and CR LF", "\r\n+36301234567\r\n" + longest + "\r\n", longest, false, 6},
        {"161 characters", "\n+36301234567\n" + longest + "z\n6\n", longest, true, 0},
        {"161 characters, no line end", "\n+36301234567\n" + longest + "z", longest, true, 0},
    };
    const Latin1MessageForm form;
    for (const auto& c : cases) {
        const OutgoingMessage message = form.readOutgoing(c.file);
        EXPECT_STREQ(message.fields.recipient, "+36301234567") << c.name;
        EXPECT_EQ(message.text, c.text) << c.name;
        EXPECT_STREQ(message.fields.text, c.text.c_str()) << c.name;
        EXPECT_EQ(message.fields.triesLeft, c.triesLeft) << c.name;
        EXPECT_EQ(message.readingNote,
                  c.cut ? "Outgoing message text longer than 160 characters: it goes out cut" : "")
            << c.name;
    }
    EXPECT_EQ(form.largestFileBytes(), 4096);
}

TEST(Latin1MessageFormTest, SendsOneSevenBitPduWithAStatusReportAskedFor) {
    const Latin1MessageForm form;
    const OutgoingMessage message = form.readOutgoing("\n+12345\nhello\n");
    int referencesDrawn = 0;
    const SubmitPlan plan =
        form.planSubmits(message, kServiceCentre, [&referencesDrawn] { return ++referencesDrawn; });
    ASSERT_EQ(plan.parts.size(), 1u);
    EXPECT_EQ(plan.parts[0].hex, kHelloSubmit);
    EXPECT_EQ(plan.parts[0].tpduLength, 15);
    EXPECT_EQ(plan.references, std::vector<int>{-1});
    EXPECT_FALSE(plan.resumed);
    EXPECT_EQ(referencesDrawn, 0) << "one SMS needs no concatenation reference";
    EXPECT_EQ(form.refusal(message), "");
}

// Line 4 holds the reference of an accepted message; a refused one keeps
// what the file had there (here a file back from the waiting folder).
TEST(Latin1MessageFormTest, FilesTheRecordWithTheReferenceThePhoneGave) {
    const struct {
        const char* name;
        SendStage stage;
        int reference;
        const char* file;
        const char* references;
    } cases[] = {
        {"accepted", SendStage::kAccepted, 17, "\n+12345\nhello\n17\n\n5\n-1\n0\n0\n", "17"},
        {"refused", SendStage::kRefused, -1, "\n+12345\nhello\n9\n\n5\n-1\n0\n0\n", "9"},
    };
    const Latin1MessageForm form;
    for (const auto& c : cases) {
        OutgoingMessage message = form.readOutgoing("\n+12345\nhello\n9\n\n5\n-1\n0\n0\n");
        SubmitPlan plan = form.planSubmits(message, kServiceCentre, [] { return 0; });
        plan.references[0] = c.reference;
        form.noteReferences(message, plan, c.stage);
        EXPECT_EQ(form.fileText(message), c.file) << c.name;
        EXPECT_EQ(form.referencesText(message), c.references) << c.name;
    }
}

// A file's wish lines go into the PDU and stay in every file it is filed
// under, before the note a failed send adds. kHelloSubmit with first octet
// 11 (no report, relative period), TP-DCS 10 (class 0) and TP-VP 8F (12
// hours), as python3-gammu reads it: class 0, validity 720M, "hello".
TEST(Latin1MessageFormTest, SendsAndKeepsTheWishesOfTheFile) {
    const Latin1MessageForm form;
    const std::string file =
        "\n+12345\nhello\n0\n\n\n-1\n0\n0\nReport: no\nValidity: 12h\nFlash: yes\n";
    OutgoingMessage message = form.readOutgoing(file);
    EXPECT_EQ(message.readingNote, "");
    SubmitPlan plan = form.planSubmits(message, kServiceCentre, [] { return 0; });
    ASSERT_EQ(plan.parts.size(), 1u);
    EXPECT_EQ(plan.parts[0].hex, "07910100000000F2110005912143F500108F05E8329BFD06");
    EXPECT_EQ(plan.parts[0].tpduLength, 16);
    plan.references[0] = 17;
    form.noteReferences(message, plan, SendStage::kAccepted);
    EXPECT_EQ(form.fileText(message),
              "\n+12345\nhello\n17\n\n0\n-1\n0\n0\nFlash: yes\nValidity: 12h\nReport: no\n");
}

}  // namespace
