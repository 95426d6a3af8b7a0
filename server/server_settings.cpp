/*
 * Fills the settings record with its defaults and turns its text fields into the values the daemon
 * uses: a read mode, a poll interval and a send pause. Each number falls back to its default when
 * the text is not a plain whole number in range. The two copy helpers put text into the
 * fixed-width fields: one cuts the text to fit, the other refuses it whole.
 */
#include "server/server_settings.h"

#include <strings.h>

#include <cstdlib>
#include <cstring>

namespace {

// `text` as a whole number from `low` up (digits only, at most 9 of them),
// or `fallback`.
int wholeNumberOr(const char* text, int low, int fallback) {
    size_t length = std::strlen(text);
    // Nine digits at most keep atoi within a 32-bit int, since 999999999 fits. Text such as "",
    // "-5", "12a" or a ten-digit number gives `fallback`.
    if (length == 0 || length > 9 || std::strspn(text, "0123456789") != length) return fallback;
    int value = std::atoi(text);
    // With `low` 1, a pollInterval of "0" passes the digit check but still gives the default, 30.
    return value >= low ? value : fallback;
}

}  // namespace

void copySettingCut(char* field, size_t fieldSize, const char* text) {
    // A zero-size field has no room even for the terminating zero, so it is left untouched.
    if (fieldSize == 0) return;
    size_t length = std::strlen(text);
    if (length > fieldSize - 1) length = fieldSize - 1;
    std::memcpy(field, text, length);
    field[length] = '\0';
}

bool copySettingWhole(char* field, size_t fieldSize, const char* text) {
    size_t length = std::strlen(text);
    // The length plus one counts the terminating zero, so a 255-character text does not fit a
    // 255-byte field and is refused.
    if (length + 1 > fieldSize) return false;
    std::memcpy(field, text, length + 1);
    return true;
}

void ServerSettings::setDefaults() {
    copySettingCut(deviceFile, sizeof deviceFile, kDefaultDeviceFile);
    copySettingCut(speed, sizeof speed, kDefaultSpeed);
    copySettingCut(phoneNumber, sizeof phoneNumber, kDefaultPhoneNumber);
    copySettingCut(serviceCenter, sizeof serviceCenter, kDefaultServiceCenter);
    copySettingCut(init1, sizeof init1, kDefaultInit);
    copySettingCut(init2, sizeof init2, kDefaultInit);
    copySettingCut(init3, sizeof init3, kDefaultInit);
    copySettingCut(spool, sizeof spool, kDefaultSpool);
    copySettingCut(memorysize, sizeof memorysize, kDefaultMemorySize);
    // The message settings are reset by default-constructing them rather than by copying text.
    messages = MessageSettings();
    copySettingCut(readMode, sizeof readMode, kDefaultReadMode);
    copySettingCut(notifyCommand, sizeof notifyCommand, kDefaultNotifyCommand);
    copySettingCut(pollInterval, sizeof pollInterval, kDefaultPollInterval);
    copySettingCut(sendPause, sizeof sendPause, kDefaultSendPause);
}

ReadMode readModeOf(const ServerSettings& settings) {
    return strcasecmp(settings.readMode, "notify") == 0 ? ReadMode::kNotify : ReadMode::kSlots;
}

int pollIntervalOf(const ServerSettings& settings) {
    return wholeNumberOr(settings.pollInterval, 1, std::atoi(ServerSettings::kDefaultPollInterval));
}

int sendPauseOf(const ServerSettings& settings) {
    return wholeNumberOr(settings.sendPause, 0, std::atoi(ServerSettings::kDefaultSendPause));
}
