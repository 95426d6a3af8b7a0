/*
 * Tests of how FileConfig finds, merges and writes its files: a system-wide file under a settable
 * directory and the user's file under HOME. The fixture points HOME and the system-wide directory
 * at temporary directories, so each test writes files there, builds a configuration from a base
 * name and checks the resulting tree, messages and written text. Destroying a FileConfig flushes
 * it, which several tests check by reading the user's file after a scope closes.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>

#include "config/config_tree.h"
#include "config/file_config.h"
#include "config/testing/config_test_support.h"

namespace {

using config_test::DumpTree;
using config_test::FileExists;
using config_test::MessageCapture;
using config_test::ReadFile;
using config_test::ScopedEnv;
using config_test::TempDir;
using config_test::WriteFile;

// A temporary HOME and a temporary system-wide directory; base names carry
// a prefix no real file uses.
class ConfigFilesTest : public testing::Test {
  protected:
    // m_home is declared after both directories, so they exist before HOME is pointed at one and
    // are still there when HOME is restored.
    ConfigFilesTest() : m_home("HOME", m_homeDir.Path().c_str()) {
        // The trailing slash is needed because the directory is joined directly to the file name,
        // as the "/etc/" default shows.
        FileConfig::SetGlobalConfigDir((m_etcDir.Path() + "/").c_str());
    }
    // Null restores the default "/etc/", so later tests do not see the temporary directory.
    ~ConfigFilesTest() override { FileConfig::SetGlobalConfigDir(nullptr); }

    std::string Etc(const std::string& name) const { return m_etcDir.File(name); }
    std::string Home(const std::string& name) const { return m_homeDir.File(name); }

    TempDir m_homeDir;
    TempDir m_etcDir;
    ScopedEnv m_home;
};

// Changes the working directory for one test and goes back afterwards.
class ScopedWorkingDir {
  public:
    explicit ScopedWorkingDir(const std::string& path) {
        char szOld[4096];
        // If the old directory cannot be read, m_old stays empty and the destructor leaves the
        // working directory alone.
        if (getcwd(szOld, sizeof szOld) != nullptr) m_old = szOld;
        EXPECT_EQ(0, chdir(path.c_str()));
    }
    ~ScopedWorkingDir() {
        if (!m_old.empty()) {
            EXPECT_EQ(0, chdir(m_old.c_str()));
        }
    }

  private:
    std::string m_old;
};

TEST_F(ConfigFilesTest, PathsFollowTheBaseName) {
    struct {
        const char* szBase;
        bool bUseSubDir;
        std::string global;
        std::string local;
    } kCases[] = {
        {"talvotest-smsconf.ini", false, Etc("talvotest-smsconf.ini"),
         Home(".talvotest-smsconf.ini")},
        {"talvotest-myapp", false, Etc("talvotest-myapp.conf"), Home(".talvotest-myapp")},
        {"talvotest-sub", true, Etc("talvotest-sub.conf"), Home(".talvotest-sub/config")},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.szBase);
        FileConfig config(c.szBase, false, c.bUseSubDir);
        EXPECT_EQ(c.global, config.GlobalConfigFile());
        EXPECT_EQ(c.local, config.LocalConfigFile());
    }
    struct stat info;
    // Asking for the sub-directory form creates that directory under HOME.
    ASSERT_EQ(0, stat(Home(".talvotest-sub").c_str(), &info));
    EXPECT_TRUE(S_ISDIR(info.st_mode));
}

TEST(ConfigFilesDefaultTest, SystemWideFilesLiveUnderEtc) {
    TempDir home;
    ScopedEnv env("HOME", home.Path().c_str());
    FileConfig::SetGlobalConfigDir(nullptr);
    EXPECT_STREQ("/etc/", FileConfig::GlobalConfigDir());
    FileConfig config;
    config.LoadFile(home.File("talvotest-none-7c1e.ini").c_str());
    EXPECT_EQ(home.File("talvotest-none-7c1e.ini"), config.BaseName());
    // The default directory is joined as text, so an absolute base name yields "/etc/" followed by
    // the whole path.
    EXPECT_EQ("/etc/" + home.File("talvotest-none-7c1e.ini"), config.GlobalConfigFile());
}

TEST_F(ConfigFilesTest, SystemWideValuesAreNeverCopiedToTheUsersFile) {
    WriteFile(Etc("talvotest-sys.ini"), "[gsmDevice]\ndeviceFile = /dev/ttyS0\nspeed = 19200\n");
    {
        FileConfig config("talvotest-sys.ini");
        EXPECT_TRUE(config.IsOk());
        config.SetCurrentPath("gsmDevice");
        EXPECT_STREQ("/dev/ttyS0", config.ReadEntry("deviceFile", nullptr));
        // Reading leaves the tree unchanged, so neither the flush nor the destructor writes a
        // user's file.
        EXPECT_FALSE(config.RootGroup()->IsDirty());
        EXPECT_TRUE(config.Flush(false));
        EXPECT_FALSE(FileExists(Home(".talvotest-sys.ini")));
    }
    EXPECT_FALSE(FileExists(Home(".talvotest-sys.ini")));  // nor on destruction
    {
        FileConfig config("talvotest-sys.ini");
        config.SetCurrentPath("gsmDevice");
        config.WriteEntry("speed", "9600");
        EXPECT_TRUE(config.Flush(false));
        // Only the changed entry, under its group header, reaches the user's file; deviceFile
        // stays in the system-wide file and is still read from there.
        EXPECT_EQ("[gsmDevice]\nspeed = 9600\n", ReadFile(Home(".talvotest-sys.ini")));
    }
    FileConfig again("talvotest-sys.ini");
    again.SetCurrentPath("gsmDevice");
    EXPECT_STREQ("9600", again.ReadEntry("speed", nullptr));
    EXPECT_STREQ("/dev/ttyS0", again.ReadEntry("deviceFile", nullptr));
}

TEST_F(ConfigFilesTest, UsersFileOverridesExceptImmutableEntries) {
    WriteFile(Etc("talvotest-over.conf"), "a = system\n!b = system\nc = system\n");
    WriteFile(Home(".talvotest-over"), "a = user\nb = user\nd = user\n");
    MessageCapture messages;
    FileConfig config("talvotest-over");
    // The "!" prefix in the system-wide file makes "b" immutable: the user's value is refused with
    // a message, while "a" is overridden and "d" added.
    EXPECT_EQ("a=user\n!b=system\nc=system\nd=user\n", DumpTree(config));
    EXPECT_EQ("attempt to change an immutable entry 'b' ignored.\n", messages.Take());
    EXPECT_TRUE(config.RootGroup()->FindEntry("a")->IsLocal());
    EXPECT_FALSE(config.RootGroup()->FindEntry("c")->IsLocal());
}

TEST_F(ConfigFilesTest, LocalOnlySkipsTheSystemWideFile) {
    WriteFile(Etc("talvotest-lo.conf"), "a = system\n");
    WriteFile(Home(".talvotest-lo"), "b = user\n");
    // The second argument skips the system-wide file, so only the user's entries are read.
    FileConfig config("talvotest-lo", true);
    EXPECT_EQ("b=user\n", DumpTree(config));
    EXPECT_TRUE(config.IsOk());
}

TEST_F(ConfigFilesTest, SyntaxErrorsNameTheFile) {
    struct {
        const char* szCase;
        const char* szSystem;  // null: no such file
        const char* szUser;
        bool bOk;
        const char* szTree;
        // Reading a file stops at its first error, keeping what came before, and the other file is
        // still read; IsOk is true when at least one file parses. A stray word after a header only
        // warns, and no files at all give IsOk false with no message.
        std::string messages;
    } kCases[] = {
        {"error in the system-wide file, user's file still read", "a = 1\nbroken\nb = 2\n",
         "c = 3\n", true, "a=1\nc=3\n",
         "file '" + Etc("talvotest-err.conf") + "': expected '=' at line 2.\n"},
        {"error in the user's file keeps the system-wide result", "a = 1\n", "[c\n", true, "a=1\n",
         "file '" + Home(".talvotest-err") + "': unexpected character at line 1 (missing ']'?)\n"},
        {"both files fail", "[a\n", "x\n", false, "",
         "file '" + Etc("talvotest-err.conf") +
             "': unexpected character at line 1 (missing ']'?)\n"
             "file '" +
             Home(".talvotest-err") + "': expected '=' at line 1.\n"},
        {"text after a header", nullptr, "[g] stray\n", true, "[g]\n",
         "file '" + Home(".talvotest-err") + "', line 1: 'stray' ignored after group header.\n"},
        {"no files at all", nullptr, nullptr, false, "", ""},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.szCase);
        // Both files are removed first so no case sees the files of the one before.
        std::remove(Etc("talvotest-err.conf").c_str());
        std::remove(Home(".talvotest-err").c_str());
        if (c.szSystem != nullptr) WriteFile(Etc("talvotest-err.conf"), c.szSystem);
        if (c.szUser != nullptr) WriteFile(Home(".talvotest-err"), c.szUser);
        MessageCapture messages;
        FileConfig config("talvotest-err");
        EXPECT_EQ(c.bOk, config.IsOk() != 0);
        EXPECT_EQ(c.szTree, DumpTree(config));
        EXPECT_EQ(c.messages, messages.Take());
    }
}

TEST_F(ConfigFilesTest, DestructionWritesTheUsersFileBackWithItsComments) {
    WriteFile(Home(".talvotest-back.ini"),
              "# settings of the modem\n"
              "[gsmDevice] ; the phone\n"
              "deviceFile=/dev/ttyS1\n"
              "\n"
              "   \n"
              "# line speed\n"
              "speed = 9600\n"
              "# the end\n");
    {
        FileConfig config("talvotest-back.ini");
        config.SetCurrentPath("gsmDevice");
        config.WriteEntry("speed", "19200");
        config.SetCurrentPath("phoneNumbers");
        config.WriteEntry("phoneNumber", "+12345678901");
    }
    // Comment lines, the whitespace-only line and the comment after the header survive, the empty
    // line is dropped, "deviceFile=" gains spaces around "=", and the new group goes before the
    // final comment.
    EXPECT_EQ(
        "# settings of the modem\n"
        "[gsmDevice] ; the phone\n"
        "deviceFile = /dev/ttyS1\n"
        "   \n"
        "# line speed\n"
        "speed = 19200\n"
        "[phoneNumbers]\n"
        "phoneNumber = +12345678901\n"
        "# the end\n",
        ReadFile(Home(".talvotest-back.ini")));
}

TEST_F(ConfigFilesTest, FlushOfTheCurrentGroupOnly) {
    WriteFile(Home(".talvotest-cur"), "top = 1\n[gsmDevice]\nspeed = 9600\n[other]\nx = 1\n");
    FileConfig config("talvotest-cur");
    config.SetCurrentPath("gsmDevice");
    // Flushing only the current group leaves just that group in the user's file; "top" and
    // "[other]" are gone.
    EXPECT_TRUE(config.Flush(true));
    EXPECT_EQ("[gsmDevice]\nspeed = 9600\n", ReadFile(Home(".talvotest-cur")));
    config.SetCurrentPath("");
}

TEST_F(ConfigFilesTest, DeletedEntriesLeaveTheUsersFile) {
    WriteFile(Home(".talvotest-del"), "[a/b]\nk = 1\n[c]\nj = 2\n");
    {
        FileConfig config("talvotest-del");
        config.SetCurrentPath("a/b");
        EXPECT_TRUE(config.DeleteEntry("k"));
    }
    // Deleting the only entry of "a/b" removes its header from the user's file too.
    EXPECT_EQ("[c]\nj = 2\n", ReadFile(Home(".talvotest-del")));
}

TEST_F(ConfigFilesTest, SubDirectoryHoldsTheUsersFile) {
    {
        FileConfig config("talvotest-app", false, true);
        config.WriteEntry("k", "v");
    }
    EXPECT_EQ("k = v\n", ReadFile(Home(".talvotest-app/config")));
    FileConfig again("talvotest-app", false, true);
    EXPECT_STREQ("v", again.ReadEntry("k", nullptr));
}

TEST_F(ConfigFilesTest, MissingHomeMeansTheCurrentDirectory) {
    WriteFile(Home(".talvotest-nohome"), "k = v\n");
    // The working directory is the temporary HOME, so "./" paths land there once HOME is unset.
    ScopedWorkingDir cwd(m_homeDir.Path());
    ScopedEnv noHome("HOME", nullptr);
    const std::string kMessage =
        "can't find user's HOME, looking for config file in current directory.\n";
    MessageCapture messages;
    {
        FileConfig config("talvotest-nohome");
        EXPECT_STREQ("./.talvotest-nohome", config.LocalConfigFile());
        EXPECT_STREQ("v", config.ReadEntry("k", nullptr));
        config.WriteEntry("k", "changed");
        // Each lookup of the user's file repeats the message: two by now, and one more from the
        // flush on destruction.
        EXPECT_EQ(kMessage + kMessage, messages.Take());
    }
    EXPECT_EQ(kMessage, messages.Take());  // the flush on destruction looks again
    EXPECT_EQ("k = changed\n", ReadFile(Home(".talvotest-nohome")));
}

TEST_F(ConfigFilesTest, LoadFileReadsOneFileAndFlushesToTheUsersFile) {
    WriteFile(Home("talvotest-load.ini"), "# c\n[g]\nk = 1\n");
    ScopedWorkingDir cwd(m_homeDir.Path());
    {
        std::istringstream in("old = 1\n");
        FileConfig config(&in);
        config.LoadFile("talvotest-load.ini");
        EXPECT_TRUE(config.IsOk());
        // LoadFile replaces the tree read from the stream, so "old" is gone; the comment before
        // "[g]" stays with the group, shown in braces by DumpTree.
        EXPECT_EQ("[g] {# c\\n}\nk=1\n", DumpTree(config));
        EXPECT_STREQ("talvotest-load.ini", config.BaseName());
        config.SetCurrentPath("g");
        config.WriteEntry("k", "2");
    }
    // The loaded file stays as it was; the change goes to the dot-prefixed user's file named after
    // the base name.
    EXPECT_EQ("# c\n[g]\nk = 1\n", ReadFile(Home("talvotest-load.ini")));
    EXPECT_EQ("# c\n[g]\nk = 2\n", ReadFile(Home(".talvotest-load.ini")));
}

TEST_F(ConfigFilesTest, LoadFileOfAMissingFileGivesAnEmptyTree) {
    FileConfig config;
    config.WriteEntry("k", "v");
    // Loading a missing file clears the entry written before and sets IsOk to false.
    config.LoadFile(Home("talvotest-missing.ini").c_str());
    EXPECT_FALSE(config.IsOk());
    EXPECT_EQ("", DumpTree(config));
}

TEST_F(ConfigFilesTest, OverlongPathsAreRefused) {
    // A base name as long as the path buffer cannot fit with any directory or the terminator.
    std::string longName(FileConfig::kPathSize, 'n');
    MessageCapture messages;
    {
        FileConfig config(longName.c_str());
        EXPECT_FALSE(config.IsOk());
        config.WriteEntry("k", "v");
        EXPECT_FALSE(config.Flush(false));
    }
    std::string text = messages.Take();
    const std::string kRefused =
        "path of the config file '" + longName + "' is too long, file ignored.\n";
    // system-wide and user's file at construction, the explicit flush, the
    // flush on destruction
    EXPECT_EQ(kRefused + kRefused + kRefused + kRefused, text);
}

TEST_F(ConfigFilesTest, OverlongHomeIsRefused) {
    // A HOME of kPathSize - 7 characters plus "/.talvotest-x/config" exceeds the buffer, so no
    // user's file path is set.
    std::string longHome = "/" + std::string(FileConfig::kPathSize - 8, 'h');
    ScopedEnv home("HOME", longHome.c_str());
    MessageCapture messages;
    FileConfig config("talvotest-x", true, true);
    EXPECT_EQ(nullptr, config.LocalConfigFile());
    EXPECT_NE(std::string::npos, messages.Take().find("is too long, file ignored."));
}

TEST_F(ConfigFilesTest, PathOfExactlyTheBufferSizeLessOneFits) {
    // HOME + "/." + name fills the buffer to its last byte.
    std::string name = "talvotest-fit";
    // The leading "/" of HOME and the "/." separator take three bytes and the terminator one, so
    // HOME, "/." and the 13-character name add up to kPathSize - 1.
    std::string home = "/" + std::string(FileConfig::kPathSize - 1 - 3 - name.size(), 'h');
    ScopedEnv env("HOME", home.c_str());
    FileConfig config(name.c_str(), true);
    ASSERT_NE(nullptr, config.LocalConfigFile());
    EXPECT_EQ(static_cast<size_t>(FileConfig::kPathSize - 1),
              std::string(config.LocalConfigFile()).size());
    // A system-wide directory of kPathSize characters cannot be stored, so SetGlobalConfigDir
    // returns false.
    EXPECT_FALSE(FileConfig::SetGlobalConfigDir(std::string(FileConfig::kPathSize, 'd').c_str()));
}

TEST_F(ConfigFilesTest, UnwritableUsersFileFailsTheFlush) {
    // HOME names a directory that does not exist, so writing the user's file fails and Flush
    // reports it.
    ScopedEnv home("HOME", Home("no/such/dir").c_str());
    FileConfig config("talvotest-ro");
    config.WriteEntry("k", "v");
    EXPECT_FALSE(config.Flush(false));
}

TEST_F(ConfigFilesTest, ConfigurationsWithoutABaseNameWriteNoFile) {
    std::istringstream in("k = v\n");
    FileConfig fromStream(&in);
    EXPECT_FALSE(fromStream.Flush(false));
    FileConfig empty;
    empty.WriteEntry("k", "v");
    EXPECT_FALSE(empty.Flush(false));
    EXPECT_EQ(nullptr, empty.LocalConfigFile());
    EXPECT_EQ(nullptr, empty.GlobalConfigFile());
    // Neither configuration has a base name, so nothing is written under HOME.
    EXPECT_TRUE(std::filesystem::is_empty(m_homeDir.Path()));
}

}  // namespace
