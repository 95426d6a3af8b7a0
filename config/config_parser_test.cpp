/*
 * Table-driven tests of how FileConfig parses a configuration stream. Each ParseCase is fed
 * through an istringstream into a FileConfig, whose constructor does the parse. CheckParse then
 * compares the OK flag, the DumpTree rendering, every reported message and the comment left
 * pending, and checks that the root is the current group again. Separate tests cover the lines
 * kept for entries and for the stop, the line-length limit, very long comment blocks and deep
 * nesting. Others cover the marks parsed entries get, missing streams, ReadLogicalLine on its own,
 * ParseLine without a stream and reading through istreamx.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "config/config_tree.h"
#include "config/file_config.h"
#include "config/istreamx.h"
#include "config/testing/config_test_support.h"

namespace {

using config_test::DumpTree;
using config_test::MessageCapture;
using config_test::TempDir;
using config_test::Visible;

struct ParseCase {
    // Label that SCOPED_TRACE attaches to any failed check of this case.
    const char* szCase;
    std::string input;
    // Expected IsOk result; false in these tables whenever the parse stopped on a syntax error or
    // an overlong line.
    bool bOk;
    std::string tree;        // DumpTree of the result
    const char* szMessages;  // everything reported, in order
    const char* szPending;   // comment left pending at the end, or null
};

// Parses c.input and checks each observable result; all checks are EXPECT, so one mismatch does
// not hide the others.
void CheckParse(const ParseCase& c) {
    SCOPED_TRACE(c.szCase);
    // Created before the FileConfig so that messages reported while its constructor parses are
    // collected; Take returns them as one string, one line per message.
    MessageCapture messages;
    std::istringstream in(c.input);
    FileConfig config(&in);
    // IsOk returns a Bool, so it is turned into bool before comparing.
    EXPECT_EQ(c.bOk, config.IsOk() != 0);
    EXPECT_EQ(c.tree, DumpTree(config));
    EXPECT_EQ(c.szMessages, messages.Take());
    // Both sides pass through Visible before comparing, and the expectation may be null.
    EXPECT_EQ(Visible(c.szPending), Visible(config.PendingComment()));
    // Whatever headers the input selected, parsing must end with the root as current group and an
    // empty current path.
    EXPECT_EQ(config.RootGroup(), config.CurrentGroup());
    EXPECT_STREQ("", config.GetCurrentPath());
}

TEST(ConfigParserTest, EntriesAndGroups) {
    // Keys and group names match ignoring case, so '[G]' merges into '[g]' and 'K=2' replaces
    // 'k=1'. A nested header also creates its parents, and an empty header returns to the root. In
    // '../x/../..' the first '..' is above the root, 'x/..' cancels out and the last '..' is again
    // above the root, so two messages are reported and k lands in the root. Blanks after '=' are
    // skipped; trailing blanks are kept unless the value is only blanks.
    const ParseCase kCases[] = {
        {"group and entry", "[gsmDevice]\ndeviceFile = /dev/ttyS1\n", true,
         "[gsmDevice]\ndeviceFile=/dev/ttyS1\n", "", nullptr},
        {"no blanks around =", "[gsmDevice]\ndeviceFile=/dev/ttyS1\n", true,
         "[gsmDevice]\ndeviceFile=/dev/ttyS1\n", "", nullptr},
        {"entries at the root", "a = 1\n  b\t=\t2\n", true, "a=1\nb=2\n", "", nullptr},
        {"trailing blanks belong to the value", "speed = 9600  \n", true, "speed=9600  \n", "",
         nullptr},
        {"no trailing comment on entry lines", "speed = 9600 ; fast\n", true, "speed=9600 ; fast\n",
         "", nullptr},
        {"empty name", "=x\n", true, "=x\n", "", nullptr},
        {"empty value", "k =\nl=   \n", true, "k=\nl=\n", "", nullptr},
        {"slash in a key is part of the name", "a/b = 1\n", true, "a/b=1\n", "", nullptr},
        {"all key characters", "_/-.*%Az9 = v\n", true, "_/-.*%Az9=v\n", "", nullptr},
        {"nested header", "[a/b]\nk = 1\n", true, "[a]\n[a/b]\nk=1\n", "", nullptr},
        {"header names keep their blanks", "[ gsmDevice ]\nk=1\n", true, "[ gsmDevice ]\nk=1\n", "",
         nullptr},
        {"headers are taken from the root", "[a]\n[b]\nk=1\n", true, "[a]\n[b]\nk=1\n", "",
         nullptr},
        {"empty header selects the root", "[g]\n[]\nk=1\n", true, "k=1\n[g]\n", "", nullptr},
        {"header path is normalised", "[a/./b//c/..]\nk=1\n", true, "[a]\n[a/b]\nk=1\n", "",
         nullptr},
        {"'..' above the root", "[../x/../..]\nk=1\n", true, "k=1\n",
         "extra '..' in the path '../x/../..'.\n"
         "extra '..' in the path '../x/../..'.\n",
         nullptr},
        {"repeated header merges", "[g]\na=1\n[h]\n[G]\nb=2\n", true, "[g]\na=1\nb=2\n[h]\n", "",
         nullptr},
        {"repeated key replaces", "k=1\nK=2\n", true, "k=2\n", "", nullptr},
        {"values are not expanded", "home=$HOME\n", true, "home=$HOME\n", "", nullptr},
        {"group name characters", "[_/-!.*% @#$^&(){}?+<>;:]\n", true,
         "[_]\n[_/-!.*% @#$^&(){}?+<>;:]\n", "", nullptr},
    };
    for (const ParseCase& c : kCases) CheckParse(c);
}

TEST(ConfigParserTest, ImmutableEntries) {
    // 'speed = 19200' finds the immutable entry made by '!speed', so its value is refused with a
    // message. In these cases a name with a bang gets a new entry, so '!k=2' after '!k=1' adds a
    // second one. 'k=3' finds the mutable k made first, since lookups return the first match.
    const ParseCase kCases[] = {
        {"bang marks an immutable entry", "!speed = 9600\nspeed = 19200\n", true, "!speed=9600\n",
         "attempt to change an immutable entry 'speed' ignored.\n", nullptr},
        {"a second bang makes a second entry", "!k=1\n!k=2\n", true, "!k=1\n!k=2\n", "", nullptr},
        {"mutable first, then immutable", "k=1\n!k=2\nk=3\n", true, "k=3\n!k=2\n", "", nullptr},
    };
    for (const ParseCase& c : kCases) CheckParse(c);
}

TEST(ConfigParserTest, ValuesAreDecoded) {
    // Quotes are removed and the blanks inside them kept. A quote in the middle of a value is
    // reported as an invalid string and the quotes are dropped, giving 'abcd'. A carriage return
    // is reported as ignored text after a header but stays in an entry's value.
    const ParseCase kCases[] = {
        {"quoted blanks", "k = \"  two\"\n", true, "k=  two\n", "", nullptr},
        {"escaped tab", "k = a\\tb\n", true, "k=a\\tb\n", "", nullptr},
        {"stray quote", "k = \"ab\"cd\n", true, "k=abcd\n",
         "invalid string '\"ab\"cd' in configuration file.\n", nullptr},
        {"carriage returns stay", "[g]\r\nspeed = 9600\r\n", true, "[g]\nspeed=9600\\r\n",
         "Line 1: '\r' ignored after group header.\n", nullptr},
    };
    for (const ParseCase& c : kCases) CheckParse(c);
}

TEST(ConfigParserTest, Comments) {
    // Comment lines and blank-only lines are collected and attached to the next entry or header,
    // which DumpTree shows in braces with newlines escaped; entirely empty lines are dropped. A
    // comment after a header goes to the next entry, or stays pending when there is none. Comments
    // still collected at the end stay pending, the last one gaining a newline. A backslash joins
    // the next line into the comment, so 'swallowed = 1' makes no entry.
    const ParseCase kCases[] = {
        {"comment before an entry", "# speed of the line\n; second\nspeed=1\n", true,
         "speed=1 {# speed of the line\\n; second\\n}\n", "", nullptr},
        {"comment before a header", "  # modem\n[g]\nk=1\n", true, "[g] {  # modem\\n}\nk=1\n", "",
         nullptr},
        {"trailing header comment goes to the next entry", "[gsmDevice] ; modem settings\nk=1\n",
         true, "[gsmDevice]\nk=1 { ; modem settings\\n}\n", "", nullptr},
        {"tab before a trailing header comment", "[g]\t# c\n", true, "[g]\n", "", "\t# c\n"},
        {"empty lines are dropped, blank lines kept", "\n   \n\nk=1\n", true, "k=1 {   \\n}\n", "",
         nullptr},
        {"comment at the end stays pending", "k=1\n# tail\n\n# end", true, "k=1\n", "",
         "# tail\n# end\n"},
        {"comment line continued by a backslash", "# note \\\nswallowed = 1\nk=2\n", true,
         "k=2 {# note  swallowed = 1\\n}\n", "", nullptr},
        {"repeated key, each with a comment", "# one\nk=1\n# two\nk=2\n", true,
         "k=2 {# one\\n# two\\n}\n", "", nullptr},
        {"repeated header, each with a comment", "# one\n[g]\n# two\n[G]\nk=1\n", true,
         "[g] {# one\\n# two\\n}\nk=1\n", "", nullptr},
        {"comment only", "# just this\n", true, "", "", "# just this\n"},
    };
    for (const ParseCase& c : kCases) CheckParse(c);
}

TEST(ConfigParserTest, SyntaxErrorsStopTheParse) {
    const ParseCase kCases[] = {
        {"missing '=' on line 1", "my key = 1\nk = 2\n", false, "", "Expected '=' at line 1.\n",
         nullptr},
        {"entries before the error remain", "[g]\na = 1\n\nno equals here\nb = 2\n", false,
         "[g]\na=1\n", "Expected '=' at line 4.\n", nullptr},
        {"missing ']'", "a=1\n[abc\nb=2\n", false, "a=1\n",
         "Unexpected character at line 2 (missing ']'?)\n", nullptr},
        {"'=' is no group name character", "[a=b]\n", false, "",
         "Unexpected character at line 1 (missing ']'?)\n", nullptr},
        {"text after a header is ignored", "[gsmDevice] x y\nk=1\n", true, "[gsmDevice]\nk=1\n",
         "Line 1: 'x y' ignored after group header.\n", nullptr},
        {"joined lines count once", "a = 1\\\n2\nb = 3\\\n  4\nbad\n", false, "a=1 2\nb=3   4\n",
         "Expected '=' at line 3.\n", nullptr},
        {"key character run ends at a blank", "a b = 1\n", false, "", "Expected '=' at line 1.\n",
         nullptr},
    };
    for (const ParseCase& c : kCases) CheckParse(c);
}

// Where a parse stopped, and the line each entry's value came from, as the
// syntax messages number lines (a joined line counts once).
TEST(ConfigParserTest, LinesOfEntriesAndOfTheStop) {
    struct Case {
        const char* szCase;
        std::string input;
        // FailedLine after the parse; 0 when the whole stream was read.
        int nFailedLine;
        const char* szKey;  // in group g
        // Expected Line() of that entry.
        int nKeyLine;
    };
    const Case kCases[] = {
        {"read to the end", "# c\n[g]\n\nk = 1\n", 0, "k", 4},
        {"missing '='", "[g]\nk = 1\nbad\nl = 2\n", 3, "k", 2},
        {"missing ']'", "[g]\n\nk=1\n[h\n", 4, "k", 3},
        {"a repeated key keeps its last line", "[g]\nk=1\nK=2\n", 0, "k", 3},
        {"joined lines count once", "[g]\na = 1\\\n2\nk = 3\nbad", 4, "k", 3},
        {"overlong line", "[g]\nk=1\n" + std::string(FileConfig::kLineSize, 'x') + "\n", 3,
         "k", 2},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.szCase);
        MessageCapture messages;
        std::istringstream in(c.input);
        FileConfig config(&in);
        EXPECT_EQ(c.nFailedLine, config.FailedLine());
        // Every input puts its key in group g, which exists even when the parse stopped later.
        const FileConfig::ConfigGroup* pGroup = config.RootGroup()->FindSubgroup("g");
        ASSERT_NE(nullptr, pGroup);
        const FileConfig::ConfigEntry* pEntry = pGroup->FindEntry(c.szKey);
        ASSERT_NE(nullptr, pEntry);
        EXPECT_EQ(c.nKeyLine, pEntry->Line());
    }
}

TEST(ConfigParserTest, EntriesTheProgramWritesHaveNoLine) {
    std::istringstream in("[g]\nk = 1\n");
    FileConfig config(&in);
    config.SetCurrentPath("g");
    ASSERT_TRUE(config.WriteEntry("new", "2"));
    EXPECT_EQ(0, config.RootGroup()->FindSubgroup("g")->FindEntry("new")->Line());
    EXPECT_EQ(2, config.RootGroup()->FindSubgroup("g")->FindEntry("k")->Line());
}

TEST(ConfigParserTest, StreamEnds) {
    // A final line without a newline is parsed and checked like any other; a backslash at the very
    // end still becomes a blank, giving 'x '.
    const ParseCase kCases[] = {
        {"empty stream", "", true, "", "", nullptr},
        {"last line without a newline", "a=1\nb=2", true, "a=1\nb=2\n", "", nullptr},
        {"last line without a newline is checked", "a=1\nbad", false, "a=1\n",
         "Expected '=' at line 2.\n", nullptr},
        {"backslash on the last line", "a=x\\", true, "a=x \n", "", nullptr},
        {"backslash before the end", "a=x\\\n", true, "a=x \n", "", nullptr},
    };
    for (const ParseCase& c : kCases) CheckParse(c);
}

TEST(ConfigParserTest, LineLengthLimit) {
    const int kMax = FileConfig::kLineSize - 1;  // 10,247
    // 'k=' plus kMax - 2 characters is exactly kMax long, the longest line accepted; tooLong is
    // one character more.
    std::string fits = "k=" + std::string(kMax - 2, 'x');
    std::string tooLong = "k=" + std::string(kMax - 1, 'x');
    // A backslash-newline counts as one blank in the joined line: 2 + 5000 + 1 + (kMax - 5003) =
    // kMax, so joinedFits is at the limit and joinedTooLong, with one more 'y', is over it.
    std::string joinedFits = "k=" + std::string(5000, 'x') + "\\\n" + std::string(kMax - 5003, 'y');
    std::string joinedTooLong =
        "k=" + std::string(5000, 'x') + "\\\n" + std::string(kMax - 5002, 'y');
    // 3 * kMax + 1 characters: comment lines are held to the same limit.
    std::string hugeComment = "#" + std::string(3 * kMax, 'c');
    // Overlong lines stop the parse without any message and leave nothing pending.
    const ParseCase kCases[] = {
        {"physical line of the maximum length", "a=1\n" + fits + "\nb=2\n", true,
         "a=1\nk=" + std::string(kMax - 2, 'x') + "\nb=2\n", "", nullptr},
        {"maximum length on the last line", fits, true, "k=" + std::string(kMax - 2, 'x') + "\n",
         "", nullptr},
        {"physical line one too long", "a=1\n" + tooLong + "\nb=2\n", false, "a=1\n", "", nullptr},
        {"one too long on the last line", tooLong, false, "", "", nullptr},
        {"joined line of the maximum length", joinedFits + "\nb=2\n", true,
         "k=" + std::string(5000, 'x') + " " + std::string(kMax - 5003, 'y') + "\nb=2\n", "",
         nullptr},
        {"joined line one too long", "a=1\n" + joinedTooLong + "\nb=2\n", false, "a=1\n", "",
         nullptr},
        {"very long comment", hugeComment + "\nb=2\n", false, "", "", nullptr},
    };
    for (const ParseCase& c : kCases) CheckParse(c);
}

TEST(ConfigParserTest, LongCommentBlocksAreKeptWhole) {
    std::string block;
    for (int n = 0; n < 20000; ++n) block += "# comment line " + std::to_string(n) + "\n";
    // The 20000-line block before k becomes its comment and the same block after it stays pending;
    // both are compared whole, so neither may be shortened.
    std::istringstream in(block + "k = 1\n" + block);
    FileConfig config(&in);
    ASSERT_NE(nullptr, config.RootGroup()->Entries());
    EXPECT_EQ(block, config.RootGroup()->Entries()->Comment());
    EXPECT_EQ(block, config.PendingComment());
}

TEST(ConfigParserTest, DeeplyNestedHeaderIsHandled) {
    std::string path;
    // A path of 5000 nested groups, each named 'g'.
    for (int n = 0; n < 5000; ++n) path += n == 0 ? "g" : "/g";
    std::istringstream in("[" + path + "]\nk = deep\n");
    FileConfig config(&in);
    EXPECT_TRUE(config.IsOk());
    config.SetCurrentPath(path.c_str());
    EXPECT_STREQ("deep", config.ReadEntry("k", nullptr));
    std::ostringstream out;
    // Only the deepest group holds an entry, so only its header is written, followed by the entry
    // in 'key = value' form.
    EXPECT_TRUE(config.WriteTo(out, false));
    EXPECT_EQ("[" + path + "]\nk = deep\n", out.str());
}

TEST(ConfigParserTest, ValuesFromAStreamAreLocalAndMarked) {
    std::istringstream in("[g]\nk=1\n");
    FileConfig config(&in);
    FileConfig::ConfigGroup* pGroup = config.RootGroup()->FindSubgroup("g");
    ASSERT_NE(nullptr, pGroup);
    FileConfig::ConfigEntry* pEntry = pGroup->FindEntry("k");
    ASSERT_NE(nullptr, pEntry);
    // Values read from a stream are local, so the entry is marked and SetDirty carries the mark to
    // its group and the root.
    EXPECT_TRUE(pEntry->IsLocal());
    EXPECT_TRUE(pEntry->IsDirty());
    EXPECT_TRUE(pGroup->IsDirty());
    EXPECT_TRUE(config.RootGroup()->IsDirty());
}

TEST(ConfigParserTest, NullOrFailedStreamGivesAnEmptyConfiguration) {
    MessageCapture messages;
    // The cast picks the constructor taking a stream pointer; a null stream gives a configuration
    // that is not OK.
    FileConfig none(static_cast<std::istream*>(nullptr));
    EXPECT_FALSE(none.IsOk());
    EXPECT_EQ("", DumpTree(none));

    TempDir dir;
    // Opening a file that does not exist leaves the ifstream failed.
    std::ifstream missing(dir.File("does-not-exist"));
    FileConfig failed(&missing);
    EXPECT_FALSE(failed.IsOk());
    EXPECT_EQ("", DumpTree(failed));
    // Neither case reports any message.
    EXPECT_EQ("", messages.Take());
}

TEST(ConfigParserTest, ReadLogicalLineJoinsContinuedLines) {
    std::istringstream in("one \\\n  two\\\nthree\nfour\\\n\nfive\n");
    char szLine[64];
    FileConfig::ReadLogicalLine(in, szLine, sizeof szLine, '\n');
    // 'one ' plus a blank for the backslash-newline plus '  two' gives four blanks before 'two',
    // and the next join adds one blank before 'three'.
    EXPECT_STREQ("one    two three", szLine);
    FileConfig::ReadLogicalLine(in, szLine, sizeof szLine, '\n');
    // 'four' with a backslash joined to the empty line that follows leaves a trailing blank.
    EXPECT_STREQ("four ", szLine);
    FileConfig::ReadLogicalLine(in, szLine, sizeof szLine, '\n');
    EXPECT_STREQ("five", szLine);
    // Reading up to each newline leaves the stream usable.
    EXPECT_TRUE(in.good());
}

TEST(ConfigParserTest, ReadLogicalLineNeverWritesPastTheBuffer) {
    // The buffer sits inside a larger one whose tail must stay untouched.
    char szArea[32];
    // Fills the area with '#' so any byte written beyond the 8 given to ReadLogicalLine shows up.
    std::memset(szArea, '#', sizeof szArea);
    std::istringstream in("abc\\\ndefgh\\\nijklmnop\n");
    FileConfig::ReadLogicalLine(in, szArea, 8, '\n');
    // The joined line 'abc defgh' and more does not fit in 8 bytes, which sets the stream's fail
    // state.
    EXPECT_TRUE(in.fail());
    // Whatever was kept is terminated inside the 8 bytes.
    EXPECT_LT(std::strlen(szArea), 8u);
    for (size_t n = 8; n < sizeof szArea; ++n) EXPECT_EQ('#', szArea[n]) << n;
}

TEST(ConfigParserTest, ParseLineDirectly) {
    MessageCapture messages;
    FileConfig config;
    EXPECT_TRUE(config.ParseLine("[g]"));
    EXPECT_TRUE(config.ParseLine("k = v"));
    EXPECT_FALSE(config.ParseLine("broken"));
    EXPECT_EQ("[g]\nk=v\n", DumpTree(config));
    EXPECT_EQ("Expected '=' at line 0.\n", messages.Take());
}

TEST(ConfigParserTest, IstreamxWrapsAnyStreamBuffer) {
    std::stringbuf buffer("[g]\nk = from a buffer\n");
    // istreamx reads from the given stream buffer, and FileConfig parses it like any istream.
    istreamx in(&buffer);
    FileConfig config(&in);
    EXPECT_TRUE(config.IsOk());
    config.SetCurrentPath("g");
    EXPECT_STREQ("from a buffer", config.ReadEntry("k", nullptr));
}

}  // namespace
