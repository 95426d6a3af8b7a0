// ServerSettings: the daemon's settings record, nine fixed-width text fields
// filled from the settings file at start-up (see settings_loader.h), and the
// message settings (spool/message_settings.h). Every text field holds a
// zero-terminated text; numbers stay text until their users convert them
// with atoi.
#ifndef TALVO_SERVER_SERVER_SETTINGS_H_
#define TALVO_SERVER_SERVER_SETTINGS_H_

#include <cstddef>

#include "spool/message_settings.h"
#include "spool/spool_layout.h"

struct ServerSettings {
    // Widths in bytes, terminating zero included. deviceFile is wide enough
    // for the long stable names of USB modems (/dev/serial/by-id/...).
    static constexpr int kDeviceFileSize = 256;
    static constexpr int kSpeedSize = 40;
    static constexpr int kNumberSize = 40;
    static constexpr int kInitSize = 255;
    static constexpr int kSpoolSize = 255;
    static constexpr int kMemorySizeSize = 12;

    static constexpr const char* kDefaultDeviceFile = "/dev/tty0";
    static constexpr const char* kDefaultSpeed = "19200";
    static constexpr const char* kDefaultPhoneNumber = "+15550000000";
    static constexpr const char* kDefaultServiceCenter = "+15550000001";
    static constexpr const char* kDefaultInit = "AT";
    static constexpr const char* kDefaultSpool = kDefaultSpoolDir;
    static constexpr const char* kDefaultMemorySize = "10";

    char deviceFile[kDeviceFileSize];
    char speed[kSpeedSize];
    char phoneNumber[kNumberSize];
    char serviceCenter[kNumberSize];
    char init1[kInitSize];
    char init2[kInitSize];
    char init3[kInitSize];
    char spool[kSpoolSize];
    char memorysize[kMemorySizeSize];
    // The group [messages]: the charset of message files and the limits of
    // long messages.
    MessageSettings messages;

    ServerSettings() { setDefaults(); }

    // Puts every field back to its default.
    void setDefaults();
};

// Copies `text` into a field of `fieldSize` bytes, cut to fieldSize - 1
// characters when longer.
void copySettingCut(char* field, size_t fieldSize, const char* text);

// Copies `text` into a field of `fieldSize` bytes when it fits whole and
// returns true; returns false and leaves the field unchanged otherwise. Used
// for paths, which must never be cut: a cut path names another file.
bool copySettingWhole(char* field, size_t fieldSize, const char* text);

#endif  // TALVO_SERVER_SERVER_SETTINGS_H_
