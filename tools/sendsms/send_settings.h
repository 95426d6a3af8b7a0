// The message settings talvo-sendsms queues a message by: the charset of the
// daemon's message files and the most parts a text may take. They come from
// the group [messages] of the settings file the spool comes from, read as the
// daemon reads it (spool/message_settings.h); --charset and --max-parts
// override it. With -s no settings file is read and the built-in defaults
// (latin1, 6 parts) stand unless the options say otherwise.
#ifndef TALVO_TOOLS_SENDSMS_SEND_SETTINGS_H_
#define TALVO_TOOLS_SENDSMS_SEND_SETTINGS_H_

#include <string>

#include "spool/message_settings.h"
#include "tools/sendsms/send_options.h"

namespace sendsms {

// Fills `settings` from the settings file at `settingsPath` (null: none is
// read) and the options. -1 with a one-line reason when the file holds a
// value the daemon would refuse to start with; a file that cannot be read
// gives the defaults, as it does for the daemon.
int messageSettingsFor(const SendOptions& options, const char* settingsPath,
                       MessageSettings& settings, std::string& why);

}  // namespace sendsms

#endif  // TALVO_TOOLS_SENDSMS_SEND_SETTINGS_H_
