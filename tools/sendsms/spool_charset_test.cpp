#include "tools/sendsms/spool_charset.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "util/testing/temp_dir.h"

namespace sendsms {
namespace {

constexpr MessageCharset kLatin1 = MessageCharset::kLatin1;
constexpr MessageCharset kUtf8 = MessageCharset::kUtf8;

class SpoolCharsetTest : public ::testing::Test {
  protected:
    SpoolCharsetTest() {
        mkdir(spool.c_str(), 0755);
        mkdir(otherSpool.c_str(), 0755);
        symlink(spool.c_str(), spoolLink.c_str());
    }
    // A settings file for `spoolDir` with `messages` as its [messages] group.
    std::string settingsFor(const std::string& name, const std::string& spoolDir,
                            const std::string& messages) const {
        const std::string path = dir.at(name);
        writeFileText(path, "[directories]\nspool = " + spoolDir + "\n[messages]\n" + messages);
        return path;
    }
    // The instance lock file a daemon on `settings` leaves in `spoolDir`.
    void recordDaemon(const std::string& spoolDir, const std::string& instance,
                      const std::string& settings) const {
        writeFileText(spoolDir + "/instance." + instance + ".pid", "4242\n" + settings + "\n");
    }

    TempDir dir;
    std::string spool = dir.at("spool");
    std::string otherSpool = dir.at("other");
    std::string spoolLink = dir.at("link");
    std::string noDefault = dir.at("none.ini");
};

TEST_F(SpoolCharsetTest, TakesTheDaemonsSettingsForTheSpoolElseTheLocale) {
    const std::string daemonUtf8 = settingsFor("daemon.ini", spool, "charset = utf-8\nmaxParts = 3\n");
    const std::string elsewhere = settingsFor("elsewhere.ini", otherSpool, "charset = utf-8\n");
    const std::string defaultLatin1 = settingsFor("default.ini", spool, "charset = latin1\n");
    const std::string refused = settingsFor("refused.ini", spool, "charset = utf8\n");
    struct Case {
        const char* what;
        std::string recorded;  // "" records nothing
        std::string defaultFile;
        std::string givenSpool;
        std::string codeset;
        MessageCharset charset;
        int maxParts;
        std::string from;
    } cases[] = {
        {"recorded by its daemon", daemonUtf8, noDefault, spool, "ANSI_X3.4-1968", kUtf8, 3,
         daemonUtf8},
        {"recorded, spool named through a link", daemonUtf8, noDefault, spoolLink, "", kUtf8, 3,
         daemonUtf8},
        {"recorded first, before the default file", daemonUtf8, defaultLatin1, spool, "", kUtf8,
         3, daemonUtf8},
        {"recorded file names another spool: the default file", elsewhere, defaultLatin1, spool,
         "UTF-8", kLatin1, 6, defaultLatin1},
        {"a file the daemon refuses is passed over", refused, noDefault, spool, "UTF-8", kUtf8, 6,
         ""},
        {"nothing found, UTF-8 locale", "", noDefault, spool, "UTF-8", kUtf8, 6, ""},
        {"nothing found, utf8 spelled small", "", noDefault, spool, "utf8", kUtf8, 6, ""},
        {"nothing found, C locale", "", noDefault, spool, "ANSI_X3.4-1968", kLatin1, 6, ""},
        {"nothing found, Latin-1 locale", "", noDefault, spool, "ISO-8859-1", kLatin1, 6, ""},
        {"default file for another spool", "", elsewhere, spool, "", kLatin1, 6, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        unlink((spool + "/instance.ttyUSB0.pid").c_str());
        if (!c.recorded.empty()) recordDaemon(spool, "ttyUSB0", c.recorded);
        const SpoolMessageSettings found = spoolMessageSettings(c.givenSpool, c.defaultFile, c.codeset);
        EXPECT_EQ(found.messages.charset, c.charset);
        EXPECT_EQ(found.messages.maxParts, c.maxParts);
        EXPECT_EQ(found.settingsFile, c.from);
    }
}

// What a phone shows for the GSM 7-bit codes (3GPP TS 23.038) against the
// Latin-1 text given. The pound, yen and section signs are sent as ù, Ñ
// and ¤, as a user saw on the phone; ü, ß, Ö, Ü, ä and ö are in the GSM
// alphabet.
TEST(ChangedLatin1CharactersTest, NamesEachCharacterThePhoneWouldShowAsAnotherOnce) {
    const struct {
        std::string latin1;
        std::string named;
    } cases[] = {
        {"hello, world 123", ""},
        {"Gr\xFC\xDF" "e \xD6\xDC\xE4\xF6", ""},
        // Accented letters the alphabet lacks are folded onto near ones, as
        // the README's troubleshooting says: Ä becomes A, ç becomes c.
        {"\xC4rger", "\xC3\x84 (sent as A)"},
        {"Fran\xE7ois", "\xC3\xA7 (sent as c)"},
        {"20 \xA3, 5 \xA5, \xA7 3",
         "\xC2\xA3 (sent as \xC3\xB9), \xC2\xA5 (sent as \xC3\x91), \xC2\xA7 (sent as \xC2\xA4)"},
        {"\xA3\xA3 \xA3", "\xC2\xA3 (sent as \xC3\xB9)"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(changedLatin1Characters(c.latin1), c.named) << c.latin1;
}

}  // namespace
}  // namespace sendsms
