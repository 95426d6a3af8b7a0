/*
 * Turns the talvo-sendsms argument vector into SendOptions. parseSendOptions resets the options,
 * then walks the leading options until "--", a lone "-" or the first argument not starting with
 * "-". It handles flags itself and hands valued options and wish flags to helpers. Combinations
 * are checked only after that loop, so option order does not matter to them. The remaining
 * arguments become one optional text with --count, or recipients and text through
 * takeRecipientsAndText; sendUsage holds the help text.
 */
#include "tools/sendsms/send_options.h"

#include <cstdlib>
#include <cstring>

#include "settings/setting_values.h"

namespace sendsms {

namespace {

// "1" to "255": the part count a concatenation header can carry.
bool parseMaxParts(const char* text, int& maxParts) {
    size_t length = std::strlen(text);
    // Three digits at most keep atoi clear of overflow before the range check: "007" gives 7,
    // "256" passes the length test but not the range, and "+5" fails the digit test.
    if (length == 0 || length > 3 || std::strspn(text, "0123456789") != length) return false;
    int value = std::atoi(text);
    if (value < 1 || value > MessageSettings::kHighestMaxParts) return false;
    maxParts = value;
    return true;
}

bool takesValue(const char* arg) {
    // Only these five take the next argument as their value. A joined form such as --charset=utf-8
    // matches none of them and is reported as an unknown option.
    return std::strcmp(arg, "-c") == 0 || std::strcmp(arg, "-s") == 0 ||
           std::strcmp(arg, "--charset") == 0 || std::strcmp(arg, "--max-parts") == 0 ||
           std::strcmp(arg, "--validity") == 0;
}

// --flash and --no-report; false for any other argument.
bool takeWishFlag(const char* arg, SendOptions& options) {
    if (std::strcmp(arg, "--flash") == 0) {
        options.wishes.flash = true;
        return true;
    }
    if (std::strcmp(arg, "--no-report") == 0) {
        options.wishes.report = false;
        return true;
    }
    return false;
}

// The arguments after the options: recipients, then the text. One argument
// is the recipient alone (the text comes from standard input).
int takeRecipientsAndText(int argc, const char* const* argv, int i, SendOptions& options,
                          std::string& why) {
    if (i >= argc) {
        why = "no number given (see --help)";
        return -1;
    }
    const int last = argc - 1;
    // The last argument is the text unless it is the only one. With "prog 123 456 hi" and i = 1,
    // last = 3 and firstAfterNumbers = 3, giving recipients 123 and 456 and the text "hi". With
    // "prog 123", firstAfterNumbers = argc, so 123 stands alone and the text comes from standard
    // input.
    const int firstAfterNumbers = i == last ? argc : last;
    // Counted before anything is stored, so 101 numbers and a text are refused with recipients
    // still empty.
    if (static_cast<size_t>(firstAfterNumbers - i) > kMaxRecipients) {
        why = "more than " + std::to_string(kMaxRecipients) + " recipients";
        return -1;
    }
    for (int n = i; n < firstAfterNumbers; ++n) options.recipients.push_back(argv[n]);
    options.number = options.recipients.front();
    if (firstAfterNumbers == last) {
        // "-" keeps textFromInput true; any other last argument, even one beginning with "-", is
        // the text itself.
        options.textFromInput = std::strcmp(argv[last], "-") == 0;
        if (!options.textFromInput) options.text = argv[last];
    }
    return 0;
}

// Stores the value of the option `arg`; -1 and a reason for a value it
// cannot take.
int takeValue(const char* arg, const char* value, SendOptions& options, std::string& why) {
    if (std::strcmp(arg, "-c") == 0) {
        options.settingsGiven = true;
        options.settingsPath = value;
    } else if (std::strcmp(arg, "-s") == 0) {
        options.spoolGiven = true;
        options.spoolDir = value;
    } else if (std::strcmp(arg, "--charset") == 0) {
        if (!parseCharset(value, options.charset)) {
            why = std::string("--charset must be latin1 or utf-8, not \"") + value + "\"";
            return -1;
        }
        options.charsetGiven = true;
    } else if (std::strcmp(arg, "--validity") == 0) {
        std::string reason;
        if (!parseValidity(value, options.wishes.validityMinutes, reason)) {
            why = "--validity: " + reason;
            return -1;
        }
    } else {
        // Only --max-parts reaches this branch, because takeValue is called only for arguments
        // that takesValue accepts.
        if (!parseMaxParts(value, options.maxParts)) {
            why = std::string("--max-parts must be a number from 1 to 255, not \"") + value + "\"";
            return -1;
        }
        options.maxPartsGiven = true;
    }
    return 0;
}

bool anyQueueOption(const SendOptions& options) {
    // Every option that matters only when queueing, wishes included; parseSendOptions refuses
    // these next to --count.
    return options.settingsGiven || options.spoolGiven || options.charsetGiven ||
           options.maxPartsGiven || options.wishes.any() || options.force || options.wait;
}

}  // namespace

namespace {

bool parseWaitSeconds(const char* text, int& seconds) {
    // Six digits at most bound the value by 999999, so the sum cannot overflow int before the
    // range check. "--wait=" leaves an empty text and is refused here.
    if (*text == '\0' || std::strlen(text) > 6) return false;
    int value = 0;
    for (const char* c = text; *c != '\0'; ++c) {
        if (*c < '0' || *c > '9') return false;
        value = value * 10 + (*c - '0');
    }
    if (value < 1 || value > SendOptions::kMaxWaitSeconds) return false;
    seconds = value;
    return true;
}

}  // namespace

int parseSendOptions(int argc, const char* const* argv, SendOptions& options, std::string& why) {
    // Reset first, so a SendOptions used before carries nothing into this parse.
    options = SendOptions();
    int i = 1;
    for (; i < argc; ++i) {
        const char* arg = argv[i];
        // After "--", the next argument is positional even if it begins with "-".
        if (std::strcmp(arg, "--") == 0) {
            ++i;
            break;
        }
        // A lone "-" ends the options as well, so with --count it can stand for standard input.
        if (arg[0] != '-' || arg[1] == '\0') break;
        // Returns before later arguments are looked at, so "--help --bogus" succeeds while
        // "--bogus --help" fails on the unknown option.
        if (std::strcmp(arg, "-h") == 0 || std::strcmp(arg, "--help") == 0) {
            options.help = true;
            return 0;
        }
        if (std::strcmp(arg, "--version") == 0) {
            options.version = true;
            return 0;
        }
        if (std::strcmp(arg, "--count") == 0) {
            options.count = true;
            continue;
        }
        if (takeWishFlag(arg, options)) continue;
        if (std::strcmp(arg, "--force") == 0) {
            options.force = true;
            continue;
        }
        // Matches "--wait" and "--wait=N" but not "--waiting", whose seventh character is neither
        // the end nor '='; that argument falls through to the unknown-option error. A bare --wait
        // keeps kDefaultWaitSeconds.
        if (std::strncmp(arg, "--wait", 6) == 0 && (arg[6] == '\0' || arg[6] == '=')) {
            options.wait = true;
            if (arg[6] == '=' && !parseWaitSeconds(arg + 7, options.waitSeconds)) {
                why = std::string("--wait takes a number of seconds from 1 to ") +
                      std::to_string(SendOptions::kMaxWaitSeconds) + ", not \"" + (arg + 7) + "\"";
                return -1;
            }
            continue;
        }
        if (!takesValue(arg)) {
            why = std::string("unknown option ") + arg + " (see --help)";
            return -1;
        }
        if (i + 1 >= argc) {
            why = std::string("option ") + arg + " needs a value";
            return -1;
        }
        if (takeValue(arg, argv[i + 1], options, why) != 0) return -1;
        // Skips the value just consumed so that it is not read as an option.
        ++i;
    }
    // Checked after the loop, so "--no-report --wait" and "--wait --no-report" are refused alike.
    if (options.wait && !options.wishes.report) {
        why = "--wait needs the delivery report that --no-report turns off";
        return -1;
    }
    if (options.settingsGiven && options.spoolGiven) {
        why = "give either -c SETTINGS or -s SPOOLDIR, not both";
        return -1;
    }
    if (options.count && anyQueueOption(options)) {
        why = "--count takes no other option, only the text";
        return -1;
    }
    if (!options.count) return takeRecipientsAndText(argc, argv, i, options, why);
    // --count takes at most one argument, the text or "-"; with none, textFromInput stays true.
    if (i < argc) {
        options.textFromInput = std::strcmp(argv[i], "-") == 0;
        if (!options.textFromInput) options.text = argv[i];
        ++i;
    }
    // A second word means the text was not quoted, as in --count hello world.
    if (i < argc) {
        why = "too many arguments: put the text in quotes";
        return -1;
    }
    return 0;
}

const char* sendUsage() {
    return "Usage: talvo-sendsms [-c SETTINGS | -s SPOOLDIR] [--charset CHARSET]\n"
           "                     [--max-parts N] [--force] NUMBER [TEXT]\n"
           "       talvo-sendsms [OPTIONS] [--flash] [--validity DURATION] [--no-report]\n"
           "                     NUMBER [NUMBER...] TEXT\n"
           "       talvo-sendsms --count [TEXT]\n"
           "Queues a short message for the Talvo SMS gateway by writing it into the\n"
           "outbox folder of the spool. Prints the name of the queued file.\n"
           "\n"
           "  NUMBER       the recipient: an optional + followed by 1 to 20 digits\n"
           "               (blanks and dashes are ignored)\n"
           "               several numbers: one message file each, all queued or\n"
           "               none; the last argument is then the text (\"-\" for\n"
           "               standard input); at most 100 numbers\n"
           "  TEXT         the message, UTF-8; read from standard input when absent\n"
           "               or \"-\" (one line end at its end is dropped)\n"
           "               latin1: one line of at most 160 Latin-1 characters, no\n"
           "               control characters\n"
           "               utf-8: any characters, line breaks allowed, no other\n"
           "               control characters, at most maxParts parts\n"
           "  -c SETTINGS  take the spool, charset and maxParts from this settings file\n"
           "               (default /etc/smsconf.ini: [directories] spool,\n"
           "               [messages] charset and maxParts)\n"
           "  -s SPOOLDIR  use this spool directory, with the charset and maxParts of\n"
           "               the settings file its daemon runs on when it can be found,\n"
           "               else the built-in ones with the locale's charset\n"
           "  --charset CHARSET\n"
           "               latin1 or utf-8, the charset of the daemon's message files;\n"
           "               overrides the settings file\n"
           "  --max-parts N\n"
           "               the most parts (1 to 255) a text may take in utf-8 mode;\n"
           "               overrides the settings file (default 6 with -s)\n"
           "  --flash      a flash message (class 0): shown at once, not stored\n"
           "  --validity DURATION\n"
           "               how long the network tries to deliver: a number and m, h,\n"
           "               d or w (30m, 12h, 1d, 1w), 1m to 63w; goes out rounded\n"
           "               up to the next period the network's format holds\n"
           "  --no-report  ask for no delivery report\n"
           "  --wait[=SECONDS]\n"
           "               after queueing, wait (600 s by default) until the daemon's\n"
           "               delivery tracking (reportWindow) reports every message:\n"
           "               prints NAME and delivered, failed or pending; exit status\n"
           "               0 all delivered, 1 one failed, 3 the time ran out\n"
           "  --force      in latin1 mode, queue a text even though the gateway sends\n"
           "               some of its characters as others (without it, they are\n"
           "               named and nothing is queued)\n"
           "  --count      print how the text goes out in utf-8 mode, its encoding and\n"
           "               number of parts (e.g. \"GSM 7-bit, 2 parts\"); queue nothing\n"
           "  -h, --help   show this text\n"
           "  --version    show the version\n";
}

}  // namespace sendsms
