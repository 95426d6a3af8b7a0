#include "tools/sendsms/send_settings.h"

namespace sendsms {

int messageSettingsFor(const SendOptions& options, const char* settingsPath,
                       MessageSettings& settings, std::string& why) {
    settings = MessageSettings();
    std::string problem;
    if (settingsPath != nullptr && !loadMessageSettings(settingsPath, settings, problem)) {
        why = std::string("settings file ") + settingsPath + ": " + problem;
        return -1;
    }
    if (options.charsetGiven) settings.charset = options.charset;
    if (options.maxPartsGiven) settings.maxParts = options.maxParts;
    return 0;
}

}  // namespace sendsms
