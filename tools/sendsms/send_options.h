// The command line of talvo-sendsms:
//
//   talvo-sendsms [-c SETTINGS | -s SPOOLDIR] [--charset CHARSET]
//                 [--max-parts N] [--force] [--flash] [--validity DURATION]
//                 [--no-report] [--wait[=SECONDS]] NUMBER [NUMBER...] [TEXT]
//   talvo-sendsms --count [TEXT]
//
// TEXT absent or "-" means the text is read from standard input. Options
// come before NUMBER (or TEXT with --count); everything after it is taken
// literally, so a text may begin with "-". With more than one argument
// after the options the last is the text and the others are recipients, at
// most kMaxRecipients.
#ifndef TALVO_TOOLS_SENDSMS_SEND_OPTIONS_H_
#define TALVO_TOOLS_SENDSMS_SEND_OPTIONS_H_

#include <string>
#include <vector>

#include "settings/settings.h"
#include "spool/message_wishes.h"

namespace sendsms {

// The most recipients one command queues the text for.
constexpr size_t kMaxRecipients = 100;

struct SendOptions {
    bool help = false;
    bool version = false;
    bool count = false;          // --count: tell the parts the text needs, queue nothing
    bool settingsGiven = false;  // -c
    std::string settingsPath;
    bool spoolGiven = false;  // -s
    std::string spoolDir;
    bool charsetGiven = false;  // --charset
    MessageCharset charset = MessageCharset::kLatin1;
    bool maxPartsGiven = false;  // --max-parts
    int maxParts = MessageSettings::kDefaultMaxParts;
    // --force: in latin1 mode, queue a text whose characters the gateway
    // sends as others (tools/sendsms/spool_charset.h) all the same.
    bool force = false;
    std::string number;         // the first recipient; empty with --count
    std::vector<std::string> recipients;  // every recipient, `number` first
    MessageWishes wishes;                 // --flash, --validity, --no-report
    // --wait[=SECONDS]: wait until every message queued is finally
    // reported (tools/sendsms/delivery_wait.h), at most that long.
    static constexpr int kDefaultWaitSeconds = 600;
    static constexpr int kMaxWaitSeconds = 86400;
    bool wait = false;
    int waitSeconds = kDefaultWaitSeconds;
    bool textFromInput = true;  // no TEXT, or "-"
    std::string text;
};

// Fills `options` from argv[1..argc-1]. Returns 0, or -1 with a one-line
// reason in `why` for a command line that cannot be used. With --help or
// --version the rest of the line is not checked.
int parseSendOptions(int argc, const char* const* argv, SendOptions& options, std::string& why);

// The usage text printed by --help.
const char* sendUsage();

}  // namespace sendsms

#endif  // TALVO_TOOLS_SENDSMS_SEND_OPTIONS_H_
