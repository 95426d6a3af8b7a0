// The UTF-8 message form: received PDUs filed as UTF-8 files or kept as
// parts, outbox files read, refused or planned in parts, and the progress
// and references their files record. The DELIVER PDUs are python3-gammu's
// (EncodeSMS, with ConcatenatedTextLong for the long ones, then EncodePDU as
// a Deliver) or a real network's, so the texts expected are the ones gammu
// was given or reads.
#include "spool/utf8_message_form.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sms/received_pdu.h"

namespace {

const char kOwnNumber[] = "+36201112222";
const char kServiceCentre[] = "+10000000002";

// "Привет мир\n😀" from +4915200000001, UCS-2, one part.
const char kCyrillicWithEmoji[] =
    "07916303898800F0000D91945102000000F10008622151010203001A041F044004380432043504420020043C0438"
    "0440000AD83DDE00";
// The second of the two parts of "Ж" * 100 from +4915200000002, UCS-2, 8-bit reference 7.
const char kLongCyrillicPart2[] =
    "07916303898800F0400D91945102000000F200086221510102030048050003070202041604160416041604160416"
    "04160416041604160416041604160416041604160416041604160416041604160416041604160416041604160416"
    "0416041604160416";
// 8-bit data E8329BFD4697D9EC37DE from +18005551212 (row mm-pdu3-8bit of
// sms/testdata/real-pdus.tsv).
const char kEightBit[] =
    "07912143658709F1040B918100551512F20004111010214365000AE8329BFD4697D9EC37DE";
// TP-UDHI set and a header length of 10 octets in 2 octets of user data.
const char kHeaderBeyondData[] = "07916303898800F0440D91945102000000F1000862211201020380020A00";
// python3-gammu's EncodePDU of the Submit of "hello" to +12345 through
// kServiceCentre, its first octet set to 21 (status report requested) and
// its validity-period octet left out; 15 octets after the service-centre part.
const char kHelloSubmit[] = "07910100000000F2210005912143F5000005E8329BFD06";

std::string repeated(const std::string& piece, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) text += piece;
    return text;
}

TEST(Utf8MessageFormTest, FilesADeliverInUtf8OrKeepsItAsAPart) {
    const Utf8MessageForm form(6);
    EXPECT_TRUE(form.keepsParts());

    ReceivedFiling whole = form.fileReceived(decodeReceivedPdu(kCyrillicWithEmoji), kOwnNumber);
    EXPECT_EQ(whole.action, ReceivedFiling::Action::kFile);
    EXPECT_EQ(whole.fileText,
              "+4915200000001\n+36201112222\nПривет мир\\n😀\n0\n2026-12-15 10:20:30\n6\n1\n0\n0\n");
    EXPECT_EQ(whole.sender, "+4915200000001");
    EXPECT_EQ(whole.note, "");

    ReceivedFiling part = form.fileReceived(decodeReceivedPdu(kLongCyrillicPart2), kOwnNumber);
    EXPECT_EQ(part.action, ReceivedFiling::Action::kKeepPart);
    EXPECT_EQ(part.part.text, repeated("Ж", 33));
    EXPECT_STREQ(part.part.fields.sender, "+4915200000002");
    EXPECT_STREQ(part.part.fields.recipient, kOwnNumber);
    EXPECT_EQ(part.part.fields.userDataHeader, 1);
    EXPECT_EQ(part.concat.reference, 7);
    EXPECT_EQ(part.concat.count, 2);
    EXPECT_EQ(part.concat.number, 2);
    EXPECT_EQ(part.sender, "+4915200000002");
}

TEST(Utf8MessageFormTest, FilesEightBitDataAsHexWithANote) {
    const Utf8MessageForm form(6);
    ReceivedFiling filing = form.fileReceived(decodeReceivedPdu(kEightBit), kOwnNumber);
    EXPECT_EQ(filing.action, ReceivedFiling::Action::kFile);
    EXPECT_EQ(
        filing.fileText,
        "+18005551212\n+36201112222\nE8329BFD4697D9EC37DE\n0\n2011-01-01 12:34:56\n6\n1\n0\n0\n");
    EXPECT_EQ(filing.note,
              "Incoming message holds 8-bit data: its text is filed as hexadecimal digits of the "
              "user data");
}

