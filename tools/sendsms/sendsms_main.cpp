// talvo-sendsms: queues one short message in the gateway's outbox.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/sendsms/message_check.h"
#include "tools/sendsms/outbox_writer.h"
#include "tools/sendsms/send_options.h"
#include "tools/sendsms/spool_location.h"

namespace {

// More than any valid text with its line end; reading stops here.
constexpr size_t kInputLimit = 4096;

int refuse(const std::string& why) {
    std::fprintf(stderr, "talvo-sendsms: %s\n", why.c_str());
    return 1;
}

int readStandardInput(std::string& text, std::string& why) {
    text.clear();
    char buffer[1024];
    while (text.size() <= kInputLimit) {
        ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
        if (n == 0) return 0;
        if (n < 0) {
            if (errno == EINTR) continue;
            why = std::string("cannot read the text from standard input: ") + std::strerror(errno);
            return -1;
        }
        text.append(buffer, static_cast<size_t>(n));
    }
    return 0;  // too long; prepareText refuses it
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
    if (checkNumber(options.number, why) != 0) return refuse(why);

    std::string given = options.text;
    if (options.textFromInput) {
        if (readStandardInput(given, why) != 0) return refuse(why);
        given = dropFinalLineEnd(given);
    }
    std::string text;
    if (prepareText(given, text, why) != 0) return refuse(why);

    std::string spool = options.spoolDir;
    if (!options.spoolGiven) {
        const std::string settings =
            options.settingsGiven ? options.settingsPath : kDefaultSettingsFile;
        if (spoolFromSettings(settings, options.settingsGiven, spool, why) != 0) {
            return refuse(why);
        }
    }
    const std::string outbox = outboxOf(spool);
    if (checkOutbox(outbox, why) != 0) return refuse(why);

    std::string name;
    if (queueMessage(outbox, outboxFileText(options.number, text), drawKernelRandomName, name,
                     why) != 0) {
        return refuse(why);
    }
    std::printf("%s\n", name.c_str());
    return 0;
}
