/*
 * Exercises FileConfig lookup on trees parsed from in-memory streams, so no config file is read
 * from disk. Most tests share the kSettings fixture: each one selects a group with SetCurrentPath
 * and then reads, records or lists names in that group only. The cases pin down case-insensitive
 * matching of groups and keys, the default pointer being handed back unchanged, recording of
 * defaults, optional environment expansion, enumerator order and capacity, and how CRLF input is
 * read. MessageCapture collects what ReportMessage prints, so messages can be compared as text.
 */
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "config/config_tree.h"
#include "config/file_config.h"
#include "config/testing/config_test_support.h"

namespace {

using config_test::DumpTree;
using config_test::MessageCapture;
using config_test::ScopedEnv;

// The root entry comes before any header; "[a/b]" creates the nested groups a and b, and "empty ="
// gives an empty value.
const char kSettings[] =
    "top = at the root\n"
    "[gsmDevice]\n"
    "deviceFile = /dev/ttyS1\n"
    "speed = 9600\n"
    "empty =\n"
    "[phoneNumbers]\n"
    "serviceCenter = +10000000000\n"
    "[a/b]\n"
    "deep = 1\n";

class LookupTest : public testing::Test {
  protected:
    // m_in is declared before m_config, so the stream exists before the constructor parses it.
    LookupTest() : m_in(kSettings), m_config(&m_in) {}