TEST(Utf8MessageFormTest, FilesAPduWhoseHeaderItCannotReadWholeAndMarked) {
    const Utf8MessageForm form(6);
    struct Broken {
        const char* name;
        std::string pdu;
        std::string fileText;  // written out by hand
        std::string note;
    };
    // kLongCyrillicPart2 with its concatenation element's length 03 made 04:
    // the element runs past the 6-octet header, the 33 "Ж" after it still read.
    std::string pastHeader = kLongCyrillicPart2;
    pastHeader.replace(pastHeader.find("050003070202"), 12, "050004070202");
    const Broken cases[] = {
        {"header length past the user data", kHeaderBeyondData,
         "+4915200000001\n+36201112222\n[header unreadable: user data in hex] 0A00\n0\n"
         "2026-12-21 10:20:30\n6\n1\n0\n1\n",
         "Incoming message from +4915200000001 has a user-data header that cannot be read (its "
         "length goes past the user data): its user data is filed as hexadecimal digits"},
        {"element past the header", pastHeader,
         "+4915200000002\n+36201112222\n[header unreadable: text without it] " +
             repeated("Ж", 33) + "\n0\n2026-12-15 10:20:30\n6\n1\n0\n1\n",
         "Incoming message from +4915200000002 has a user-data header that cannot be read (an "
         "element runs past the header): its text is filed without the header"},
    };
    for (const Broken& c : cases) {
        SCOPED_TRACE(c.name);
        const ReceivedPdu pdu = decodeReceivedPdu(c.pdu.c_str());
        ASSERT_EQ(pdu.result, PduResult::kReceivedMessage) << "usable for the single-byte reading";
        const ReceivedFiling filing = form.fileReceived(pdu, kOwnNumber);
        EXPECT_EQ(filing.action, ReceivedFiling::Action::kFile) << "never kept as a part";
        EXPECT_EQ(filing.fileText, c.fileText);
        EXPECT_EQ(filing.note, c.note);
    }
}

TEST(Utf8MessageFormTest, ReadsTheTextAndTheProgressOfAnOutboxFile) {
    const Utf8MessageForm form(6);
    const OutgoingMessage plain = form.readOutgoing("\n+36301234567\nline\\nbreak \\\\ €\n");
    EXPECT_STREQ(plain.fields.recipient, "+36301234567");
    EXPECT_EQ(plain.text, "line\nbreak \\ €");
    EXPECT_EQ(plain.references, "");
    EXPECT_EQ(plain.concatReference, -1);
    EXPECT_EQ(plain.readingNote, "");

    const OutgoingMessage underway =
        form.readOutgoing("\n+36301234567\nx\n31 - -\n\n5\n-1\n0\n0\nconcat 9\n");
    EXPECT_EQ(underway.references, "31 - -");
    EXPECT_EQ(underway.concatReference, 9);
    EXPECT_EQ(underway.fields.triesLeft, 5);
    EXPECT_EQ(form.largestFileBytes(), 65536);
}

TEST(Utf8MessageFormTest, RefusesATextThatIsNotUtf8OrNeedsTooManyParts) {
    const Utf8MessageForm form(2);
    const struct {
        std::string text;
        const char* refusal;
    } cases[] = {
        {repeated("x", 306), ""},  // two parts of 153
        {repeated("x", 307), ": needs 3 parts, maxParts is 2"},
        {"bad \xC3\x28 byte", ": text is not valid UTF-8"},
    };
    for (const auto& c : cases) {
        OutgoingMessage message;
        message.text = c.text;
        EXPECT_EQ(form.refusal(message), c.refusal) << c.text;
    }
}

// The concatenation header of a part's PDU (05 00 03 and three octets):
// reference, count, number; empty when it has none.
std::vector<int> headerOf(const SubmitPdu& part) {
    const size_t at = part.hex.find("050003");
    if (at == std::string::npos || part.hex.size() < at + 12) return {};
    std::vector<int> octets;
    for (size_t i = at + 6; i < at + 12; i += 2) {
        octets.push_back(std::stoi(part.hex.substr(i, 2), nullptr, 16));
    }
    return octets;
}

TEST(Utf8MessageFormTest, PlansOneSmsLikeTheLatin1FormAndLongTextsInParts) {
    const Utf8MessageForm form(6);
    int drawn = 0;
    auto draw = [&drawn] { return 40 + ++drawn; };

    const SubmitPlan hello =
        form.planSubmits(form.readOutgoing("\n+12345\nhello\n"), kServiceCentre, draw);
    ASSERT_EQ(hello.parts.size(), 1u);
    EXPECT_EQ(hello.parts[0].hex, kHelloSubmit);
    EXPECT_EQ(hello.parts[0].tpduLength, 15);
    EXPECT_EQ(drawn, 0);

    const SubmitPlan longText = form.planSubmits(
        form.readOutgoing("\n+12345\n" + repeated("Ж", 150) + "\n"), kServiceCentre, draw);
    ASSERT_EQ(longText.parts.size(), 3u);
    EXPECT_EQ(drawn, 1) << "one reference for the message";
    EXPECT_EQ(longText.concatReference, 41);
    EXPECT_FALSE(longText.resumed);
    EXPECT_EQ(longText.references, (std::vector<int>{-1, -1, -1}));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(headerOf(longText.parts[i]), (std::vector<int>{41, 3, i + 1}));
    }

    // A retry goes on under the reference its file records.
    const SubmitPlan retry =
        form.planSubmits(form.readOutgoing("\n+12345\n" + repeated("Ж", 150) +
                                           "\n31 - 33\n\n5\n-1\n0\n0\nconcat 9\n"),
                         kServiceCentre, draw);
    EXPECT_TRUE(retry.resumed);
    EXPECT_EQ(retry.references, (std::vector<int>{31, -1, 33}));
    EXPECT_EQ(retry.concatReference, 9);
    EXPECT_EQ(headerOf(retry.parts[1]), (std::vector<int>{9, 3, 2}));
    EXPECT_EQ(drawn, 1);
}

