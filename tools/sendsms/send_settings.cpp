/*
 * Builds the SendSettings a message is queued by. With -s, the spool is taken as given and its
 * message settings come from spoolMessageSettings; otherwise they are read from the -c file or the
 * default file. --charset and --max-parts are then laid over either result. A file is refused for
 * an empty spool or for a refused [messages] value; an unreadable file is refused only when -c
 * named it.
 */
#include "tools/sendsms/send_settings.h"

#include <algorithm>
#include <cstring>

#include "settings/settings_file.h"
#include "spool/spool_layout.h"
#include "tools/sendsms/spool_charset.h"

namespace sendsms {

namespace {

// The spool and [messages] of the settings file at `path`.
int fromSettingsFile(const std::string& path, bool named, SendSettings& settings,
                     std::string& why) {
    // kAnySpoolLength lets a spool path of any length through.
    const SettingsFile file = readSettingsFile(path, kAnySpoolLength);
    // An unnamed file that cannot be opened is not an error; the spool and messages then come from
    // what readSettingsFile returns, which in the tests is /var/sms, latin1 and 6 parts.
    if (!file.opened && named) {
        why = "cannot read settings file " + path + ": " + std::strerror(file.openError);
        return -1;
    }
    if (file.settings.spool.empty()) {
        why = "settings file " + path + " gives an empty spool directory";
        return -1;
    }
    // Only refusals in the messages group count here. A refused device path or spool length
    // elsewhere in the file does not stop queueing.
    const auto refused = std::find_if(
        file.problems.begin(), file.problems.end(), [](const SettingsProblem& problem) {
            return problem.severity == SettingsProblem::Severity::kRefused &&
                   problem.group == "messages";
        });
    if (refused != file.problems.end()) {
        why = "settings file " + path + ": " + refused->text;
        return -1;
    }
    settings.spool = file.settings.spool;
    settings.messages = file.settings.messages;
    return 0;
}

}  // namespace

// The parts are joined as they are, with no separator added: "/var/sms" gives
// "/var/sms/folders/outbox".
std::string SendSettings::outbox() const { return spool + kOutboxFolder; }

int sendSettingsFor(const SendOptions& options, const std::string& defaultSettingsFile,
                    SendSettings& settings, std::string& why,
                    const std::string& localeCodeset) {
    // The settings are reset first, so no value from an earlier use of the object survives.
    settings = SendSettings();
    if (options.spoolGiven) {
        settings.spool = options.spoolDir;
        settings.messages =
            spoolMessageSettings(options.spoolDir, defaultSettingsFile, localeCodeset).messages;
    } else {
        const std::string& path =
            options.settingsGiven ? options.settingsPath : defaultSettingsFile;
        if (fromSettingsFile(path, options.settingsGiven, settings, why) != 0) return -1;
    }
    // The overrides come after the refusal check, so a --charset given on the command line does
    // not hide a refused charset in the file.
    if (options.charsetGiven) settings.messages.charset = options.charset;
    if (options.maxPartsGiven) settings.messages.maxParts = options.maxParts;
    return 0;
}

}  // namespace sendsms
