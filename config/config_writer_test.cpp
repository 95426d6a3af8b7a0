/*
 * Checks how FileConfig writes a tree back and how its delete and prune calls change that tree.
 * Most tests are tables of WriteCase: each case parses its input from a string stream, applies an
 * optional change, writes the whole tree with WriteTo and compares both the text and every
 * reported message. The remaining tests build or read a tree directly and check pruning of emptied
 * groups, dirty marks, writing only the current subtree, stream failure and reading the written
 * form back.
 */
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>

#include "config/config_tree.h"
#include "config/file_config.h"
#include "config/testing/config_test_support.h"

namespace {

using config_test::DumpTree;
using config_test::MessageCapture;
using config_test::Visible;

// One table row. szMessages must equal the exact concatenation of every message reported while
// parsing and changing, or "" when none is expected.
struct WriteCase {
    const char* szCase;
    const char* szInput;                      // read from a stream first
    std::function<void(FileConfig*)> change;  // then applied, when given
    const char* szWritten;                    // WriteTo of the whole tree
    const char* szMessages;
};

// The message capture is set up before the configuration is built, so parse messages are collected
// too. Each case also expects WriteTo to succeed.
void CheckWrite(const WriteCase& c) {
    SCOPED_TRACE(c.szCase);
    MessageCapture messages;
    std::istringstream in(c.szInput);
    FileConfig config(&in);
    if (c.change) c.change(&config);
    std::ostringstream out;
    EXPECT_TRUE(config.WriteTo(out, false));
    EXPECT_EQ(Visible(c.szWritten), Visible(out.str().c_str()));
    EXPECT_EQ(c.szMessages, messages.Take());
}

TEST(ConfigWriterTest, CommentsComeBackWhereTheyStood) {
    // Cases to note: a repeated key keeps the last value but gathers both comments, a comment
    // below a header is joined onto the header line, lines that are fully empty are dropped while
    // blank-only lines survive as comment text, and a comment before "[]" ends up in front of the
    // root entries.
    const WriteCase kCases[] = {
        {"comments before groups and entries",
         "# head\n[gsmDevice]\ndeviceFile = /dev/ttyS1\n# speed of the line\nspeed = 9600\n",
         nullptr,
         "# head\n[gsmDevice]\ndeviceFile = /dev/ttyS1\n# speed of the line\nspeed = 9600\n", ""},
        {"trailing header comment returns to the header line",
         "[gsmDevice] ; modem settings\nspeed = 9600\n", nullptr,
         "[gsmDevice] ; modem settings\nspeed = 9600\n", ""},
        {"comment below a header joins the header line",
         "[phoneNumbers]\n; numbers\nserviceCenter = +1\n", nullptr,
         "[phoneNumbers]; numbers\nserviceCenter = +1\n", ""},
        {"empty lines are dropped, blank-only lines kept", "a = 1\n\n   \n\nb = 2\n", nullptr,
         "a = 1\n   \nb = 2\n", ""},
        {"comments after the last entry go to the end", "[g]\nk = 1\n# tail one\n# tail two\n",
         nullptr, "[g]\nk = 1\n# tail one\n# tail two\n", ""},
        {"repeated key keeps both comments", "# one\nk = 1\n# two\nk = 2\n", nullptr,
         "# one\n# two\nk = 2\n", ""},
        {"comment before an empty header moves to the root", "# about the root\n[]\nk = 1\n",
         nullptr, "# about the root\nk = 1\n", ""},
        {"comment continued by a backslash comes back joined", "# a \\\n b\nk = 1\n", nullptr,
         "# a   b\nk = 1\n", ""},
    };
    for (const WriteCase& c : kCases) CheckWrite(c);
}

TEST(ConfigWriterTest, LayoutOfGroupsAndEntries) {
    // Root entries come first, and a parent's entries come before its nested sections. "[Z]"
    // matches "[z]" case-insensitively, so j joins the first group. Groups such as [a] and [a/b]
    // that have no entries of their own get no header.
    const WriteCase kCases[] = {
        {"root entries come first without a header", "[g]\nx = 1\n[]\ny = 2\n", nullptr,
         "y = 2\n[g]\nx = 1\n", ""},
        {"nested groups are separate sections", "[a/b]\nk = 1\n[a]\nj = 2\n", nullptr,
         "[a]\nj = 2\n[a/b]\nk = 1\n", ""},
        {"a group without written entries gets no header", "[a/b/c]\nk = 1\n", nullptr,
         "[a/b/c]\nk = 1\n", ""},
        {"groups keep their order", "[z]\nk = 1\n[y]\nk = 2\n[Z]\nj = 3\n", nullptr,
         "[z]\nk = 1\nj = 3\n[y]\nk = 2\n", ""},
        {"empty value", "k =\n", nullptr, "k = \n", ""},
        {"selected but empty groups are not written", "k = 1\n",
         [](FileConfig* p) { p->SetCurrentPath("new/empty"); }, "k = 1\n", ""},
        {"entries without a value are not written", "",
         [](FileConfig* p) {
             // With defaults recorded, ReadEntry adds the entry it looks up. A null default leaves
             // an entry with no value, and Write skips such an entry.
             p->SetRecordDefaults(true);
             p->SetCurrentPath("g");
             p->ReadEntry("absent", nullptr);
             p->ReadEntry("present", "x");
         },
         "[g]\npresent = x\n", ""},
        {"nothing marked writes nothing", "# only a comment\n", nullptr, "", ""},
    };
    for (const WriteCase& c : kCases) CheckWrite(c);
}

TEST(ConfigWriterTest, ValuesAreQuotedAndEscaped) {
    const WriteCase kCases[] = {
        {"program writes", "",
         [](FileConfig* p) {
             // Each value tests one escaping rule: a leading blank and a value that starts and
             // ends with quotes are put in quotes, inner quotes and trailing blanks are kept as
             // they are, tab and newline become \t and \n, backslashes are doubled, and a leading
             // ';' stays unquoted.
             p->SetCurrentPath("v");
             p->WriteEntry("lead", " blank first");
             p->WriteEntry("tab", "in\tside");
             p->WriteEntry("trail", "blanks  ");
             p->WriteEntry("quote", "\"q\" and \"r\"");
             p->WriteEntry("inner", "a \"b\"");
             p->WriteEntry("lines", "one\ntwo");
             p->WriteEntry("slash", "c:\\dir\\x");
             p->WriteEntry("semi", "; kept");
         },
         "[v]\n"
         "lead = \" blank first\"\n"
         "tab = in\\tside\n"
         "trail = blanks  \n"
         "quote = \"\\\"q\\\" and \\\"r\\\"\"\n"
         "inner = a \"b\"\n"
         "lines = one\\ntwo\n"
         "slash = c:\\\\dir\\\\x\n"
         "semi = ; kept\n",
         ""},
        {"values read are written in their decoded form",
         "k = \"  two\"\nt = a\\tb\nq = \"ab\"cd\n", nullptr,
         "k = \"  two\"\nt = a\\tb\nq = abcd\n",
         "invalid string '\"ab\"cd' in configuration file.\n"},
        {"carriage returns stay in the value", "speed = 9600\r\n", nullptr, "speed = 9600\r\n", ""},
    };
    for (const WriteCase& c : kCases) CheckWrite(c);
}

TEST(ConfigWriterTest, WriteEntryAndImmutableEntries) {
    const WriteCase kCases[] = {
        {"write replaces a value read", "[g]\nk = 1\n",
         [](FileConfig* p) {
             // Both the group "G" and the key "K" match what was read, because lookups ignore
             // case.
             p->SetCurrentPath("G");
             EXPECT_TRUE(p->WriteEntry("K", "2"));
         },
         "[g]\nk = 2\n", ""},
        {"write adds to the end of the group", "[g]\nk = 1\n",
         [](FileConfig* p) {
             p->SetCurrentPath("g");
             p->WriteEntry("new", "x");
         },
         "[g]\nk = 1\nnew = x\n", ""},
        {"immutable entry is kept and written without its mark", "!k = 1\n",
         [](FileConfig* p) { EXPECT_TRUE(p->WriteEntry("k", "2")); }, "k = 1\n",
         "attempt to change an immutable entry 'k' ignored.\n"},
        {"a program write may create an immutable entry", "",
         [](FileConfig* p) {
             // A leading '!' in a program write creates an immutable entry. The next write is
             // refused with a message, and the value 1 is written without the mark.
             p->WriteEntry("!fixed", "1");
             p->WriteEntry("fixed", "2");
         },
         "fixed = 1\n", "attempt to change an immutable entry 'fixed' ignored.\n"},
        {"typed writes", "",
         [](FileConfig* p) {
             // Shows the text form used for numbers: -12 and 0.5.
             p->WriteLong("n", -12);
             p->WriteDouble("d", 0.5);
         },
         "n = -12\nd = 0.5\n", ""},
    };
    for (const WriteCase& c : kCases) CheckWrite(c);
}

TEST(ConfigWriterTest, DeleteEntryRemovesEmptiedGroups) {
    const WriteCase kCases[] = {
        {"deleted entry is not written", "[g]\na = 1\nb = 2\n",
         [](FileConfig* p) {
             p->SetCurrentPath("g");
             // "A" deletes "a", so the second delete finds nothing and returns false.
             EXPECT_TRUE(p->DeleteEntry("A"));
             EXPECT_FALSE(p->DeleteEntry("a"));
         },
         "[g]\nb = 2\n", ""},
        {"deleting the last entry of a group keeps its siblings", "[a/b]\nk = 1\n[a/c]\nj = 2\n",
         [](FileConfig* p) {
             // b is pruned once emptied, but a still holds c, so a stays. a has no entries of its
             // own, so it gets no header.
             p->SetCurrentPath("a/b");
             EXPECT_TRUE(p->DeleteEntry("k"));
         },
         "[a/c]\nj = 2\n", ""},
        {"deleting from the root", "k = 1\nj = 2\n",
         [](FileConfig* p) { EXPECT_TRUE(p->DeleteEntry("k")); }, "j = 2\n", ""},
    };
    for (const WriteCase& c : kCases) CheckWrite(c);
}

TEST(ConfigWriterTest, PruningMovesTheCurrentGroupUpButNotThePath) {
    std::istringstream in("[a/b]\nk = 1\n[x]\ny = 2\n");
    FileConfig config(&in);
    config.SetCurrentPath("a/b");
    EXPECT_TRUE(config.DeleteEntry("k"));
    // Both b and a were emptied, and a's sibling x keeps the root alive. DumpTree shows entries as
    // key=value without spaces.
    EXPECT_EQ("[x]\ny=2\n", DumpTree(config));
    EXPECT_EQ(config.RootGroup(), config.CurrentGroup());
    EXPECT_STREQ("a/b", config.GetCurrentPath());
    // The next selection brings path and group together again.
    config.SetCurrentPath("a/b");
    EXPECT_STREQ("b", config.CurrentGroup()->Name());
    EXPECT_STREQ("a", config.CurrentGroup()->Parent()->Name());
}

TEST(ConfigWriterTest, PruningStopsAtAGroupThatStillHoldsSomething) {
    // a still holds "keep", so pruning removes c and then b, and stops at a.
    std::istringstream in("[a]\nkeep = 1\n[a/b/c]\nk = 1\n");
    FileConfig config(&in);
    config.SetCurrentPath("a/b/c");
    EXPECT_TRUE(config.DeleteEntry("k"));
    EXPECT_EQ("[a]\nkeep=1\n", DumpTree(config));
    EXPECT_STREQ("a", config.CurrentGroup()->Name());
}

TEST(ConfigWriterTest, DeletingAMissingKeyStillPrunesAnEmptyGroup) {
    FileConfig config;
    // SetCurrentPath creates both groups. The delete finds nothing but still prunes them.
    config.SetCurrentPath("fresh/path");
    EXPECT_FALSE(config.DeleteEntry("nothing"));
    EXPECT_EQ(nullptr, config.RootGroup()->Subgroup());
    // The current group is now the root, whose missing parent ends the loop at once.
    EXPECT_FALSE(config.PruneEmptyGroups());  // the root is never removed
}

TEST(ConfigWriterTest, DeletionMarksTheAncestorsOnly) {
    // AddEntry alone does not mark the tree, as the check on the root shows before the delete.
    FileConfig config;
    config.SetCurrentPath("a/b");
    FileConfig::ConfigEntry* pEntry = config.CurrentGroup()->AddEntry("k");
    pEntry->SetValue("v", false, true);  // as if from the system-wide file
    config.CurrentGroup()->AddEntry("other");
    EXPECT_FALSE(config.RootGroup()->IsDirty());
    EXPECT_TRUE(config.CurrentGroup()->DeleteEntry("k"));
    EXPECT_FALSE(config.CurrentGroup()->IsDirty());
    EXPECT_TRUE(config.CurrentGroup()->Parent()->IsDirty());
    EXPECT_TRUE(config.RootGroup()->IsDirty());
}

TEST(ConfigWriterTest, DeleteSubgroupRemovesEvenAGroupThatIsNotEmpty) {
    FileConfig config;
    // The name "A" matches "a" regardless of case, and the whole subtree goes with it. Reselecting
    // "a" creates an empty group, which DumpTree lists as a bare header.
    config.SetCurrentPath("a/b/c");
    config.WriteEntry("k", "v");
    EXPECT_FALSE(config.RootGroup()->DeleteSubgroup("missing"));
    EXPECT_TRUE(config.RootGroup()->DeleteSubgroup("A"));  // contents go with it
    EXPECT_EQ("", DumpTree(config));
    config.SetCurrentPath("a");
    EXPECT_EQ("[a]\n", DumpTree(config));
}

TEST(ConfigWriterTest, CurrentOnlyWritesTheCurrentSubtree) {
    // top and [other] are left out when writing only the current subtree, but the trailing "#
    // tail" comment is still written.
    std::istringstream in(
        "top = 1\n[gsmDevice]\nspeed = 9600\n[gsmDevice/extra]\nx = 1\n[other]\ny = 2\n"
        "# tail\n");
    FileConfig config(&in);
    config.SetCurrentPath("gsmDevice");
    std::ostringstream out;
    EXPECT_TRUE(config.WriteTo(out, true));
    EXPECT_EQ("[gsmDevice]\nspeed = 9600\n[gsmDevice/extra]\nx = 1\n# tail\n", out.str());
}

TEST(ConfigWriterTest, EntriesThatAreNotLocalAreWrittenOnce) {
    // An entry that is not local is written once and then left clean. The second write produces
    // nothing, and the entry is no longer dirty.
    FileConfig config;
    FileConfig::ConfigEntry* pEntry = config.RootGroup()->AddEntry("k");
    pEntry->SetValue("v", false, false);
    std::ostringstream first;
    std::ostringstream second;
    EXPECT_TRUE(config.WriteTo(first, false));
    EXPECT_TRUE(config.WriteTo(second, false));
    EXPECT_EQ("k = v\n", first.str());
    EXPECT_EQ("", second.str());
    EXPECT_FALSE(pEntry->IsDirty());
}

TEST(ConfigWriterTest, LocalEntriesAreWrittenEveryTime) {
    // Entries read from a stream are the user's own, so each WriteTo writes them again with
    // identical output.
    std::istringstream in("[g]\nk = v\n");
    FileConfig config(&in);
    std::ostringstream first;
    std::ostringstream second;
    EXPECT_TRUE(config.WriteTo(first, false));
    EXPECT_TRUE(config.WriteTo(second, false));
    EXPECT_EQ("[g]\nk = v\n", first.str());
    EXPECT_EQ(first.str(), second.str());
}

TEST(ConfigWriterTest, FailedStreamIsReportedAsFailure) {
    std::istringstream in("k = v\n");
    FileConfig config(&in);
    std::ostringstream out;
    // badbit set beforehand makes the final stream.fail() check return false.
    out.setstate(std::ios::badbit);
    EXPECT_FALSE(config.WriteTo(out, false));
}

// Writes each parsed tree, parses that output again, and expects the same tree and byte-identical
// output on a second write.
TEST(ConfigWriterTest, WrittenFormReadsBackToTheSameTree) {
    const char* kInputs[] = {
        "# c\n[a]\nk = \"  x\"\n[a/b] ; trailing\nj = tab\\there\n# end\n",
        "!fixed = 1\n[g]\nk = \"q\\\"uote\"\nempty =\n",
        "[ spaced name ]\nx = y z  \n[a/b/c]\nlines = 1\\n2\n",
    };
    for (const char* szInput : kInputs) {
        SCOPED_TRACE(szInput);
        std::istringstream in(szInput);
        FileConfig first(&in);
        std::ostringstream out;
        ASSERT_TRUE(first.WriteTo(out, false));
        std::istringstream again(out.str());
        FileConfig second(&again);
        EXPECT_TRUE(second.IsOk());
        // Immutable marks are not written back; everything else comes back.
        std::string firstTree = DumpTree(first);
        // DumpTree shows an immutable entry with a leading '!' at the start of a line. Only the
        // first '!' is removed, and each input has at most one immutable entry.
        std::string::size_type bang = firstTree.find('!');
        if (bang != std::string::npos && (bang == 0 || firstTree[bang - 1] == '\n')) {
            firstTree.erase(bang, 1);
        }
        EXPECT_EQ(firstTree, DumpTree(second));
        std::ostringstream outAgain;
        ASSERT_TRUE(second.WriteTo(outAgain, false));
        EXPECT_EQ(out.str(), outAgain.str());
    }
}

}  // namespace
