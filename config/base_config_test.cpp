/*
 * Unit tests for Enumerator, normalizePath, the current path of a FileConfig and the typed reads
 * and writes of BaseConfig. Most tests run a table of cases in a loop, with SCOPED_TRACE naming
 * the failing case and MessageCapture collecting the messages each step prints.
 */
#include "config/base_config.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "config/config_tree.h"
#include "config/file_config.h"
#include "config/normalize_path.h"
#include "config/testing/config_test_support.h"

namespace {

using config_test::MessageCapture;
using Enumerator = BaseConfig::Enumerator;

// Joins the names with commas so a whole list compares as one string; n stays below Count(), so
// operator[] never yields null here.
std::string Joined(const Enumerator& names) {
    std::string out;
    for (uint32_t n = 0; n < names.Count(); ++n) {
        if (n > 0) out += ",";
        out += names[n];
    }
    return out;
}

TEST(EnumeratorTest, HoldsStringsInOrderUpToItsCapacity) {
    Enumerator names(2, false);
    EXPECT_EQ(0u, names.Count());
    EXPECT_TRUE(names.AddString("a"));
    EXPECT_TRUE(names.AddString("b"));
    EXPECT_FALSE(names.AddString("c"));
    EXPECT_EQ(2u, names.Count());
    EXPECT_EQ("a,b", Joined(names));
    // Index 2 equals Count(), so operator[] yields null instead of reading past the list.
    EXPECT_EQ(nullptr, names[2]);
}

TEST(EnumeratorTest, ZeroCapacityRefusesEverything) {
    Enumerator names(0, true);
    // With capacity 0 the copy is refused and, because this enumerator owns its strings, released
    // at once.
    EXPECT_FALSE(names.AdoptString(CopyString("x")));  // released, not leaked
    EXPECT_EQ(0u, names.Count());
    EXPECT_EQ(nullptr, names[0]);
}

TEST(EnumeratorTest, OwningEnumeratorRefusesBorrowedStrings) {
    Enumerator names(3, true);
    // An owning enumerator refuses borrowed strings, since its destructor would release them.
    EXPECT_FALSE(names.AddString("borrowed"));
    EXPECT_TRUE(names.AdoptString(CopyString("owned")));
    EXPECT_EQ("owned", Joined(names));
}

TEST(EnumeratorTest, AdoptBeyondCapacityReleasesTheString) {
    Enumerator names(1, true);
    EXPECT_TRUE(names.AdoptString(CopyString("one")));
    EXPECT_FALSE(names.AdoptString(CopyString("two")));
    EXPECT_EQ("one", Joined(names));
}

TEST(EnumeratorTest, RemoveDuplicatesKeepsTheLastOfEqualStrings) {
    struct Case {
        std::vector<const char*> input;
        const char* szExpected;
    };
    // The last of equal strings survives: in {"a","B","A"} the first "a" matches the later "A" and
    // is dropped, leaving "B,A"; in {"k","K","k","K"} only the final "K" remains.
    const Case kCases[] = {
        {{"a", "B", "A"}, "B,A"},
        {{"x", "y", "z"}, "x,y,z"},
        {{"k", "K", "k", "K"}, "K"},
        {{"a", "b", "a", "b", "c"}, "a,b,c"},
        {{}, ""},
    };
    for (const Case& c : kCases) {
        // Each case runs through a borrowing and an owning enumerator sized to the input, so the
        // owned copies exercise the release of dropped strings; the empty case builds
        // zero-capacity enumerators.
        Enumerator borrowed(static_cast<uint32_t>(c.input.size()), false);
        Enumerator owned(static_cast<uint32_t>(c.input.size()), true);
        for (const char* sz : c.input) {
            borrowed.AddString(sz);
            owned.AdoptString(CopyString(sz));
        }
        borrowed.RemoveDuplicates();
        owned.RemoveDuplicates();  // the dropped copies are released
        EXPECT_EQ(c.szExpected, Joined(borrowed));
        EXPECT_EQ(c.szExpected, Joined(owned));
    }
}

TEST(EnumeratorTest, RemainsUsableAfterRemovingDuplicates) {
    Enumerator names(3, false);
    names.AddString("a");
    names.AddString("A");
    // Count falls to 1 while the capacity stays 3, so two more adds succeed and the fourth is
    // refused.
    names.RemoveDuplicates();
    EXPECT_TRUE(names.AddString("b"));
    EXPECT_TRUE(names.AddString("c"));
    EXPECT_FALSE(names.AddString("d"));
    EXPECT_EQ("A,b,c", Joined(names));
}

struct NormalizeCase {
    const char* szStart;
    const char* szPath;
    const char* szExpected;
    const char* szMessages;
};

TEST(NormalizePathTest, ResolvesComponents) {
    // Single dots and empty components vanish, ".." removes the previous component and reports
    // itself once for each time there is none; names such as ".hidden", "..x" and "..." are kept.
    // A null start and path give "" rather than null.
    const NormalizeCase kCases[] = {
        {"", "a/./b//c/..", "a/b", ""},
        {"a/b", "../c", "a/c", ""},
        {"a/b", "", "a/b", ""},
        {nullptr, nullptr, "", ""},
        {"", "/x/", "x", ""},
        {"", ".hidden/..x/...", ".hidden/..x/...", ""},
        {"", "..", "", "extra '..' in the path '..'.\n"},
        {"a", "../../b", "b", "extra '..' in the path '../../b'.\n"},
        {"", "../..", "",
         "extra '..' in the path '../..'.\n"
         "extra '..' in the path '../..'.\n"},
        {"", "a/b/c/d/e/f/g/h/i/j/k/l/m/n", "a/b/c/d/e/f/g/h/i/j/k/l/m/n", ""},
        {"x", "a/b/c/d/e/f/g/h/i/j/k/../../..", "x/a/b/c/d/e/f/g/h", ""},
    };
    for (const NormalizeCase& c : kCases) {
        SCOPED_TRACE(std::string(c.szStart ? c.szStart : "<none>") + " + " +
                     (c.szPath ? c.szPath : "<none>"));
        MessageCapture messages;
        std::unique_ptr<char[]> szResult(normalizePath(c.szStart, c.szPath));
        ASSERT_NE(nullptr, szResult.get());
        EXPECT_STREQ(c.szExpected, szResult.get());
        EXPECT_EQ(c.szMessages, messages.Take());
    }
}

TEST(NormalizePathTest, HandlesManyComponents) {
    std::string path;
    std::string expected;
    // 1000 components of the form "/cN/./" must collapse to "c0/c1/.../c999", with the leading
    // slash, the dots and the doubled slashes removed.
    for (int n = 0; n < 1000; ++n) {
        path += "/c" + std::to_string(n) + "/./";
        if (n > 0) expected += "/";
        expected += "c" + std::to_string(n);
    }
    std::unique_ptr<char[]> szResult(normalizePath("", path.c_str()));
    ASSERT_NE(nullptr, szResult.get());
    EXPECT_EQ(expected, szResult.get());
}

// The path text, the selected group and the messages after each step.
struct PathStep {
    bool bSet;  // SetCurrentPath, else ChangeCurrentPath
    const char* szPath;
    const char* szExpectedPath;
    const char* szMessages;
};

TEST(CurrentPathTest, ChangeAndSetFollowTheRules) {
    // Steps run in order on one configuration, each starting from the path the previous one left:
    // after "a/b" is set, "../c" gives "a/c"; from "a", "../../q" reports one extra ".." and gives
    // "q".
    const PathStep kSteps[] = {
        {false, "..", "", "extra '..' in the path '..'.\n"},
        {false, "a/./b//c/..", "a/b", ""},
        {false, "/x", "x", ""},
        {true, "a/b", "a/b", ""},
        {false, "../c", "a/c", ""},
        {false, "", "", ""},
        {false, "a/b", "a/b", ""},
        {true, "/a/b", "a/b", ""},
        {false, "d", "a/b/d", ""},
        {true, "d", "d", ""},
        {false, nullptr, "", ""},
        {false, "a", "a", ""},
        {false, "../../q", "q", "extra '..' in the path '../../q'.\n"},
        {true, "", "", ""},
        {false, "Mixed/Case", "Mixed/Case", ""},
    };
    FileConfig config;
    for (const PathStep& step : kSteps) {
        SCOPED_TRACE(step.szPath ? step.szPath : "<none>");
        MessageCapture messages;
        if (step.bSet) {
            config.SetCurrentPath(step.szPath);
        } else {
            config.ChangeCurrentPath(step.szPath);
        }
        EXPECT_STREQ(step.szExpectedPath, config.GetCurrentPath());
        EXPECT_EQ(step.szMessages, messages.Take());
        // The selected group's full name must match the path text; a null name stands for the root
        // and compares as "".
        std::unique_ptr<char[]> szGroup(config.CurrentGroup()->FullName());
        EXPECT_STREQ(step.szExpectedPath, szGroup ? szGroup.get() : "");
    }
}

TEST(CurrentPathTest, SelectingCreatesEmptyUnmarkedGroupsAndKeepsTheirFirstCase) {
    FileConfig config;
    config.SetCurrentPath("a/bbbb/c");
    FileConfig::ConfigGroup* pA = config.RootGroup()->FindSubgroup("a");
    ASSERT_NE(nullptr, pA);
    FileConfig::ConfigGroup* pB = pA->FindSubgroup("bbbb");
    ASSERT_NE(nullptr, pB);
    FileConfig::ConfigGroup* pC = pB->FindSubgroup("c");
    ASSERT_NE(nullptr, pC);
    EXPECT_EQ(pC, config.CurrentGroup());
    // Selecting a path creates the missing groups without marking the tree as changed, and the new
    // groups hold no entries.
    EXPECT_FALSE(config.RootGroup()->IsDirty());
    EXPECT_EQ(nullptr, pC->Entries());

    // Group names match regardless of case: "A/BBBB" selects the existing "bbbb" group, the path
    // text keeps the new spelling, and no sibling group is made.
    config.SetCurrentPath("A/BBBB");
    EXPECT_STREQ("A/BBBB", config.GetCurrentPath());
    EXPECT_EQ(pB, config.CurrentGroup());
    EXPECT_STREQ("bbbb", config.CurrentGroup()->Name());
    EXPECT_EQ(nullptr, pB->Next());  // no second group was made
}

TEST(CurrentPathTest, LongerPathTextReplacesTheBuffer) {
    FileConfig config;
    std::string longPath(3000, 'p');
    config.SetCurrentPath("a");
    // The 3000-character path is longer than "a", so a new buffer is needed; the later "b" fits in
    // it.
    config.SetCurrentPath(longPath.c_str());
    EXPECT_EQ(longPath, config.GetCurrentPath());
    config.SetCurrentPath("b");
    EXPECT_STREQ("b", config.GetCurrentPath());
}

struct TypedCase {
    const char* szKey;
    long nLong;
    double dDouble;
};

TEST(TypedReadTest, NumbersFollowAtolAndAtof) {
    // atol and atof read only a leading number: "12abc" gives 12, "2.5e3x" gives 2 as a long and
    // 2500 as a double, the quoted "  42" gives 42 past its leading spaces, and an empty value
    // gives 0.
    std::istringstream in("n1 = 12abc\nn2 = abc\nn3 = -7\nn4 = 2.5e3x\nn5 = \"  42\"\nn6 =\n");
    FileConfig config(&in);
    const TypedCase kCases[] = {
        {"n1", 12, 12.0}, {"n2", 0, 0.0}, {"n3", -7, -7.0},     {"n4", 2, 2500.0},
        {"n5", 42, 42.0}, {"n6", 0, 0.0}, {"missing", 99, 1.5},
    };
    for (const TypedCase& c : kCases) {
        SCOPED_TRACE(c.szKey);
        EXPECT_EQ(c.nLong, config.ReadLong(c.szKey, 99));
        EXPECT_DOUBLE_EQ(c.dDouble, config.ReadDouble(c.szKey, 1.5));
    }
    // Without recording defaults a missing key stays absent after being read.
    EXPECT_EQ(nullptr, config.RootGroup()->FindEntry("missing"));
}

TEST(TypedReadTest, RecordedDefaultsAreStoredAsText) {
    FileConfig config;
    config.SetRecordDefaults(true);
    config.SetCurrentPath("numbers");
    EXPECT_EQ(42, config.ReadLong("answer", 42));
    EXPECT_DOUBLE_EQ(0.125, config.ReadDouble("ratio", 0.125));
    EXPECT_DOUBLE_EQ(1e20, config.ReadDouble("big", 1e20));
    EXPECT_STREQ("default", config.ReadEntry("text", "default"));
    EXPECT_STREQ("42", config.ReadEntry("answer", "x"));
    EXPECT_STREQ("0.125", config.ReadEntry("ratio", "x"));
    EXPECT_STREQ("1e+20", config.ReadEntry("big", "x"));
    EXPECT_STREQ("default", config.ReadEntry("text", "x"));
    // A null default is recorded too: "absent" now exists with a null value and is marked changed.
    EXPECT_EQ(nullptr, config.ReadEntry("absent", nullptr));
    FileConfig::ConfigEntry* pAbsent = config.CurrentGroup()->FindEntry("absent");
    ASSERT_NE(nullptr, pAbsent);
    EXPECT_EQ(nullptr, pAbsent->Value());
    EXPECT_TRUE(pAbsent->IsDirty());
}

TEST(TypedWriteTest, WriteLongAndDoubleFormatTheNumber) {
    FileConfig config;
    // %ld writes the smallest 32-bit value in full as "-2147483648"; the doubles come out in %g
    // form.
    EXPECT_TRUE(config.WriteLong("min", -2147483647L - 1));
    EXPECT_TRUE(config.WriteDouble("third", 1.0 / 3));
    EXPECT_TRUE(config.WriteDouble("tiny", 1e-7));
    EXPECT_STREQ("-2147483648", config.ReadEntry("min", nullptr));
    EXPECT_STREQ("0.333333", config.ReadEntry("third", nullptr));
    EXPECT_STREQ("1e-07", config.ReadEntry("tiny", nullptr));
}

}  // namespace
