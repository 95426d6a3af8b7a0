#include "spool/message_settings.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "util/testing/temp_dir.h"

namespace {

struct Loaded {
    bool accepted;
    MessageSettings settings;
    std::string problem;
};

Loaded loadFrom(const std::string& text) {
    TempDir dir;
    const std::string path = dir.at("smsconf.ini");
    std::ofstream(path) << text;
    Loaded loaded{false, {}, ""};
    loaded.accepted = loadMessageSettings(path.c_str(), loaded.settings, loaded.problem);
    return loaded;
}

TEST(MessageSettingsTest, AbsentFileGroupOrKeysGiveTheDefaults) {
    MessageSettings settings;
    std::string problem;
    EXPECT_TRUE(loadMessageSettings("/nonexistent/smsconf.ini", settings, problem));
    EXPECT_EQ(settings.charset, MessageCharset::kLatin1);

    for (const char* text : {"", "[gsmDevice]\nspeed = 9600\n", "[messages]\n"}) {
        Loaded loaded = loadFrom(text);
        EXPECT_TRUE(loaded.accepted) << text;
        EXPECT_EQ(loaded.settings.charset, MessageCharset::kLatin1) << text;
        EXPECT_EQ(loaded.settings.maxParts, 6) << text;
        EXPECT_EQ(loaded.settings.partTimeoutS, 600) << text;
    }
}

TEST(MessageSettingsTest, ReadsEachKey) {
    struct Case {
        const char* text;
        MessageCharset charset;
        int maxParts;
        int partTimeoutS;
    };
    const Case cases[] = {
        {"[messages]\ncharset = utf-8\n", MessageCharset::kUtf8, 6, 600},
        {"[messages]\ncharset = UTF-8\n", MessageCharset::kUtf8, 6, 600},
        {"[messages]\ncharset = Latin1\n", MessageCharset::kLatin1, 6, 600},
        {"[messages]\nmaxParts = 1\npartTimeout = 1\n", MessageCharset::kLatin1, 1, 1},
        {"[messages]\nmaxParts = 255\npartTimeout = 86400\n", MessageCharset::kLatin1, 255,
         86400},
    };
    for (const Case& c : cases) {
        Loaded loaded = loadFrom(c.text);
        EXPECT_TRUE(loaded.accepted) << c.text << loaded.problem;
        EXPECT_EQ(loaded.settings.charset, c.charset) << c.text;
        EXPECT_EQ(loaded.settings.maxParts, c.maxParts) << c.text;
        EXPECT_EQ(loaded.settings.partTimeoutS, c.partTimeoutS) << c.text;
    }
}

TEST(MessageSettingsTest, RefusesValuesItWouldHaveToGuessAt) {
    struct Case {
        const char* text;
        const char* problem;
    };
    const Case cases[] = {
        {"[messages]\ncharset = utf8\n",
         "Setting charset in group messages must be latin1 or utf-8, not \"utf8\"."},
        {"[messages]\ncharset = iso-8859-1\n",
         "Setting charset in group messages must be latin1 or utf-8, not \"iso-8859-1\"."},
        {"[messages]\nmaxParts = 0\n",
         "Setting maxParts in group messages must be a number from 1 to 255, not \"0\"."},
        {"[messages]\nmaxParts = 256\n",
         "Setting maxParts in group messages must be a number from 1 to 255, not \"256\"."},
        {"[messages]\nmaxParts = six\n",
         "Setting maxParts in group messages must be a number from 1 to 255, not \"six\"."},
        {"[messages]\npartTimeout = 0\n",
         "Setting partTimeout in group messages must be a number of seconds from 1, not \"0\"."},
        {"[messages]\npartTimeout = -5\n",
         "Setting partTimeout in group messages must be a number of seconds from 1, not \"-5\"."},
    };
    for (const Case& c : cases) {
        Loaded loaded = loadFrom(c.text);
        EXPECT_FALSE(loaded.accepted) << c.text;
        EXPECT_EQ(loaded.problem, c.problem) << c.text;
    }
}

}  // namespace
