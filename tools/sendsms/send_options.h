// The command line of talvo-sendsms:
//
//   talvo-sendsms [-c SETTINGS | -s SPOOLDIR] NUMBER [TEXT]
//
// TEXT absent or "-" means the text is read from standard input. Options
// come before NUMBER; everything after NUMBER is taken literally, so a text
// may begin with "-".
#ifndef TALVO_TOOLS_SENDSMS_SEND_OPTIONS_H_
#define TALVO_TOOLS_SENDSMS_SEND_OPTIONS_H_

#include <string>

namespace sendsms {

struct SendOptions {
    bool help = false;
    bool version = false;
    bool settingsGiven = false;  // -c
    std::string settingsPath;
    bool spoolGiven = false;  // -s
    std::string spoolDir;
    std::string number;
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