    std::istringstream m_in;
    FileConfig m_config;
};

struct ReadCase {
    const char* szGroup;
    const char* szKey;
    const char* szExpected;  // null: the default pointer itself comes back
};

TEST_F(LookupTest, ReadEntryLooksOnlyInTheCurrentGroup) {
    static const char kDefault[] = "default";
    const ReadCase kCases[] = {
        {"gsmDevice", "deviceFile", "/dev/ttyS1"},
        {"gsmDevice", "DEVICEFILE", "/dev/ttyS1"},
        {"GSMDEVICE", "Speed", "9600"},
        {"gsmDevice", "empty", ""},
        {"gsmDevice", "serviceCenter", nullptr},  // lives in another group
        {"gsmDevice", "top", nullptr},            // lives at the root
        {"phoneNumbers", "serviceCenter", "+10000000000"},
        {"", "top", "at the root"},
        {"", "deviceFile", nullptr},
        {"a", "deep", nullptr},
        {"a/b", "deep", "1"},
        {"", "a/b/deep", nullptr},  // a slash in a key is no path
        {"missingGroup", "deviceFile", nullptr},
    };
    // Each case selects its group first, so a key is found only in the group where the file placed
    // it.
    for (const ReadCase& c : kCases) {
        SCOPED_TRACE(std::string(c.szGroup) + " " + c.szKey);
        m_config.SetCurrentPath(c.szGroup);
        const char* szRead = m_config.ReadEntry(c.szKey, kDefault);
        if (c.szExpected == nullptr) {
            // Pointer equality proves the default itself is returned, not a copy with the same
            // text.
            EXPECT_EQ(kDefault, szRead);
        } else {
            EXPECT_STREQ(c.szExpected, szRead);
        }
    }
}

// Selecting a group that does not exist creates it, but an empty new group is not marked dirty.
TEST_F(LookupTest, SelectedGroupExistsAfterwardsEvenWhenEmpty) {
    m_config.SetCurrentPath("missingGroup");
    EXPECT_EQ(nullptr, m_config.ReadEntry("deviceFile", nullptr));
    EXPECT_NE(nullptr, m_config.RootGroup()->FindSubgroup("missingGroup"));
    EXPECT_FALSE(m_config.CurrentGroup()->IsDirty());
}

// The entry exists with no value, so lookup returns its null value instead of falling back to the
// default.
TEST_F(LookupTest, EntryWithoutValueYieldsNoneNotTheDefault) {
    m_config.SetCurrentPath("gsmDevice");
    m_config.CurrentGroup()->AddEntry("novalue");
    EXPECT_EQ(nullptr, m_config.ReadEntry("novalue", "default"));
}

// When recording is on, only the missing init1 is written. Once recording is off, the stored "AT"
// wins over the new default "other".
TEST_F(LookupTest, RecordDefaultsStoresMissingKeysOnly) {
    m_config.SetRecordDefaults(true);
    m_config.SetCurrentPath("gsmDevice");
    EXPECT_STREQ("/dev/ttyS1", m_config.ReadEntry("deviceFile", "/dev/tty0"));
    EXPECT_STREQ("AT", m_config.ReadEntry("init1", "AT"));
    m_config.SetRecordDefaults(false);
    EXPECT_STREQ("AT", m_config.ReadEntry("init1", "other"));
    FileConfig::ConfigEntry* pEntry = m_config.CurrentGroup()->FindEntry("init1");
    ASSERT_NE(nullptr, pEntry);
    EXPECT_TRUE(pEntry->IsLocal());
    EXPECT_TRUE(pEntry->IsDirty());
    // With recording off, a missing key leaves the tree unchanged.
    EXPECT_EQ("missing", std::string(m_config.ReadEntry("other", "missing")));
    EXPECT_EQ(nullptr, m_config.CurrentGroup()->FindEntry("other"));
}

TEST(LookupExpandTest, ExpansionIsOffUntilSwitchedOn) {
    ScopedEnv home("HOME", "/home/u");
    std::istringstream in("dir = ${HOME}/sms\n");
    FileConfig config(&in);
    EXPECT_STREQ("${HOME}/sms", config.ReadEntry("dir", nullptr));
    config.SetExpandEnvVars(true);
    EXPECT_STREQ("/home/u/sms", config.ReadEntry("dir", nullptr));
    // Expansion applies to stored values only; the default text is returned as given.
    EXPECT_STREQ("$HOME", config.ReadEntry("missing", "$HOME"));  // defaults stay as given
}

// Groups and entries are listed in file order, and the enumerator's capacity equals its count
// because the names are counted before it is allocated.
TEST_F(LookupTest, EnumeratesNamesOfTheCurrentGroupInOrder) {
    std::unique_ptr<BaseConfig::Enumerator> pGroups(m_config.EnumSubgroups());
    ASSERT_EQ(3u, pGroups->Count());
    EXPECT_STREQ("gsmDevice", (*pGroups)[0]);
    EXPECT_STREQ("phoneNumbers", (*pGroups)[1]);
    EXPECT_STREQ("a", (*pGroups)[2]);
    EXPECT_EQ(pGroups->Count(), pGroups->Capacity());

    std::unique_ptr<BaseConfig::Enumerator> pRootEntries(m_config.EnumEntries());
    ASSERT_EQ(1u, pRootEntries->Count());
    EXPECT_STREQ("top", (*pRootEntries)[0]);

    m_config.SetCurrentPath("gsmDevice");
    std::unique_ptr<BaseConfig::Enumerator> pEntries(m_config.EnumEntries());
    ASSERT_EQ(3u, pEntries->Count());
    EXPECT_STREQ("deviceFile", (*pEntries)[0]);
    EXPECT_STREQ("speed", (*pEntries)[1]);
    EXPECT_STREQ("empty", (*pEntries)[2]);
    std::unique_ptr<BaseConfig::Enumerator> pNoGroups(m_config.EnumSubgroups());
    EXPECT_EQ(0u, pNoGroups->Count());
    // A full enumerator refuses more names instead of overrunning its array.
    EXPECT_FALSE(pEntries->AddString("extra"));
    EXPECT_FALSE(pNoGroups->AddString("extra"));
}

// The leading '!' is not part of the listed name. "OPEN = 3" matches the existing "open" entry
// instead of adding a third one.
TEST(LookupEnumerateTest, ImmutableEntriesAreListedWithoutTheirMark) {
    std::istringstream in("!locked = 1\nopen = 2\nOPEN = 3\n");
    FileConfig config(&in);
    std::unique_ptr<BaseConfig::Enumerator> pEntries(config.EnumEntries());
    ASSERT_EQ(2u, pEntries->Count());
    EXPECT_STREQ("locked", (*pEntries)[0]);
    EXPECT_STREQ("open", (*pEntries)[1]);
}

// "k" and "K" count as duplicates here; "K" survives and is listed before "j".
TEST(LookupEnumerateTest, DuplicateNamesCanBeRemoved) {
    FileConfig config;
    config.CurrentGroup()->AddEntry("k");
    config.CurrentGroup()->AddEntry("K");
    config.CurrentGroup()->AddEntry("j");
    std::unique_ptr<BaseConfig::Enumerator> pEntries(config.EnumEntries());
    pEntries->RemoveDuplicates();
    ASSERT_EQ(2u, pEntries->Count());
    EXPECT_STREQ("K", (*pEntries)[0]);
    EXPECT_STREQ("j", (*pEntries)[1]);
}

// The daemon's way of reading its settings: a stream, three groups, defaults.
TEST(LookupSettingsTest, SettingsFileReadTheDaemonsWay) {
    // Each line keeps its '\r' because lines are split on '\n' only.
    std::istringstream in(
        "[gsmDevice]\r\n"
        "DeviceFile = /dev/ttyUSB0\r\n"
        "[directories]\r\n"
        "spool = /var/spool/sms\r\n");
    // The stream has no file name, so messages use the "Line %d" form.
    MessageCapture messages;
    FileConfig config(&in);
    config.SetCurrentPath("gsmDevice");
    // The key matches "DeviceFile" despite the case difference, and the value keeps the trailing
    // '\r'.
    EXPECT_STREQ("/dev/ttyUSB0\r", config.ReadEntry("deviceFile", "/dev/tty0"));
    EXPECT_STREQ("19200", config.ReadEntry("speed", "19200"));
    // phoneNumbers is absent from the stream, so selecting it creates an empty group and every
    // read returns its default.
    config.SetCurrentPath("phoneNumbers");
    EXPECT_STREQ("+1", config.ReadEntry("phoneNumber", "+1"));
    config.SetCurrentPath("directories");
    EXPECT_STREQ("/var/spool/sms\r", config.ReadEntry("spool", "/var/sms"));
    // Only the header lines report the '\r'. After an entry's '=' it becomes part of the value
    // instead.
    EXPECT_EQ(
        "Line 1: '\r' ignored after group header.\n"
        "Line 3: '\r' ignored after group header.\n",
        messages.Take());
}

TEST(LookupPathTest, GroupKeepsTheCaseItWasCreatedWith) {
    FileConfig config;
    config.SetCurrentPath("Modem/Line");
    config.WriteEntry("k", "v");
    config.SetCurrentPath("MODEM/LINE");
    // The current path keeps the caller's spelling even though the group found keeps "Modem/Line".
    EXPECT_STREQ("MODEM/LINE", config.GetCurrentPath());
    EXPECT_STREQ("v", config.ReadEntry("K", nullptr));
    // The dump shows the intermediate group as a header of its own.
    EXPECT_EQ("[Modem]\n[Modem/Line]\nk=v\n", DumpTree(config));
}

}  // namespace
