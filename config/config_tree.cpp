/*
 * Implements the tree nodes declared in config_tree.h. Each group keeps its entries and its
 * subgroups in singly linked lists with first and last pointers, so appending takes constant time
 * and lookups walk a list comparing names with strcasecmp. Nodes own every string and child they
 * point to and free them in their destructors. Marks set on an entry climb through its group to
 * the root, and comments given to a node are appended to what it holds.
 */
#include "config/config_tree.h"

#include <strings.h>

#include <cstring>

#include "config/env_vars.h"
#include "config/report_message.h"

// Copies the terminator too; the result belongs to the caller.
char* CopyString(const char* szText) {
    if (szText == nullptr) return nullptr;
    size_t nLength = std::strlen(szText);
    char* szCopy = new char[nLength + 1];
    std::memcpy(szCopy, szText, nLength + 1);
    return szCopy;
}

namespace {

// Adopts szAdded as *pszComment, or appends it to the comment already there.
void AdoptComment(char** pszComment, char* szAdded) {
    // A null addition changes nothing. Otherwise szAdded is owned from here on: it is kept as is,
    // or joined, so that '# one\n' then '# two\n' gives '# one\n# two\n', and then freed.
    if (szAdded == nullptr) return;
    if (*pszComment == nullptr) {
        *pszComment = szAdded;
        return;
    }
    size_t nOld = std::strlen(*pszComment);
    size_t nAdded = std::strlen(szAdded);
    char* szJoined = new char[nOld + nAdded + 1];
    std::memcpy(szJoined, *pszComment, nOld);
    std::memcpy(szJoined + nOld, szAdded, nAdded + 1);
    delete[] * pszComment;
    delete[] szAdded;
    *pszComment = szJoined;
}

}  // namespace

// ---- ConfigEntry ----

FileConfig::ConfigEntry::ConfigEntry(ConfigGroup* pGroup, ConfigEntry* pNext, const char* szName)
    : m_pGroup(pGroup),
      m_pNext(pNext),
      m_szName(nullptr),
      m_szValue(nullptr),
      m_szExpandedValue(nullptr),
      m_szComment(nullptr),
      m_bDirty(false),
      m_bLocal(false),
      m_bImmutable(false) {
    // A null name becomes empty. Only one leading '!' is stripped, so '!!k' is stored as the
    // immutable name '!k'.
    if (szName == nullptr) szName = "";
    if (szName[0] == '!') {
        m_bImmutable = true;
        ++szName;
    }
    m_szName = CopyString(szName);
}

FileConfig::ConfigEntry::~ConfigEntry() {
    delete[] m_szName;
    delete[] m_szValue;
    delete[] m_szExpandedValue;
    delete[] m_szComment;
}

// The cached expansion is dropped first, even when an immutable entry then refuses the change.
void FileConfig::ConfigEntry::SetValue(const char* szValue, Bool bLocal, Bool bFromFile) {
    delete[] m_szExpandedValue;
    m_szExpandedValue = nullptr;
    if (m_szValue != nullptr) {
        // The refusal needs a value already stored, so an immutable entry still takes its first
        // value.
        if (m_bImmutable) {
            ReportMessage("attempt to change an immutable entry '%s' ignored.", m_szName);
            return;
        }
        delete[] m_szValue;
        m_szValue = nullptr;
    }
    // Order matters: a program write marks a mutable entry, a local value marks any entry, then a
    // null value clears the mark unless the entry is local. A value from the system-wide file (not
    // local, from file) marks nothing.
    if (!m_bImmutable && !bFromFile) SetDirty(true);
    m_bLocal = bLocal ? 1 : 0;
    if (m_bLocal) SetDirty(true);
    if (szValue != nullptr) {
        m_szValue = CopyString(szValue);
    } else {
        SetDirty(false);
    }
}

// A local entry cannot be unmarked. Unmarking never touches the groups, so their marks stay.
void FileConfig::ConfigEntry::SetDirty(Bool bDirty) {
    if (m_bLocal) bDirty = true;
    m_bDirty = bDirty ? 1 : 0;
    if (m_bDirty && m_pGroup != nullptr) m_pGroup->SetDirty(true);
}

void FileConfig::ConfigEntry::SetComment(char* szComment) { AdoptComment(&m_szComment, szComment); }

// Expanded on first use; the result is kept until SetValue replaces the value.
const char* FileConfig::ConfigEntry::ExpandedValue() {
    if (m_szExpandedValue == nullptr) m_szExpandedValue = ExpandEnvVars(m_szValue);
    return m_szExpandedValue;
}

