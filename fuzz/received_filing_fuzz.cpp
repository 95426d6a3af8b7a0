// Fuzz target: what the gateway files for any PDU a slot can hold, in both
// charsets. decodeReceivedPdu on arbitrary text, then what each message form
// makes of the result: a DELIVER is always a file or a part, never left in
// its slot; a PDU nothing can be read from is always a marked file of nine
// lines holding it as hex; a report or stored SUBMIT goes its own way. The
// text lies in a buffer of exactly its size, so a sanitizer build reports
// any read past it.
#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_input.h"
#include "sms/received_pdu.h"
#include "spool/message_form.h"
#include "spool/unicode_message_file.h"

namespace {

const char kOwnNumber[] = "+36201112222";

bool beginsWith(const std::string& text, const char* prefix) {
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}

// The text line (the third) of a file's text.
std::string textLine(const std::string& fileText) {
    const size_t start = fileText.find('\n', fileText.find('\n') + 1) + 1;
    return fileText.substr(start, fileText.find('\n', start) - start);
}

void checkFiling(const MessageForm& form, bool utf8, const ReceivedPdu& pdu,
                 const std::string& pduText) {
    switch (pdu.result) {
        case PduResult::kReceivedMessage: {
            const ReceivedFiling filing = form.fileReceived(pdu, kOwnNumber);
            const bool brokenHeader = pdu.headerFlag != 0 && !pdu.headerReadable;
            if (filing.action == ReceivedFiling::Action::kKeepPart) {
                FUZZ_CHECK(utf8 && !brokenHeader && filing.concat.present);
                return;
            }
            FUZZ_CHECK(filing.action == ReceivedFiling::Action::kFile);
            FUZZ_CHECK(std::count(filing.fileText.begin(), filing.fileText.end(), '\n') >= 9);
            if (utf8 && brokenHeader) {
                const std::string text = unescapeMessageText(textLine(filing.fileText));
                FUZZ_CHECK(beginsWith(text, kHeaderSkippedMarker) ||
                           beginsWith(text, kUserDataInHexMarker));
                FUZZ_CHECK(beginsWith(filing.note, "Incoming message from "));
            }
            return;
        }
        case PduResult::kNothingUsable: {
            const ReceivedFiling filing = form.unreadableFiling(pdu, pduText, kOwnNumber);
            FUZZ_CHECK(filing.action == ReceivedFiling::Action::kFile);
            FUZZ_CHECK(std::count(filing.fileText.begin(), filing.fileText.end(), '\n') == 9);
            FUZZ_CHECK(textLine(filing.fileText) == kUnreadablePduMarker + [&] {
                std::string hex;
                for (char c : pduText)
                    hex += std::isxdigit(static_cast<unsigned char>(c)) ? c : '?';
                return hex;
            }());
            FUZZ_CHECK(!filing.note.empty());
            return;
        }
        case PduResult::kStatusReport:
        case PduResult::kReportNotYetReceived:
            FUZZ_CHECK(pdu.kind == PduKind::kStatusReport);
            return;
        case PduResult::kStoredSubmit:
            FUZZ_CHECK(pdu.kind == PduKind::kSubmit);
            return;
    }
    FUZZ_CHECK(false && "a result with no outcome");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    size_t length = 0;
    std::unique_ptr<char[]> text = inputText(data, size, &length);
    const ReceivedPdu pdu = decodeReceivedPdu(text.get());
    for (MessageCharset charset : {MessageCharset::kLatin1, MessageCharset::kUtf8}) {
        MessageSettings settings;
        settings.charset = charset;
        checkFiling(*messageFormFor(settings), charset == MessageCharset::kUtf8, pdu,
                    std::string(text.get(), length));
    }
    return 0;
}
