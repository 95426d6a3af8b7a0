#include "tools/sendsms/send_settings.h"

#include <gtest/gtest.h>

#include <fstream>

#include "util/testing/temp_dir.h"

namespace sendsms {
namespace {

struct Given {
    bool charsetGiven;
    MessageCharset charset;
    int maxParts;  // 0: --max-parts not given
};

SendOptions optionsWith(const Given& given) {
    SendOptions options;
    options.charsetGiven = given.charsetGiven;
    options.charset = given.charset;
    options.maxPartsGiven = given.maxParts != 0;
    if (given.maxParts != 0) options.maxParts = given.maxParts;
    return options;
}

constexpr Given kNoOptions{false, MessageCharset::kLatin1, 0};
constexpr MessageCharset kLatin1 = MessageCharset::kLatin1, kUtf8 = MessageCharset::kUtf8;

TEST(MessageSettingsFor, TakesTheSettingsFileThenTheOptions) {
    TempDir temp;
    const std::string path = temp.path() + "/smsconf.ini";
    struct Case {
        const char* label;
        const char* file;  // null: no settings file read (-s)
        Given options;
        MessageCharset charset;
        int maxParts;
    } cases[] = {
        {"-s, nothing given: the built-in defaults", nullptr, kNoOptions, kLatin1, 6},
        {"-s with both options", nullptr, {true, kUtf8, 3}, kUtf8, 3},
        {"file without the group", "[directories]\nspool=/srv\n", kNoOptions, kLatin1, 6},
        {"file in UTF-8 mode", "[Messages]\nCharset = UTF-8\nmaxparts = 4\n", kNoOptions, kUtf8, 4},
        {"--charset overrides the file",
         "[messages]\ncharset = utf-8\nmaxParts = 4\n",
         {true, kLatin1, 0},
         kLatin1,
         4},
        {"--max-parts overrides the file",
         "[messages]\ncharset = utf-8\nmaxParts = 4\n",
         {false, kLatin1, 9},
         kUtf8,
         9},
    };
    for (const Case& c : cases) {
        if (c.file) std::ofstream(path) << c.file;
        MessageSettings settings;
        std::string why;
        ASSERT_EQ(messageSettingsFor(optionsWith(c.options), c.file ? path.c_str() : nullptr,
                                     settings, why),
                  0)
            << c.label << ": " << why;
        EXPECT_EQ(settings.charset, c.charset) << c.label;
        EXPECT_EQ(settings.maxParts, c.maxParts) << c.label;
    }
}

TEST(MessageSettingsFor, AMissingFileGivesTheDefaults) {
    TempDir temp;
    const std::string path = temp.path() + "/none.ini";
    MessageSettings settings;
    std::string why;
    ASSERT_EQ(messageSettingsFor(optionsWith(kNoOptions), path.c_str(), settings, why), 0);
    EXPECT_EQ(settings.charset, kLatin1);
    EXPECT_EQ(settings.maxParts, 6);
}

// The daemon would not start with such a file; the client says so rather
// than queue a message by a setting nobody reads the same way. An option
// given for the same key does not hide it.
TEST(MessageSettingsFor, RefusesAValueTheDaemonRefuses) {
    TempDir temp;
    const std::string path = temp.path() + "/smsconf.ini";
    struct Case {
        const char* file;
        Given options;
        std::string why;
    } cases[] = {
        {"[messages]\ncharset = utf8\n", kNoOptions,
         "settings file " + path +
             ": Setting charset in group messages must be latin1 or utf-8, not \"utf8\"."},
        {"[messages]\ncharset = utf8\n",
         {true, kUtf8, 0},
         "settings file " + path +
             ": Setting charset in group messages must be latin1 or utf-8, not \"utf8\"."},
        {"[messages]\nmaxParts = 256\n", kNoOptions,
         "settings file " + path +
             ": Setting maxParts in group messages must be a number from 1 to 255, not \"256\"."},
    };
    for (const Case& c : cases) {
        std::ofstream(path) << c.file;
        MessageSettings settings;
        std::string why;
        EXPECT_EQ(messageSettingsFor(optionsWith(c.options), path.c_str(), settings, why), -1)
            << c.file;
        EXPECT_EQ(why, c.why);
    }
}

}  // namespace
}  // namespace sendsms
