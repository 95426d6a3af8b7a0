// Fuzz target: the UTF-8 form's outbox reader (spool/utf8_message_form.h)
// on arbitrary file content, with the lines that let a multi-part message
// resume where an earlier attempt stopped (line 4 and "concat R").
//
//  - What is read is written back by fileText to a file that reads to the
//    same message and writes the same text again.
//  - A refusal is "" or one line beginning ": ".
//  - A message that can be sent plans one PDU per part, no more than
//    maxParts; the entries of a resumed plan are those its file lists, and
//    its parts go out under the file's concatenation reference.
//  - After any accepted parts are noted (part by part, as the phone answers)
//    the file written reads back into a plan that resumes with exactly
//    those parts and that concatenation reference, and sends no part twice.
//  - talvo-sendsms's three lines for a sender, recipient and text (the input
//    split at its first two zero bytes) read back to the same text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "sms/utf8.h"
#include "spool/outbox_file_text.h"
#include "spool/utf8_message_form.h"

namespace {

constexpr int kMaxParts = 8;
const char kServiceCenter[] = "+36309888000";

bool sameMessage(const OutgoingMessage& a, const OutgoingMessage& b) {
    return a.text == b.text && a.references == b.references &&
           a.concatReference == b.concatReference && a.fields.reference == b.fields.reference;
}

void checkRefusal(const std::string& refusal) {
    if (refusal.empty()) return;
    FUZZ_CHECK(refusal.compare(0, 2, ": ") == 0);
    FUZZ_CHECK(refusal.find('\n') == std::string::npos);
}

void checkResume(const Utf8MessageForm& form, OutgoingMessage message, const SubmitPlan& plan,
                 unsigned acceptedMask) {
    if (plan.parts.size() < 2) return;
    SubmitPlan progress = plan;
    std::vector<int> accepted = plan.references;
    for (size_t part = 0; part < progress.references.size(); ++part) {
        if (progress.references[part] < 0 && (acceptedMask >> (part % 8)) & 1u) {
            progress.references[part] = static_cast<int>(100 + part);
        }
    }
    form.noteReferences(message, progress, SendStage::kUnderway);
    const std::string file = form.fileText(message);
    const OutgoingMessage reread = form.readOutgoing(file);
    FUZZ_CHECK(reread.concatReference == plan.concatReference);
    const SubmitPlan resumed =
        form.planSubmits(reread, kServiceCenter, [] { return -2; /* never asked */ });
    FUZZ_CHECK(resumed.resumed);
    FUZZ_CHECK(resumed.references == progress.references);
    FUZZ_CHECK(resumed.concatReference == plan.concatReference);
    FUZZ_CHECK(resumed.parts.size() == plan.parts.size());
    for (size_t part = 0; part < plan.parts.size(); ++part) {
        FUZZ_CHECK(resumed.parts[part].hex == plan.parts[part].hex);
    }
}

void checkFile(const std::string& content, unsigned char choice) {
    const Utf8MessageForm form(kMaxParts);
    const OutgoingMessage message = form.readOutgoing(content);
    const std::string written = form.fileText(message);
    const OutgoingMessage reread = form.readOutgoing(written);
    FUZZ_CHECK(sameMessage(message, reread));
    FUZZ_CHECK(form.fileText(reread) == written);

    const std::string refusal = form.refusal(message);
    checkRefusal(refusal);
    if (!refusal.empty()) return;

    int asked = 0;
    const int newReference = choice;
    const SubmitPlan plan = form.planSubmits(message, kServiceCenter, [&] {
        ++asked;
        return newReference;
    });
    FUZZ_CHECK(!plan.parts.empty() && plan.parts.size() <= static_cast<size_t>(kMaxParts));
    FUZZ_CHECK(plan.references.size() == plan.parts.size());
    FUZZ_CHECK(asked == (plan.parts.size() > 1 && !plan.resumed ? 1 : 0));
    if (plan.resumed) {
        FUZZ_CHECK(plan.parts.size() > 1);
        FUZZ_CHECK(plan.concatReference == message.concatReference);
    } else {
        for (int reference : plan.references) FUZZ_CHECK(reference == -1);
        FUZZ_CHECK(plan.concatReference == (plan.parts.size() > 1 ? newReference : 0));
    }
    checkResume(form, message, plan, choice);
}

void checkOutboxLines(const std::string& content) {
    const size_t first = content.find('\0');
    if (first == std::string::npos) return;
    const size_t second = content.find('\0', first + 1);
    if (second == std::string::npos) return;
    const std::string sender = content.substr(0, first);
    const std::string recipient = content.substr(first + 1, second - first - 1);
    const std::string text = content.substr(second + 1);

    const std::string lines = outboxFileText(MessageCharset::kUtf8, sender, recipient, text);
    size_t lineFeeds = 0;
    for (char c : lines) lineFeeds += c == '\n';
    FUZZ_CHECK(lineFeeds == 3 && lines.back() == '\n');
    const OutgoingMessage message = Utf8MessageForm(kMaxParts).readOutgoing(lines);
    std::u32string codes;
    if (decodeUtf8(text, codes)) {
        FUZZ_CHECK(message.text == text);
        FUZZ_CHECK(message.readingNote.empty());
    } else {
        // Not UTF-8: read as Latin-1, noted, and what comes out is UTF-8.
        FUZZ_CHECK(!message.readingNote.empty());
        FUZZ_CHECK(decodeUtf8(message.text, codes));
    }
    // A number of digits and "+" that fits its field comes back as it is.
    for (const auto& [given, read] : {std::pair<std::string, std::string>{sender, message.fields.sender},
                                      {recipient, message.fields.recipient}}) {
        if (given.size() < SmsMessage::kNumberSize &&
            given.find_first_not_of("+0123456789") == std::string::npos) {
            FUZZ_CHECK(read == given);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string content(reinterpret_cast<const char*>(data), size);
    checkFile(content, size > 0 ? data[size - 1] : 0);
    checkOutboxLines(content);
    return 0;
}
