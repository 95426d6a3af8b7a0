/*
 * Tests sendSettingsFor against a real settings file in a temporary directory. The fixture writes
 * INI text to that file and builds SendOptions that name it with -c, name no file, or name a spool
 * with -s; Given supplies the --charset and --max-parts part. The tables check where spool,
 * charset and maxParts come from. Separate tests cover a missing file, an empty spool, over-long
 * paths, refused [messages] values and the outbox path.
 */
#include "tools/sendsms/send_settings.h"

#include <gtest/gtest.h>

#include <fstream>

#include "util/testing/temp_dir.h"

namespace sendsms {
namespace {

struct Given {
    bool charsetGiven;
    MessageCharset charset;
    // 0 stands for "not given" here, just as the parser refuses 0 for --max-parts.
    int maxParts;  // 0: --max-parts not given
};

// The charset in kNoOptions is ignored, because charsetGiven is false.
constexpr Given kNoOptions{false, MessageCharset::kLatin1, 0};
constexpr MessageCharset kLatin1 = MessageCharset::kLatin1, kUtf8 = MessageCharset::kUtf8;

class SendSettingsTest : public ::testing::Test {
  protected:
    // Options naming the settings file with -c (or none with `named` false).
    SendOptions withFile(const Given& given, bool named = true) const {
        // When named is false, settingsGiven stays false and sendSettingsFor reads the default
        // file passed to it instead.
        SendOptions options = withOptions(given);
        options.settingsGiven = named;
        if (named) options.settingsPath = file;
        return options;
    }
    // Options naming the spool with -s.
    SendOptions withSpool(const Given& given, const std::string& spool) const {
        SendOptions options = withOptions(given);
        options.spoolGiven = true;
        options.spoolDir = spool;
        return options;
    }
    // Each write opens a temporary ofstream that truncates the file, so every case replaces the
    // content of the previous one.
    void write(const std::string& content) const { std::ofstream(file) << content; }

    TempDir temp;
    // file and missing are declared after temp, so they are built once the directory exists.
    // missing is never written and so never exists.
    std::string file = temp.at("smsconf.ini");
    std::string missing = temp.at("none.ini");

