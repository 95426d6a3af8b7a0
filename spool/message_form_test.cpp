#include "spool/message_form.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "sms/received_pdu.h"

namespace {

// The files of each charset: the largest one read, and whether long
// received messages wait for their parts.
TEST(MessageFormForTest, PicksTheFormTheCharsetNames) {
    const struct {
        MessageCharset charset;
        bool keepsParts;
        off_t largestFile;
    } cases[] = {
        {MessageCharset::kLatin1, false, 4096},
        {MessageCharset::kUtf8, true, 65536},
    };
    for (const auto& c : cases) {
        MessageSettings settings;
        settings.charset = c.charset;
        const std::unique_ptr<MessageForm> form = messageFormFor(settings);
        EXPECT_EQ(form->keepsParts(), c.keepsParts);
        EXPECT_EQ(form->largestFileBytes(), c.largestFile);
    }
}

// maxParts reaches the UTF-8 form: three parts are refused under 2, sent
// under the default 6.
TEST(MessageFormForTest, GivesTheUtf8FormItsMaxParts) {
    OutgoingMessage message;
    message.text = std::string(307, 'x');
    MessageSettings settings;
    settings.charset = MessageCharset::kUtf8;
    EXPECT_EQ(messageFormFor(settings)->refusal(message), "");
    settings.maxParts = 2;
    EXPECT_EQ(messageFormFor(settings)->refusal(message), ": needs 3 parts, maxParts is 2");
}

// A PDU nothing can be read from is filed the same in both charsets: the
// PDU as the phone gave it, behind the marker, never cut (the Latin-1 text
// field holds 160 characters), the kind and header flag its first octet
// gave. The PDUs are gammu's "Hello { world }" DELIVER (header flag set)
// cut short.
TEST(MessageFormForTest, FilesAPduNothingCanBeReadFromAsHexInBothCharsets) {
    const std::string golden =
        "04912143F54005912143F500003040715132250019060804B9DB0302C8329BFD066D50A0FB5BCE26833629";
    struct Unreadable {
        const char* name;
        std::string pdu;
        std::string fileText;  // written out by hand
    };
    const std::string longCut = "04912143F540AA" + std::string(200, 'A');
    const Unreadable cases[] = {
        {"cut before TP-UDL", golden.substr(0, 40),
         "\n+36201112222\n[PDU unreadable: whole PDU in hex] "
         "04912143F54005912143F5000030407151322500\n0\n\n6\n1\n0\n1\n"},
        {"cut after the first octet: read as a report", golden.substr(0, 18),
         "\n+36201112222\n[PDU unreadable: whole PDU in hex] 04912143F540059121\n0\n\n6\n2\n0\n"
         "1\n"},
        {"a sender of 170 digits, longer than the text field",
         longCut,
         "\n+36201112222\n[PDU unreadable: whole PDU in hex] " + longCut +
             "\n0\n\n6\n1\n0\n1\n"},
        {"a character that is no hex digit", "04912143F54005\r\nX",
         "\n+36201112222\n[PDU unreadable: whole PDU in hex] 04912143F54005???\n0\n\n6\n0\n0\n0\n"},
    };
    for (MessageCharset charset : {MessageCharset::kLatin1, MessageCharset::kUtf8}) {
        MessageSettings settings;
        settings.charset = charset;
        const std::unique_ptr<MessageForm> form = messageFormFor(settings);
        for (const Unreadable& c : cases) {
            SCOPED_TRACE(c.name);
            const ReceivedPdu pdu = decodeReceivedPdu(c.pdu.c_str());
            ASSERT_EQ(pdu.result, PduResult::kNothingUsable);
            const ReceivedFiling filing = form->unreadableFiling(pdu, c.pdu, "+36201112222");
            EXPECT_EQ(filing.action, ReceivedFiling::Action::kFile);
            EXPECT_EQ(filing.fileText, c.fileText);
            EXPECT_EQ(filing.note,
                      "Incoming PDU cannot be read, not even its sender: it is filed whole as "
                      "hexadecimal digits");
        }
    }
}

}  // namespace