// ---- ConfigGroup ----

FileConfig::ConfigGroup::ConfigGroup(ConfigGroup* pParent, ConfigGroup* pNext, const char* szName)
    : m_pFirstEntry(nullptr),
      m_pLastEntry(nullptr),
      m_pFirstSubgroup(nullptr),
      m_pLastSubgroup(nullptr),
      m_pNext(pNext),
      m_pParent(pParent),
      m_szName(CopyString(szName != nullptr ? szName : "")),
      m_szComment(nullptr),
      m_bDirty(false) {}

// Next is read before each delete; deleting a subgroup runs this destructor for it, so the whole
// subtree goes.
FileConfig::ConfigGroup::~ConfigGroup() {
    ConfigEntry* pEntry = m_pFirstEntry;
    while (pEntry != nullptr) {
        ConfigEntry* pNext = pEntry->Next();
        delete pEntry;
        pEntry = pNext;
    }
    ConfigGroup* pGroup = m_pFirstSubgroup;
    while (pGroup != nullptr) {
        ConfigGroup* pNext = pGroup->Next();
        delete pGroup;
        pGroup = pNext;
    }
    delete[] m_szName;
    delete[] m_szComment;
}

// Returns the first entry in creation order whose name matches ignoring case; a null key finds
// nothing.
FileConfig::ConfigEntry* FileConfig::ConfigGroup::FindEntry(const char* szKey) const {
    if (szKey == nullptr) return nullptr;
    for (ConfigEntry* pEntry = m_pFirstEntry; pEntry != nullptr; pEntry = pEntry->Next()) {
        if (strcasecmp(pEntry->Name(), szKey) == 0) return pEntry;
    }
    return nullptr;
}

FileConfig::ConfigGroup* FileConfig::ConfigGroup::FindSubgroup(const char* szName) const {
    if (szName == nullptr) return nullptr;
    for (ConfigGroup* pGroup = m_pFirstSubgroup; pGroup != nullptr; pGroup = pGroup->Next()) {
        if (strcasecmp(pGroup->Name(), szName) == 0) return pGroup;
    }
    return nullptr;
}

// Appends without checking for an existing name, so FindEntry never returns a later duplicate.
FileConfig::ConfigEntry* FileConfig::ConfigGroup::AddEntry(const char* szKey) {
    ConfigEntry* pEntry = new ConfigEntry(this, nullptr, szKey);
    if (m_pLastEntry == nullptr) {
        m_pFirstEntry = pEntry;
    } else {
        m_pLastEntry->SetNext(pEntry);
    }
    m_pLastEntry = pEntry;
    return pEntry;
}

FileConfig::ConfigGroup* FileConfig::ConfigGroup::AddSubgroup(const char* szName) {
    ConfigGroup* pGroup = new ConfigGroup(this, nullptr, szName);
    if (m_pLastSubgroup == nullptr) {
        m_pFirstSubgroup = pGroup;
    } else {
        m_pLastSubgroup->m_pNext = pGroup;
    }
    m_pLastSubgroup = pGroup;
    return pGroup;
}

void FileConfig::ConfigGroup::SetComment(char* szComment) { AdoptComment(&m_szComment, szComment); }

// Only marking is acted on and false is ignored, so group marks stay once set; walks the parent
// chain up to the root.
void FileConfig::ConfigGroup::SetDirty(Bool bDirty) {
    if (!bDirty) return;
    for (ConfigGroup* pGroup = this; pGroup != nullptr; pGroup = pGroup->m_pParent) {
        pGroup->m_bDirty = true;
    }
}

// Built recursively: a direct child of the root gets a copy of its own name, and each deeper level
// joins its parent's path with '/', giving 'a' then 'a/b', and frees the parent's string.
char* FileConfig::ConfigGroup::FullName() const {
    if (m_pParent == nullptr) return nullptr;
    char* szParent = m_pParent->FullName();
    if (szParent == nullptr) return CopyString(m_szName);
    size_t nParent = std::strlen(szParent);
    size_t nOwn = std::strlen(m_szName);
    char* szFull = new char[nParent + 1 + nOwn + 1];
    std::memcpy(szFull, szParent, nParent);
    szFull[nParent] = '/';
    std::memcpy(szFull + nParent + 1, m_szName, nOwn + 1);
    delete[] szParent;
    return szFull;
}
