// The settings talvo-sendsms queues a message by: the daemon's spool
// directory and its message settings (the charset of its message files, the
// most parts a text may take), from the settings file the daemon reads
// (settings/settings_file.h), with the command line over them:
//
//   -s SPOOLDIR      names the spool; its message settings are those of the
//                    daemon's settings file for that spool when it can be
//                    found, else the built-in ones with the locale's charset
//                    (tools/sendsms/spool_charset.h)
//   -c SETTINGS      names the settings file; one that cannot be read is an
//                    error. Without -c and -s the default file is read, and
//                    when it cannot be read the built-in settings stand
//   --charset, --max-parts   override the file's [messages]
//
// The spool is taken as the file gives it, whatever its length. A file the
// daemon would refuse to start with for its [messages] is refused here too:
// the message would be queued by a setting nobody reads the same way.
#ifndef TALVO_TOOLS_SENDSMS_SEND_SETTINGS_H_
#define TALVO_TOOLS_SENDSMS_SEND_SETTINGS_H_

#include <string>

#include "settings/settings.h"
#include "tools/sendsms/send_options.h"

namespace sendsms {

struct SendSettings {
    std::string spool;
    MessageSettings messages;

    // The outbox folder of the spool.
    std::string outbox() const;
};

// Fills `settings` from the options and the settings file they name
// (`defaultSettingsFile` when they name none). Returns 0, or -1 with a
// one-line reason in `why`: the file named by -c cannot be read, the file
// gives an empty spool (the folders would land at the file-system root), or
// it holds a [messages] value the daemon refuses.
// `localeCodeset` is the locale's character set for -s ("" counts as not
// UTF-8).
int sendSettingsFor(const SendOptions& options, const std::string& defaultSettingsFile,
                    SendSettings& settings, std::string& why,
                    const std::string& localeCodeset = "");

}  // namespace sendsms

#endif  // TALVO_TOOLS_SENDSMS_SEND_SETTINGS_H_