// What the file says as a send goes on: line 4 and the tenth line.
TEST(Utf8MessageFormTest, RecordsThePartsAcceptedAndTheReferencesOfTheFiledMessage) {
    const Utf8MessageForm form(6);
    const std::string head = "\n+12345\n" + repeated("Ж", 150) + "\n";
    const std::string tail = "\n\n6\n-1\n0\n0\n";
    const struct {
        const char* name;
        std::vector<int> references;
        SendStage stage;
        std::string file;
        std::string logged;
    } cases[] = {
        {"first part accepted",
         {21, -1, -1},
         SendStage::kUnderway,
         head + "21 - -" + tail + "concat 41\n",
         "21 - -"},
        {"every part accepted",
         {21, 22, 23},
         SendStage::kAccepted,
         head + "21 22 23" + tail,
         "21 22 23"},
        {"second part refused",
         {21, -1, -1},
         SendStage::kRefused,
         head + "21 - -" + tail + "concat 41\n",
         "21 - -"},
    };
    for (const auto& c : cases) {
        OutgoingMessage message = form.readOutgoing(head);
        SubmitPlan plan = form.planSubmits(message, kServiceCentre, [] { return 41; });
        plan.references = c.references;
        form.noteReferences(message, plan, c.stage);
        EXPECT_EQ(form.fileText(message), c.file) << c.name;
        EXPECT_EQ(form.referencesText(message), c.logged) << c.name;
    }
}

TEST(Utf8MessageFormTest, AOnePartMessageKeepsOneReferenceOnLineFour) {
    const Utf8MessageForm form(6);
    const struct {
        const char* name;
        int reference;
        SendStage stage;
        const char* file;
        const char* logged;
    } cases[] = {
        {"accepted", 7, SendStage::kAccepted, "\n+12345\nЗдравствуй\n7\n\n6\n-1\n0\n0\n", "7"},
        {"refused", -1, SendStage::kRefused, "\n+12345\nЗдравствуй\n0\n\n6\n-1\n0\n0\n", "0"},
    };
    for (const auto& c : cases) {
        OutgoingMessage message = form.readOutgoing("\n+12345\nЗдравствуй\n");
        SubmitPlan plan = form.planSubmits(message, kServiceCentre, [] { return 41; });
        plan.references = {c.reference};
        form.noteReferences(message, plan, c.stage);
        EXPECT_EQ(form.fileText(message), c.file) << c.name;
        EXPECT_EQ(form.referencesText(message), c.logged) << c.name;
    }
}

// The wishes of a long message: every part carries them (first octet 51:
// header, relative period, no report; TP-DCS 18: UCS-2, class 0; TP-VP AD:
// 7 days), and the file keeps them after the progress line, where a retry
// reads both again.
TEST(Utf8MessageFormTest, EveryPartCarriesTheWishesAndTheProgressFileKeepsThem) {
    const Utf8MessageForm form(6);
    const std::string head = "\n+12345\n" + repeated("Ж", 150) + "\n";
    OutgoingMessage message =
        form.readOutgoing(head + "0\n\n\n-1\n0\n0\nFlash: yes\nValidity: 1w\nReport: no\n");
    SubmitPlan plan = form.planSubmits(message, kServiceCentre, [] { return 41; });
    ASSERT_EQ(plan.parts.size(), 3u);
    for (const SubmitPdu& part : plan.parts) {
        EXPECT_EQ(part.hex.substr(0, 36), "07910100000000F2510005912143F50018AD") << part.hex;
    }
    plan.references = {21, -1, -1};
    form.noteReferences(message, plan, SendStage::kUnderway);
    const std::string progress = form.fileText(message);
    EXPECT_EQ(progress, head + "21 - -\n\n0\n-1\n0\n0\nconcat 41\nFlash: yes\nValidity: 1w\n"
                                "Report: no\n");
    const OutgoingMessage again = form.readOutgoing(progress + "refused: 38\n");
    EXPECT_EQ(again.concatReference, 41);
    EXPECT_TRUE(again.wishes.flash);
    EXPECT_FALSE(again.wishes.report);
    EXPECT_EQ(again.wishes.validityMinutes, 10080);
}

}  // namespace
