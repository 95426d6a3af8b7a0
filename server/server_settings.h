// ServerSettings: the daemon's settings record, fixed-width text fields
// filled from the settings file at start-up (see settings_loader.h), and the
// message settings (spool/message_settings.h). Every text field holds a
// zero-terminated text; numbers stay text until their users convert them
// (atoi, or the readers at the end of this header).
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
    static constexpr int kNumberFieldSize = 12;  // readMode, pollInterval, sendPause

    static constexpr const char* kDefaultDeviceFile = "/dev/tty0";
    static constexpr const char* kDefaultSpeed = "19200";
    static constexpr const char* kDefaultPhoneNumber = "+15550000000";
    static constexpr const char* kDefaultServiceCenter = "+15550000001";
    static constexpr const char* kDefaultInit = "AT";
    static constexpr const char* kDefaultSpool = kDefaultSpoolDir;
    static constexpr const char* kDefaultMemorySize = "10";
    static constexpr const char* kDefaultReadMode = "slots";
    static constexpr const char* kDefaultNotifyCommand = "AT+CNMI=2,1,0,2,0";
    static constexpr const char* kDefaultPollInterval = "30";
    static constexpr const char* kDefaultSendPause = "2000";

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
    char readMode[kNumberFieldSize];
    char notifyCommand[kInitSize];
    char pollInterval[kNumberFieldSize];
    char sendPause[kNumberFieldSize];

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

// How the daemon learns of received messages (readMode): kSlots reads slots
// 1 to memorysize on every pass; kNotify has the phone announce them
// (notifyCommand) and otherwise checks the store every pollInterval seconds.
enum class ReadMode { kSlots, kNotify };

// readMode: "notify" (any letter case) is kNotify; anything else kSlots.
ReadMode readModeOf(const ServerSettings& settings);
// pollInterval in seconds: a whole number from 1 up; any other text gives 30.
int pollIntervalOf(const ServerSettings& settings);
// sendPause in milliseconds: a whole number from 0 up; any other text gives 2000.
int sendPauseOf(const ServerSettings& settings);

#endif  // TALVO_SERVER_SERVER_SETTINGS_H_
