/*
 * Unit tests of the tree nodes on their own. Each test builds a root group on the stack with no
 * parent and an empty name; the root owns and destroys whatever is added under it. The tests check
 * names, flags, list order, lookups and full names, plus how SetValue and SetDirty set marks,
 * comment appending and the cached expansion. The ReportMessage tests check that a message becomes
 * one line on standard error, written whole however long it is.
 */
#include "config/config_tree.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "config/testing/config_test_support.h"

namespace {

using config_test::MessageCapture;
using config_test::ScopedEnv;
using Entry = FileConfig::ConfigEntry;
using Group = FileConfig::ConfigGroup;

// SetComment adopts its argument and frees it with delete[], so comments must be heap copies, not
// literals.
char* Owned(const char* szText) { return CopyString(szText); }

TEST(ConfigTreeTest, NewNodesStartUnmarkedAndEmpty) {
    Group root(nullptr, nullptr, "");
    Entry* pEntry = root.AddEntry("speed");
    EXPECT_STREQ("speed", pEntry->Name());
    EXPECT_EQ(nullptr, pEntry->Value());
    EXPECT_EQ(nullptr, pEntry->Comment());
    EXPECT_FALSE(pEntry->IsDirty());
    EXPECT_FALSE(pEntry->IsLocal());
    EXPECT_FALSE(pEntry->IsImmutable());
    EXPECT_EQ(&root, pEntry->Group());
    Group* pGroup = root.AddSubgroup("gsmDevice");
    EXPECT_FALSE(pGroup->IsDirty());
    EXPECT_FALSE(root.IsDirty());
    EXPECT_EQ(nullptr, pGroup->Comment());
    EXPECT_EQ(&root, pGroup->Parent());
}

TEST(ConfigTreeTest, LeadingBangMakesAnImmutableEntryWithoutTheBang) {
    Group root(nullptr, nullptr, "");
    Entry* pEntry = root.AddEntry("!speed");
    EXPECT_STREQ("speed", pEntry->Name());
    EXPECT_TRUE(pEntry->IsImmutable());
    // The stored name lacks the '!', so a lookup with it finds nothing, while any case of 'speed'
    // does.
    EXPECT_EQ(nullptr, root.FindEntry("!speed"));
    EXPECT_EQ(pEntry, root.FindEntry("SPEED"));
}

TEST(ConfigTreeTest, ListsKeepCreationOrderAndLookupsReturnTheFirstMatch) {
    Group root(nullptr, nullptr, "");
    Entry* pFirst = root.AddEntry("b");
    root.AddEntry("a");
    Entry* pSecondB = root.AddEntry("B");
    Group* pGroupX = root.AddSubgroup("x");
    Group* pGroupY = root.AddSubgroup("Y");
    root.AddSubgroup("X");

    // Lookups return the first match in creation order, so 'B' finds the first 'b' and the later
    // 'B' is not returned.
    EXPECT_EQ(pFirst, root.FindEntry("B"));
    EXPECT_NE(pSecondB, root.FindEntry("b"));
    EXPECT_EQ(nullptr, root.FindEntry("c"));
    EXPECT_EQ(pGroupX, root.FindSubgroup("X"));
    EXPECT_EQ(pGroupY, root.FindSubgroup("y"));
    EXPECT_EQ(nullptr, root.FindSubgroup("z"));

    std::string names;
    for (Entry* p = root.Entries(); p != nullptr; p = p->Next()) names += p->Name();
    for (Group* p = root.Subgroup(); p != nullptr; p = p->Next()) names += p->Name();
    // Entries, then subgroups, each in creation order: b, a, B, then x, Y, X.
    EXPECT_EQ("baBxYX", names);
}

TEST(ConfigTreeTest, FullNameJoinsThePathFromTheRoot) {
    Group root(nullptr, nullptr, "");
    Group* pA = root.AddSubgroup("a");
    Group* pB = pA->AddSubgroup("b");
    Group* pC = pB->AddSubgroup("c d");
    // The root has no path; the other names are new arrays, so unique_ptr<char[]> frees them with
    // delete[].
    EXPECT_EQ(nullptr, root.FullName());
    std::unique_ptr<char[]> szA(pA->FullName());
    std::unique_ptr<char[]> szB(pB->FullName());
    std::unique_ptr<char[]> szC(pC->FullName());
    EXPECT_STREQ("a", szA.get());
    EXPECT_STREQ("a/b", szB.get());
    EXPECT_STREQ("a/b/c d", szC.get());
}

// SetValue on a fresh entry: which marks the entry and its groups end with.
struct SetValueCase {
    const char* szCase;
    const char* szName;
    const char* szValue;
    Bool bLocal;
    Bool bFromFile;
    // Expected mark on the entry after the call.
    bool bDirty;
    bool bLocalAfter;
    // Expected mark on both g and the root.
    bool bGroupsMarked;
};

TEST(ConfigTreeTest, SetValueMarksFollowTheSource) {
    // In 'no value, not local' the program write marks the entry and the null value unmarks it,
    // while the groups keep their mark. An immutable program write that is not local marks
    // nothing, since only a mutable entry is marked by a write.
    const SetValueCase kCases[] = {
        {"system-wide file", "k", "v", false, true, false, false, false},
        {"user's file", "k", "v", true, true, true, true, true},
        {"program write", "k", "v", true, false, true, true, true},
        {"program write, not local", "k", "v", false, false, true, false, true},
        {"no value, local", "k", nullptr, true, false, true, true, true},
        // unmarked again, but the groups keep the mark they were given
        {"no value, not local", "k", nullptr, false, false, false, false, true},
        {"no value from the system-wide file", "k", nullptr, false, true, false, false, false},
        {"immutable from the user's file", "!k", "v", true, true, true, true, true},
        {"immutable program write, not local", "!k", "v", false, false, false, false, false},
    };
    for (const SetValueCase& c : kCases) {
        SCOPED_TRACE(c.szCase);
        Group root(nullptr, nullptr, "");
        Group* pGroup = root.AddSubgroup("g");
        Entry* pEntry = pGroup->AddEntry(c.szName);
        pEntry->SetValue(c.szValue, c.bLocal, c.bFromFile);
        EXPECT_EQ(c.bDirty, pEntry->IsDirty() != 0);
        EXPECT_EQ(c.bLocalAfter, pEntry->IsLocal() != 0);
        EXPECT_EQ(c.bGroupsMarked, pGroup->IsDirty() != 0);
        EXPECT_EQ(c.bGroupsMarked, root.IsDirty() != 0);
        EXPECT_STREQ(c.szValue, pEntry->Value());
    }
}

TEST(ConfigTreeTest, ImmutableEntryKeepsItsFirstValue) {
    MessageCapture messages;
    Group root(nullptr, nullptr, "");
    Entry* pEntry = root.AddEntry("!speed");
    pEntry->SetValue("9600", false, true);
    EXPECT_EQ("", messages.Take());
    // The second call is refused before the local flag is set, so the entry stays unlocal and
    // unmarked.
    pEntry->SetValue("19200", true, false);
    EXPECT_EQ("attempt to change an immutable entry 'speed' ignored.\n", messages.Take());
    EXPECT_STREQ("9600", pEntry->Value());
    EXPECT_FALSE(pEntry->IsLocal());
    EXPECT_FALSE(pEntry->IsDirty());
    EXPECT_FALSE(root.IsDirty());
}

TEST(ConfigTreeTest, ReplacingAValueKeepsACopy) {
    Group root(nullptr, nullptr, "");
    Entry* pEntry = root.AddEntry("k");
    char szValue[] = "one";
    pEntry->SetValue(szValue, false, true);
    // Changing the caller's buffer afterwards must not change the stored value.
    std::strcpy(szValue, "two");
    EXPECT_STREQ("one", pEntry->Value());
    pEntry->SetValue("three", false, true);
    EXPECT_STREQ("three", pEntry->Value());
}

TEST(ConfigTreeTest, LocalEntryCannotBeUnmarked) {
    Group root(nullptr, nullptr, "");
    Entry* pLocal = root.AddEntry("local");
    pLocal->SetValue("1", true, true);
    // A local entry ignores the unmark.
    pLocal->SetDirty(false);
    EXPECT_TRUE(pLocal->IsDirty());

    Entry* pOther = root.AddEntry("other");
    pOther->SetValue("1", false, false);
    EXPECT_TRUE(pOther->IsDirty());
    pOther->SetDirty(false);
    EXPECT_FALSE(pOther->IsDirty());
    EXPECT_TRUE(root.IsDirty());  // group marks are never cleared
}

TEST(ConfigTreeTest, MarkingADeepEntryMarksEveryAncestor) {
    Group root(nullptr, nullptr, "");
    Group* pA = root.AddSubgroup("a");
    Group* pB = pA->AddSubgroup("b");
    Group* pC = pB->AddSubgroup("c");
    Group* pSibling = root.AddSubgroup("sibling");
    Entry* pEntry = pC->AddEntry("k");
    pEntry->SetDirty(true);
    EXPECT_TRUE(pEntry->IsDirty());
    EXPECT_TRUE(pC->IsDirty());
    EXPECT_TRUE(pB->IsDirty());
    EXPECT_TRUE(pA->IsDirty());
    EXPECT_TRUE(root.IsDirty());
    // Marks go only up the parent chain, never to siblings.
    EXPECT_FALSE(pSibling->IsDirty());
}

TEST(ConfigTreeTest, SecondCommentIsAppendedToTheFirst) {
    Group root(nullptr, nullptr, "");
    Entry* pEntry = root.AddEntry("k");
    pEntry->SetComment(Owned("# one\n"));
    pEntry->SetComment(Owned("# two\n"));
    EXPECT_STREQ("# one\n# two\n", pEntry->Comment());

    Group* pGroup = root.AddSubgroup("g");
    pGroup->SetComment(Owned("; a\n"));
    // A null comment adds nothing.
    pGroup->SetComment(nullptr);
    pGroup->SetComment(Owned("; b\n"));
    EXPECT_STREQ("; a\n; b\n", pGroup->Comment());
}

TEST(ConfigTreeTest, ExpansionIsCachedUntilTheValueChanges) {
    ScopedEnv var("TALVO_TREE_TEST_VAR", "first");
    Group root(nullptr, nullptr, "");
    Entry* pEntry = root.AddEntry("k");
    // An entry without a value gives no expansion.
    EXPECT_EQ(nullptr, pEntry->ExpandedValue());
    pEntry->SetValue("<$TALVO_TREE_TEST_VAR>", false, true);
    EXPECT_STREQ("<first>", pEntry->ExpandedValue());
    // Changing the variable after the first expansion leaves the cached result.
    setenv("TALVO_TREE_TEST_VAR", "second", 1);
    EXPECT_STREQ("<first>", pEntry->ExpandedValue());
    // A new value drops the cache, so the variable's current value is used; Value keeps the
    // unexpanded text.
    pEntry->SetValue("[$TALVO_TREE_TEST_VAR]", false, true);
    EXPECT_STREQ("[second]", pEntry->ExpandedValue());
    EXPECT_STREQ("[$TALVO_TREE_TEST_VAR]", pEntry->Value());
}

TEST(ReportMessageTest, WritesOneLineToStandardError) {
    // The captured output shows that ReportMessage adds the newline itself.
    testing::internal::CaptureStderr();
    ReportMessage("value %d of '%s'", 7, "x");
    EXPECT_EQ("value 7 of 'x'\n", testing::internal::GetCapturedStderr());
}

TEST(ReportMessageTest, LongMessageIsWrittenWhole) {
    MessageCapture messages;
    // 5000 characters, to check that a long message is not cut.
    std::string longText(5000, 'y');
    ReportMessage("<%s>", longText.c_str());
    EXPECT_EQ("<" + longText + ">\n", messages.Take());
}

}  // namespace
