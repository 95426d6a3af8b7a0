#include "tools/sendsms/send_options.h"

#include <cstring>

namespace sendsms {

int parseSendOptions(int argc, const char* const* argv, SendOptions& options, std::string& why) {
    options = SendOptions();
    int i = 1;
    for (; i < argc; ++i) {
        const char* arg = argv[i];
        if (std::strcmp(arg, "--") == 0) {
            ++i;
            break;
        }
        if (arg[0] != '-' || arg[1] == '\0') break;
        if (std::strcmp(arg, "-h") == 0 || std::strcmp(arg, "--help") == 0) {
            options.help = true;
            return 0;
        }
        if (std::strcmp(arg, "--version") == 0) {
            options.version = true;
            return 0;
        }
        bool isSettings = std::strcmp(arg, "-c") == 0;
        bool isSpool = std::strcmp(arg, "-s") == 0;
        if (!isSettings && !isSpool) {
            why = std::string("unknown option ") + arg + " (see --help)";
            return -1;
        }
        if (i + 1 >= argc) {
            why = std::string("option ") + arg + " needs a value";
            return -1;
        }
        if (isSettings) {
            options.settingsGiven = true;
            options.settingsPath = argv[++i];
        } else {
            options.spoolGiven = true;
            options.spoolDir = argv[++i];
        }
    }
    if (options.settingsGiven && options.spoolGiven) {
        why = "give either -c SETTINGS or -s SPOOLDIR, not both";
        return -1;
    }
    if (i >= argc) {
        why = "no number given (see --help)";
        return -1;
    }
    options.number = argv[i++];
    if (i < argc) {
        options.textFromInput = std::strcmp(argv[i], "-") == 0;
        if (!options.textFromInput) options.text = argv[i];
        ++i;
    }
    if (i < argc) {
        why = "too many arguments: put the text in quotes";
        return -1;
    }
    return 0;
}

const char* sendUsage() {
    return "Usage: talvo-sendsms [-c SETTINGS | -s SPOOLDIR] NUMBER [TEXT]\n"
           "Queues a short message for the Talvo SMS gateway by writing it into the\n"
           "outbox folder of the spool. Prints the name of the queued file.\n"
           "\n"
           "  NUMBER       the recipient: an optional + followed by 1 to 20 digits\n"
           "               (blanks and dashes are ignored)\n"
           "  TEXT         one line of at most 160 characters, UTF-8, no control\n"
           "               characters; read from standard input when absent or \"-\"\n"
           "  -c SETTINGS  take the spool from this settings file\n"
           "               (default /etc/smsconf.ini, [directories] spool)\n"
           "  -s SPOOLDIR  use this spool directory; no settings file is read\n"
           "  -h, --help   show this text\n"
           "  --version    show the version\n";
}

}  // namespace sendsms
