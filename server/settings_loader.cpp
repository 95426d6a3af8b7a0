/*
 * Fills ServerSettings by walking a fixed table that gives, for each setting, its group, key and
 * target field, and reads each entry through FileConfig in table order. Plain values are copied
 * and cut to their field's size. Path values are copied only when whole; the first one that does
 * not fit sets the result to -1 and is recorded in the refusal. maxSpoolLength limits the spool so
 * that the event log path, made from the spool and kEventLogFile, still fits EventLog's path
 * buffer.
 */
#include "server/settings_loader.h"

#include <cstring>
#include <fstream>

#include "config/file_config.h"
#include "server/event_log.h"
#include "spool/spool_paths.h"

namespace {

// One key of the settings file and the field its value goes to.
struct SettingKey {
    const char* group;
    const char* key;
    char* field;
    // Bytes in the field, terminator included, so a value takes at most size - 1 characters.
    size_t size;
    const char* defaultValue;
    // Set for deviceFile and spool, which are taken whole or refused, never cut.
    bool isPath;
};

// The longest value a path field takes whole.
int pathLimit(const SettingKey& key) {
    int limit = static_cast<int>(key.size) - 1;
    // The spool gets the smaller of two limits, its own field's and the one that leaves room for
    // the event log path under it.
    if (std::strcmp(key.key, "spool") == 0 && maxSpoolLength() < limit) limit = maxSpoolLength();
    return limit;
}

}  // namespace

int maxSpoolLength() {
    // One byte of EventLog::kPathSize is kept for the terminator, and the event log file name
    // takes its length from the rest; the test checks that the result plus the length of
    // "/logs/smslog" is 255.
    return EventLog::kPathSize - 1 - static_cast<int>(std::strlen(kEventLogFile));
}

int loadSettings(ServerSettings& settings, const char* path, SettingsRefusal* refusal) {
    int result = 0;
    std::ifstream stream(path);
    {
        FileConfig config(&stream);
        const char* currentGroup = nullptr;
        // In the order the keys are read; each group is selected from the root.
        const SettingKey keys[] = {
            {"gsmDevice", "deviceFile", settings.deviceFile, sizeof settings.deviceFile,
             ServerSettings::kDefaultDeviceFile, true},
            {"gsmDevice", "speed", settings.speed, sizeof settings.speed,
             ServerSettings::kDefaultSpeed, false},
            {"gsmDevice", "init1", settings.init1, sizeof settings.init1,
             ServerSettings::kDefaultInit, false},
            {"gsmDevice", "init2", settings.init2, sizeof settings.init2,
             ServerSettings::kDefaultInit, false},
            {"gsmDevice", "init3", settings.init3, sizeof settings.init3,
             ServerSettings::kDefaultInit, false},
            {"gsmDevice", "memorysize", settings.memorysize, sizeof settings.memorysize,
             ServerSettings::kDefaultMemorySize, false},
            {"gsmDevice", "readMode", settings.readMode, sizeof settings.readMode,
             ServerSettings::kDefaultReadMode, false},
            {"gsmDevice", "notifyCommand", settings.notifyCommand, sizeof settings.notifyCommand,
             ServerSettings::kDefaultNotifyCommand, false},
            {"gsmDevice", "pollInterval", settings.pollInterval, sizeof settings.pollInterval,
             ServerSettings::kDefaultPollInterval, false},
            {"gsmDevice", "sendPause", settings.sendPause, sizeof settings.sendPause,
             ServerSettings::kDefaultSendPause, false},
            {"phoneNumbers", "serviceCenter", settings.serviceCenter, sizeof settings.serviceCenter,
             ServerSettings::kDefaultServiceCenter, false},
            {"phoneNumbers", "phoneNumber", settings.phoneNumber, sizeof settings.phoneNumber,
             ServerSettings::kDefaultPhoneNumber, false},
            {kSpoolGroup, kSpoolKey, settings.spool, sizeof settings.spool,
             ServerSettings::kDefaultSpool, true},
        };
        for (const SettingKey& key : keys) {
            // SetCurrentPath is called only when the group changes, so the keys of one group must
            // stay together in the table, with each key reusing the last group selected.
            if (currentGroup == nullptr || std::strcmp(currentGroup, key.group) != 0) {
                config.SetCurrentPath(key.group);
                currentGroup = key.group;
            }
            const char* value = config.ReadEntry(key.key, key.defaultValue);
            if (value == nullptr) continue;  // an entry without a value keeps the default
            if (!key.isPath) {
                copySettingCut(key.field, key.size, value);
                continue;
            }
            // Worked case: a spool of maxSpoolLength() + 1 characters fails the test below, so the
            // field is left as it was and the refusal limit is maxSpoolLength().
            int limit = pathLimit(key);
            if (static_cast<int>(std::strlen(value)) <= limit) {
                copySettingWhole(key.field, key.size, value);
            } else if (result == 0) {
                result = -1;
                if (refusal != nullptr) *refusal = SettingsRefusal{key.group, key.key, limit};
            }
        }
    }
    return result;
}
