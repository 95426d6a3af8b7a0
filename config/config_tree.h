// The nodes of a FileConfig tree: ConfigGroup (named, holding entries and
// subgroups in order of creation) and ConfigEntry (a key with a text value),
// with the marks that decide what is written back to the user's file.
//
// Names are compared ignoring ASCII letter case; lookups return the first
// match in list order. Every string a node holds is its own copy.
#ifndef TALVO_CONFIG_CONFIG_TREE_H_
#define TALVO_CONFIG_CONFIG_TREE_H_

#include <iosfwd>

#include "config/bool.h"
#include "config/file_config.h"

// Returns a new copy of szText (release with delete[]); null for null.
char* CopyString(const char* szText);

class FileConfig::ConfigEntry {
  public:
    // A name beginning with '!' makes the entry immutable; the '!' is not
    // part of the stored name.
    ConfigEntry(ConfigGroup* pGroup, ConfigEntry* pNext, const char* szName);
    ~ConfigEntry();
    ConfigEntry(const ConfigEntry&) = delete;
    ConfigEntry& operator=(const ConfigEntry&) = delete;

    const char* Name() const { return m_szName; }
    const char* Value() const { return m_szValue; }
    const char* Comment() const { return m_szComment; }
    ConfigEntry* Next() const { return m_pNext; }
    ConfigGroup* Group() const { return m_pGroup; }
    Bool IsDirty() const { return m_bDirty; }
    Bool IsLocal() const { return m_bLocal; }
    Bool IsImmutable() const { return m_bImmutable; }
    // The line of the file its value was last read from; 0 for an entry
    // the program wrote or made.
    int Line() const { return m_nLine; }
    void SetLine(int nLine) { m_nLine = nLine; }

    void SetNext(ConfigEntry* pNext) { m_pNext = pNext; }
    // Stores a copy of szValue (null: no value). An immutable entry that
    // already has a value keeps it and the attempt is reported. A program
    // write (!bFromFile) and a local value mark the entry.
    void SetValue(const char* szValue, Bool bLocal, Bool bFromFile);
    // Marks or unmarks the entry (a local entry always stays marked); marking
    // also marks the holding group and its ancestors.
    void SetDirty(Bool bDirty);
    // Adopts szComment (delete[]-able). When the entry already has a comment,
    // the new lines are appended to it, so no comment is lost.
    void SetComment(char* szComment);
    // The value with environment variables expanded, computed once per value.
    const char* ExpandedValue();

  private:
    ConfigGroup* m_pGroup;
    ConfigEntry* m_pNext;
    char* m_szName;
    char* m_szValue;
    char* m_szExpandedValue;
    char* m_szComment;
    Bool m_bDirty;
    Bool m_bLocal;
    Bool m_bImmutable;
    int m_nLine = 0;
};

class FileConfig::ConfigGroup {
  public:
    ConfigGroup(ConfigGroup* pParent, ConfigGroup* pNext, const char* szName);
    // Destroys all entries and subgroups, recursively.
    ~ConfigGroup();
    ConfigGroup(const ConfigGroup&) = delete;
    ConfigGroup& operator=(const ConfigGroup&) = delete;

    const char* Name() const { return m_szName; }
    const char* Comment() const { return m_szComment; }
    ConfigGroup* Next() const { return m_pNext; }
    ConfigGroup* Parent() const { return m_pParent; }
    Bool IsDirty() const { return m_bDirty; }
    ConfigEntry* Entries() const { return m_pFirstEntry; }
    ConfigGroup* Subgroup() const { return m_pFirstSubgroup; }

    ConfigEntry* FindEntry(const char* szKey) const;
    ConfigGroup* FindSubgroup(const char* szName) const;
    ConfigEntry* AddEntry(const char* szKey);
    ConfigGroup* AddSubgroup(const char* szName);
    // As ConfigEntry::SetComment: appended to an existing comment.
    void SetComment(char* szComment);
    // Marks the group and its ancestors. Group marks are never cleared.
    void SetDirty(Bool bDirty);
    // The slash-joined path from the root: null for the root itself.
    // A new string (release with delete[]).
    char* FullName() const;

    // Removes the first entry named szKey; marks the ancestors. False when
    // there is none.
    Bool DeleteEntry(const char* szKey);
    // Removes the first subgroup named szName (meant for emptied groups; a
    // group that still holds something is destroyed with its contents).
    // Nothing is marked. False when there is none.
    Bool DeleteSubgroup(const char* szName);
    // Writes the marked entries that have a value, under a header with the
    // full name, then the marked subgroups. False when the stream failed.
    Bool Write(std::ostream& stream) const;

  private:
    ConfigEntry* m_pFirstEntry;
    ConfigEntry* m_pLastEntry;
    ConfigGroup* m_pFirstSubgroup;
    ConfigGroup* m_pLastSubgroup;
    ConfigGroup* m_pNext;
    ConfigGroup* m_pParent;
    char* m_szName;
    char* m_szComment;
    Bool m_bDirty;
};

#endif  // TALVO_CONFIG_CONFIG_TREE_H_
