/*
 * Tests loadSettings on files written into a temporary folder, along with the ServerSettings
 * defaults, maxSpoolLength, and the functions that turn the readMode, pollInterval and sendPause
 * texts into values. The fixture keeps one ServerSettings and one SettingsRefusal across loads, so
 * the loops reset both with setDefaults and a fresh refusal before each case. Cases cover missing
 * and empty files, group and key matching, empty values, carriage returns, syntax errors, cut
 * plain values, and path values that are taken whole or refused.
 */
#include "server/settings_loader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "util/testing/temp_dir.h"

namespace {

class SettingsLoaderTest : public ::testing::Test {
  protected:
    // Writes `text` as the settings file and loads it into `settings`.
    int load(const std::string& text) {
        writeFileText(file, text);
        return loadSettings(settings, file.c_str(), &refusal);
    }

    TempDir dir;
    std::string file = dir.at("smsconf.ini");
    ServerSettings settings;
    // Null names let a test see whether loadSettings wrote the refusal at all.
    SettingsRefusal refusal{nullptr, nullptr, 0};
};

// The phone number defaults are compared only with their own constants; their form is checked by
// the next test.
void expectDefaults(const ServerSettings& s) {
    EXPECT_STREQ(s.deviceFile, "/dev/tty0");
    EXPECT_STREQ(s.speed, "19200");
    EXPECT_STREQ(s.init1, "AT");
    EXPECT_STREQ(s.init2, "AT");
    EXPECT_STREQ(s.init3, "AT");
    EXPECT_STREQ(s.memorysize, "10");
    EXPECT_STREQ(s.serviceCenter, ServerSettings::kDefaultServiceCenter);
    EXPECT_STREQ(s.phoneNumber, ServerSettings::kDefaultPhoneNumber);
    EXPECT_STREQ(s.spool, "/var/sms");
    EXPECT_STREQ(s.readMode, "slots");
    EXPECT_STREQ(s.notifyCommand, "AT+CNMI=2,1,0,2,0");
    EXPECT_STREQ(s.pollInterval, "30");
    EXPECT_STREQ(s.sendPause, "2000");
}

TEST(ServerSettingsTest, DefaultPhoneNumbersArePlusAndElevenDigits) {
    for (const char* number :
         {ServerSettings::kDefaultServiceCenter, ServerSettings::kDefaultPhoneNumber}) {
        std::string text = number;
        ASSERT_EQ(text.size(), 12u) << text;
        EXPECT_EQ(text[0], '+');
        // Searching from position 1 returns npos only when every character after the plus is a
        // digit, so together with the size of 12 this means a plus and eleven digits.
        EXPECT_EQ(text.find_first_not_of("0123456789", 1), std::string::npos) << text;
    }
}

TEST_F(SettingsLoaderTest, MissingOrEmptyFileGivesDefaults) {
    // The missing path goes straight to loadSettings, because load would create the file first.
    EXPECT_EQ(loadSettings(settings, dir.at("none.ini").c_str(), &refusal), 0);
    expectDefaults(settings);
    EXPECT_EQ(load(""), 0);
    expectDefaults(settings);
}

TEST_F(SettingsLoaderTest, ReadsEveryKeyFromItsGroup) {
    EXPECT_EQ(load("[gsmDevice]\n"
                   "deviceFile = /dev/ttyUSB0\n"
                   "speed = 9600\n"
                   "init1 = ATZ\n"
                   "init2 = AT+CPMS=\"SM\"\n"
                   "init3 = ATE0\n"
                   "memorysize = 3\n"
                   "readMode = notify\n"
                   "notifyCommand = AT+CNMI=1,1,0,2,0\n"
                   "pollInterval = 45\n"
                   "sendPause = 250\n"
                   "[phoneNumbers]\n"
                   "serviceCenter = +36301234567\n"
                   "phoneNumber = +36209876543\n"
                   "[directories]\n"
                   "spool = /srv/sms\n"),
              0);
    EXPECT_STREQ(settings.deviceFile, "/dev/ttyUSB0");
    EXPECT_STREQ(settings.speed, "9600");
    EXPECT_STREQ(settings.init1, "ATZ");
    EXPECT_STREQ(settings.init2, "AT+CPMS=\"SM\"");
    EXPECT_STREQ(settings.init3, "ATE0");
    EXPECT_STREQ(settings.memorysize, "3");
    EXPECT_STREQ(settings.readMode, "notify");
    EXPECT_STREQ(settings.notifyCommand, "AT+CNMI=1,1,0,2,0");
    EXPECT_STREQ(settings.pollInterval, "45");
    EXPECT_STREQ(settings.sendPause, "250");
    EXPECT_STREQ(settings.serviceCenter, "+36301234567");
    EXPECT_STREQ(settings.phoneNumber, "+36209876543");
    EXPECT_STREQ(settings.spool, "/srv/sms");
}

TEST_F(SettingsLoaderTest, OneKeyLeavesTheOthersAtTheirDefaults) {
    EXPECT_EQ(load("[gsmDevice]\ndeviceFile=/dev/ttyS1\n"), 0);
    EXPECT_STREQ(settings.deviceFile, "/dev/ttyS1");
    // Putting deviceFile back to its default by hand lets expectDefaults show that no other field
    // moved.
    std::strcpy(settings.deviceFile, "/dev/tty0");
    expectDefaults(settings);
}

TEST_F(SettingsLoaderTest, KeysAreFoundWhateverTheirLetterCase) {
    EXPECT_EQ(load("[gsmDevice]\nDEVICEFILE = /dev/a\nSpeed = 4800\n"
                   "[directories]\nSPOOL = /b\n"),
              0);
    EXPECT_STREQ(settings.deviceFile, "/dev/a");
    EXPECT_STREQ(settings.speed, "4800");
    EXPECT_STREQ(settings.spool, "/b");
}

TEST_F(SettingsLoaderTest, KeyUnderTheWrongGroupOrUnknownIsIgnored) {
    // A key before any group, a key under another group, a known key under an unknown group, and
    // an unknown key are all ignored, and none of them makes the result nonzero.
    EXPECT_EQ(load("spool = /root-level\n"
                   "[gsmDevice]\nspool = /wrong\nphoneNumber = +1\n"
                   "[other]\ndeviceFile = /dev/other\n"
                   "[directories]\nunknown = 1\n"),
              0);
    expectDefaults(settings);
}

TEST_F(SettingsLoaderTest, EmptyValueEmptiesTheField) {
    // Both spellings of an empty value empty the field rather than keep the default.
    EXPECT_EQ(load("[gsmDevice]\ninit2 =\nspeed=\n"), 0);
    EXPECT_STREQ(settings.init2, "");
    EXPECT_STREQ(settings.speed, "");
    EXPECT_STREQ(settings.init1, "AT");
}

TEST_F(SettingsLoaderTest, CarriageReturnsStayInTheValues) {
    // Values are taken as text, so the carriage return of each CRLF line ending stays in the
    // value; the group lines still select their groups.
    EXPECT_EQ(load("[gsmDevice]\r\ndeviceFile = /dev/ttyS0\r\nmemorysize = 5\r\n"
                   "[directories]\r\nspool = /s\r\n"),
              0);
    EXPECT_STREQ(settings.deviceFile, "/dev/ttyS0\r");
    EXPECT_STREQ(settings.memorysize, "5\r");
    EXPECT_STREQ(settings.spool, "/s\r");
}

TEST_F(SettingsLoaderTest, SyntaxErrorKeepsTheKeysReadBeforeIt) {
    // Reading stops at "bad key = 1", so speed, which comes before it, is read, while init1, which
    // comes after it, keeps "AT", and the result is still 0.
    EXPECT_EQ(load("[gsmDevice]\nspeed = 2400\nbad key = 1\ninit1 = ATX\n"), 0);
    EXPECT_STREQ(settings.speed, "2400");
    EXPECT_STREQ(settings.init1, "AT");
}

TEST_F(SettingsLoaderTest, OverlongPlainValuesAreCut) {
    struct Case {
        const char* group;
        const char* key;
        size_t keptLength;
        const char* (*field)(const ServerSettings&);
    };
    // keptLength is how much of a 300-character value each field keeps; each field is checked
    // through its own accessor.
    const Case cases[] = {
        {"gsmDevice", "init1", 254, [](const ServerSettings& s) -> const char* { return s.init1; }},
        {"gsmDevice", "speed", 39, [](const ServerSettings& s) -> const char* { return s.speed; }},
        {"gsmDevice", "memorysize", 11,
         [](const ServerSettings& s) -> const char* { return s.memorysize; }},
        {"phoneNumbers", "phoneNumber", 39,
         [](const ServerSettings& s) -> const char* { return s.phoneNumber; }},
        {"phoneNumbers", "serviceCenter", 39,
         [](const ServerSettings& s) -> const char* { return s.serviceCenter; }},
    };
    for (const Case& c : cases) {
        settings.setDefaults();
        std::string value(300, '7');
        EXPECT_EQ(load(std::string("[") + c.group + "]\n" + c.key + " = " + value + "\n"), 0);
        EXPECT_EQ(std::string(c.field(settings)), value.substr(0, c.keptLength)) << c.key;
    }
}

TEST_F(SettingsLoaderTest, PathSettingsAreTakenWholeOrRefused) {
    struct Case {
        const char* group;
        const char* key;
        size_t length;
        bool accepted;
        int limit;
    };
    const int spoolLimit = maxSpoolLength();
    // The cases sit on both sides of each limit: a deviceFile of kDeviceFileSize - 1 characters
    // fits and one more is refused, and a spool of maxSpoolLength() fits while one more, or 300,
    // is refused with that limit.
    const Case cases[] = {
        {"gsmDevice", "deviceFile", 200, true, 0},  // the long by-id names of USB modems
        {"gsmDevice", "deviceFile", ServerSettings::kDeviceFileSize - 1, true, 0},
        {"gsmDevice", "deviceFile", ServerSettings::kDeviceFileSize, false,
         ServerSettings::kDeviceFileSize - 1},
        {"directories", "spool", static_cast<size_t>(spoolLimit), true, 0},
        {"directories", "spool", static_cast<size_t>(spoolLimit) + 1, false, spoolLimit},
        {"directories", "spool", 300, false, spoolLimit},
    };
    for (const Case& c : cases) {
        settings.setDefaults();
        refusal = SettingsRefusal{nullptr, nullptr, 0};
        // The value starts with "/" and is exactly c.length characters long.
        std::string value = "/" + std::string(c.length - 1, 'p');
        int result = load(std::string("[") + c.group + "]\n" + c.key + " = " + value + "\n");
        const char* field = std::string(c.key) == "spool" ? settings.spool : settings.deviceFile;
        if (c.accepted) {
            EXPECT_EQ(result, 0) << c.key << " " << c.length;
            EXPECT_EQ(std::string(field), value);
        } else {
            EXPECT_EQ(result, -1) << c.key << " " << c.length;
            EXPECT_STREQ(refusal.group, c.group);
            EXPECT_STREQ(refusal.key, c.key);
            EXPECT_EQ(refusal.limit, c.limit);
            // A refused value is not cut into its field, so every field, the refused one included,
            // still holds its default.
            expectDefaults(settings);  // nothing cut was taken
        }
    }
}

TEST(ServerSettingsTest, ReadModeIntervalAndPauseFromTheirTexts) {
    // readMode matches "notify" in any letter case, but not with any extra character; a pause of 0
    // is accepted, while an interval of 0 is not.
    const struct {
        const char* readMode;
        const char* pollInterval;
        const char* sendPause;
        ReadMode mode;
        int interval;
        int pause;
    } cases[] = {
        {"slots", "30", "2000", ReadMode::kSlots, 30, 2000},
        {"notify", "1", "0", ReadMode::kNotify, 1, 0},
        {"NoTiFy", "600", "150", ReadMode::kNotify, 600, 150},
        // Anything but a whole number in range keeps the built-in value.
        {"notify ", "0", "-1", ReadMode::kSlots, 30, 2000},
        {"", "", "", ReadMode::kSlots, 30, 2000},
        {"cnmi", "20s", "2000\r", ReadMode::kSlots, 30, 2000},
        {"notify\r", " 5", "1e3", ReadMode::kSlots, 30, 2000},
        {"slots", "9999999999", "9999999999", ReadMode::kSlots, 30, 2000},
    };
    for (const auto& c : cases) {
        ServerSettings settings;
        copySettingCut(settings.readMode, sizeof settings.readMode, c.readMode);
        copySettingCut(settings.pollInterval, sizeof settings.pollInterval, c.pollInterval);
        copySettingCut(settings.sendPause, sizeof settings.sendPause, c.sendPause);
        EXPECT_EQ(readModeOf(settings), c.mode) << c.readMode;
        EXPECT_EQ(pollIntervalOf(settings), c.interval) << c.pollInterval;
        EXPECT_EQ(sendPauseOf(settings), c.pause) << c.sendPause;
    }
}

TEST(MaxSpoolLengthTest, LeavesRoomForTheEventLogPath) {
    // A spool of the longest accepted length plus a tail that long fills exactly 255 characters.
    EXPECT_EQ(maxSpoolLength() + static_cast<int>(std::strlen("/logs/smslog")), 255);
    EXPECT_LE(maxSpoolLength(), ServerSettings::kSpoolSize - 1);
}

}  // namespace
