// talvo-sendsms: queues one short message in the gateway's outbox, or tells
// how many parts a text takes (--count).
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "settings/settings_file.h"
#include "sms/text_parts.h"
#include "spool/message_file.h"
#include "spool/outbox_file_text.h"
#include "spool/unicode_message_file.h"
#include "tools/sendsms/delivery_wait.h"
#include "tools/sendsms/message_check.h"
#include "tools/sendsms/outbox_writer.h"
#include "tools/sendsms/send_options.h"
#include "tools/sendsms/send_settings.h"
#include "tools/sendsms/spool_charset.h"

namespace {

// Far more than any text that can be queued (255 parts) or is worth
// counting; reading stops here.
constexpr size_t kInputLimit = 1 << 20;

int refuse(const std::string& why) {
    std::fprintf(stderr, "talvo-sendsms: %s\n", why.c_str());
    return 1;
}

int readStandardInput(std::string& text, std::string& why) {
    text.clear();
    char buffer[4096];
    for (;;) {
        ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
        if (n == 0) return 0;
        if (n < 0) {
            if (errno == EINTR) continue;
            why = std::string("cannot read the text from standard input: ") + std::strerror(errno);
            return -1;
        }
        text.append(buffer, static_cast<size_t>(n));
        if (text.size() > kInputLimit) {
            why = "the text on standard input is longer than " + std::to_string(kInputLimit) +
                  " bytes";
            return -1;
        }
    }
}

// The text from the command line or standard input.
int givenText(const sendsms::SendOptions& options, std::string& text, std::string& why) {
    if (!options.textFromInput) {
        text = options.text;
        return 0;
    }
    if (readStandardInput(text, why) != 0) return -1;
    text = sendsms::dropFinalLineEnd(text);
    return 0;
}

// --count: one line, the encoding and the number of parts.
int countParts(const sendsms::SendOptions& options) {
    std::string text, why;
    if (givenText(options, text, why) != 0) return refuse(why);
    const PartPlan plan = planParts(text);
    if (!plan.validUtf8) return refuse("the text is not valid UTF-8");
    std::printf("%s\n", describePlan(plan).c_str());
    return 0;
}

// Latin-1 mode: a text some of whose characters the gateway would send as
// others is refused, naming them, unless --force.
int refuseChangedCharacters(const std::string& latin1Text, bool force, std::string& why) {
    if (force) return 0;
    const std::string changed = sendsms::changedLatin1Characters(latin1Text);
    if (changed.empty()) return 0;
    why = "in latin1 mode the gateway sends " + changed +
          "; nothing queued (--force queues it so, charset = utf-8 sends every character)";
    return -1;
}

// The file to queue, in the form the daemon's charset asks for.
int messageFile(const MessageSettings& settings, const sendsms::SendOptions& options,
                const std::string& given, std::string& fileText, std::string& why) {
    using namespace sendsms;
    if (settings.isUtf8()) {
        if (checkUnicodeText(given, settings.maxParts, why) != 0) return -1;
        return unicodeOutboxFile(options.number, given, fileText, why);
    }
    std::string text;
    if (prepareText(given, text, why) != 0) return -1;
    if (refuseChangedCharacters(text, options.force, why) != 0) return -1;
    fileText = outboxFileText(MessageCharset::kLatin1, "", options.number, text);
    return 0;
}

// --- Several recipients and the wishes of --flash, --validity and
// --no-report: one file a recipient, queued all or none.

int checkRecipients(const sendsms::SendOptions& options, std::string& why) {
    for (const std::string& number : options.recipients) {
        if (sendsms::checkNumber(number, why) == 0) continue;
        if (options.recipients.size() > 1) why += " (a text of several words goes in quotes)";
        return -1;
    }
    return 0;
}

// The file of each recipient in turn: the charset's form of the text, the
// wish lines after it.
int recipientFiles(const MessageSettings& settings, const sendsms::SendOptions& options,
                   const std::string& given, std::vector<std::string>& files, std::string& why) {
    const size_t largest = static_cast<size_t>(settings.isUtf8() ? kMaxUnicodeMessageFileBytes
                                                                 : kMaxMessageFileBytes);
    for (const std::string& number : options.recipients) {
        sendsms::SendOptions one = options;
        one.number = number;
        std::string fileText;
        if (messageFile(settings, one, given, fileText, why) != 0) return -1;
        fileText = withWishLines(fileText, options.wishes);
        if (fileText.size() > largest) {
            why = "the text makes a message file of " + std::to_string(fileText.size()) +
                  " bytes; the daemon reads at most " + std::to_string(largest);
            return -1;
        }
        files.push_back(fileText);
    }
    return 0;
}

// Queues the files and prints their names, one a line, in recipient order.
int queueFiles(const std::string& outbox, const std::vector<std::string>& files,
               std::vector<std::string>& names) {
    std::string why;
    names.assign(1, "");
    const int queued = files.size() == 1
                           ? sendsms::queueMessage(outbox, files.front(),
                                                   drawKernelRandomName, names.front(), why)
                           : sendsms::queueMessages(outbox, files, drawKernelRandomName, names,
                                                    why);
    if (queued != 0) return refuse(why);
    for (const std::string& name : names) std::printf("%s\n", name.c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace sendsms;
    SendOptions options;
    std::string why;
    if (parseSendOptions(argc, argv, options, why) != 0) return refuse(why);
    if (options.help) {
        std::fputs(sendUsage(), stdout);
        return 0;
    }
    if (options.version) {
        std::printf("talvo-sendsms %s\n", TALVO_VERSION);
        return 0;
    }
    if (options.count) return countParts(options);
    if (checkRecipients(options, why) != 0) return refuse(why);

    SendSettings settings;
    if (sendSettingsFor(options, kDefaultSettingsFile, settings, why, environmentCodeset()) != 0)
        return refuse(why);

    std::string given;
    std::vector<std::string> files;
    if (givenText(options, given, why) != 0) return refuse(why);
    if (recipientFiles(settings.messages, options, given, files, why) != 0) return refuse(why);

    const std::string outbox = settings.outbox();
    if (checkOutbox(outbox, why) != 0) return refuse(why);
    std::vector<std::string> names;
    const int queued = queueFiles(outbox, files, names);
    if (queued != 0 || !options.wait) return queued;
    std::fflush(stdout);
    return waitForDelivery(settings.spool + "/folders", names, options.waitSeconds,
                           realWaitClock(), [](const std::string& line) {
                               std::printf("%s\n", line.c_str());
                               std::fflush(stdout);
                           });
}