  private:
    static SendOptions withOptions(const Given& given) {
        SendOptions options;
        options.charsetGiven = given.charsetGiven;
        options.charset = given.charset;
        options.maxPartsGiven = given.maxParts != 0;
        // When the count is not given, maxParts keeps the SendOptions default.
        if (given.maxParts != 0) options.maxParts = given.maxParts;
        return options;
    }
};

// The cases show group and key names read regardless of case, spaces allowed around "=", and each
// option overriding only its own key.
TEST_F(SendSettingsTest, TakesTheSettingsFileThenTheOptions) {
    struct Case {
        const char* label;
        // In -s cases the default file passed is missing and localeCodeset defaults to "", which
        // counts as not UTF-8; that explains the expected latin1 and 6 parts.
        const char* file;  // null: -s /srv/given, no settings file read
        Given options;
        const char* spool;
        MessageCharset charset;
        int maxParts;
    } cases[] = {
        {"-s, nothing given: the built-in defaults", nullptr, kNoOptions, "/srv/given", kLatin1, 6},
        {"-s with both options", nullptr, {true, kUtf8, 3}, "/srv/given", kUtf8, 3},
        {"file without the groups", "[gsmDevice]\ndeviceFile=/dev/ttyUSB0\n", kNoOptions,
         "/var/sms", kLatin1, 6},
        {"file with the spool only", "[directories]\nspool=/srv\n", kNoOptions, "/srv", kLatin1, 6},
        {"file in UTF-8 mode",
         "[Directories]\nSPOOL=/srv/sms\n[Messages]\nCharset = UTF-8\nmaxparts = 4\n", kNoOptions,
         "/srv/sms", kUtf8, 4},
        {"--charset overrides the file",
         "[messages]\ncharset = utf-8\nmaxParts = 4\n",
         {true, kLatin1, 0},
         "/var/sms",
         kLatin1,
         4},
        {"--max-parts overrides the file",
         "[messages]\ncharset = utf-8\nmaxParts = 4\n",
         {false, kLatin1, 9},
         "/var/sms",
         kUtf8,
         9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Cases without a file leave the previous content in place, but they use -s, so the file
        // is not read.
        if (c.file) write(c.file);
        SendSettings settings;
        std::string why;
        ASSERT_EQ(sendSettingsFor(c.file ? withFile(c.options) : withSpool(c.options, "/srv/given"),
                                  missing, settings, why),
                  0)
            << why;
        EXPECT_EQ(settings.spool, c.spool);
        EXPECT_EQ(settings.messages.charset, c.charset);
        EXPECT_EQ(settings.messages.maxParts, c.maxParts);
    }
}

// Unnamed with a missing default, the built-in settings stand. Named with -c and missing, it is an
// error even though the default passed then is the real file.
TEST_F(SendSettingsTest, AMissingFileIsAnErrorOnlyWhenNamedWithC) {
    SendSettings settings;
    std::string why;
    ASSERT_EQ(sendSettingsFor(withFile(kNoOptions, false), missing, settings, why), 0) << why;
    EXPECT_EQ(settings.spool, "/var/sms");
    EXPECT_EQ(settings.messages.charset, kLatin1);
    EXPECT_EQ(settings.messages.maxParts, 6);

    SendOptions named = withFile(kNoOptions);
    named.settingsPath = missing;
    EXPECT_EQ(sendSettingsFor(named, file, settings, why), -1);
    // ENOENT as text from std::strerror.
    EXPECT_EQ(why, "cannot read settings file " + missing + ": No such file or directory");
}

// An empty spool would put the folders at the file-system root, so it is refused.
TEST_F(SendSettingsTest, RefusesAnEmptySpool) {
    write("[directories]\nspool=\n");
    SendSettings settings;
    std::string why;
    EXPECT_EQ(sendSettingsFor(withFile(kNoOptions), missing, settings, why), -1);
    EXPECT_EQ(why, "settings file " + file + " gives an empty spool directory");
}

// The daemon refuses a spool that long (it leaves no room for its own
// paths) and a device path that long; the client needs neither refusal to
// queue a message where the file says.
TEST_F(SendSettingsTest, TakesPathsTheDaemonRefusesAsWritten) {
    // 300 characters in all, which the daemon refuses; the client keeps the path exactly as
    // written.
    const std::string longPath = "/" + std::string(299, 'p');
    write("[gsmDevice]\ndeviceFile = " + longPath + "\n[directories]\nspool = " + longPath + "\n");
    SendSettings settings;
    std::string why;
    ASSERT_EQ(sendSettingsFor(withFile(kNoOptions), missing, settings, why), 0) << why;
    EXPECT_EQ(settings.spool, longPath);
}

// The daemon would not start with such a file; the client says so rather
// than queue a message by a setting nobody reads the same way. An option
// given for the same key does not hide it.
TEST_F(SendSettingsTest, RefusesAMessagesValueTheDaemonRefuses) {
    struct Case {
        const char* file;
        Given options;
        std::string why;
    } cases[] = {
        {"[messages]\ncharset = utf8\n", kNoOptions,
         "settings file " + file +
             ": Setting charset in group messages must be latin1 or utf-8, not \"utf8\"."},
        {"[messages]\ncharset = utf8\n",
         {true, kUtf8, 0},
         "settings file " + file +
             ": Setting charset in group messages must be latin1 or utf-8, not \"utf8\"."},
        {"[messages]\nmaxParts = 256\n", kNoOptions,
         "settings file " + file +
             ": Setting maxParts in group messages must be a number from 1 to 255, not \"256\"."},
    };
    for (const Case& c : cases) {
        write(c.file);
        SendSettings settings;
        std::string why;
        EXPECT_EQ(sendSettingsFor(withFile(c.options), missing, settings, why), -1) << c.file;
        EXPECT_EQ(why, c.why);
    }
}

// A plain TEST, because the outbox needs no file.
TEST(SendSettingsOutbox, IsTheOutboxFolderOfTheSpool) {
    SendSettings settings;
    settings.spool = "/var/sms";
    EXPECT_EQ(settings.outbox(), "/var/sms/folders/outbox");
}

}  // namespace
}  // namespace sendsms
