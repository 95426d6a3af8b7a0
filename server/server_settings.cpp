#include "server/server_settings.h"

#include <cstring>

void copySettingCut(char* field, size_t fieldSize, const char* text) {
    if (fieldSize == 0) return;
    size_t length = std::strlen(text);
    if (length > fieldSize - 1) length = fieldSize - 1;
    std::memcpy(field, text, length);
    field[length] = '\0';
}

bool copySettingWhole(char* field, size_t fieldSize, const char* text) {
    size_t length = std::strlen(text);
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
    messages = MessageSettings();
}
