// FileConfig: changing values, deleting entries and emptied groups, and
// writing the user's entries back with their comments.
#include <strings.h>

#include <cstring>
#include <fstream>
#include <ostream>

#include "config/config_tree.h"
#include "config/file_config.h"
#include "config/value_escaping.h"

// ---- ConfigGroup ----

Bool FileConfig::ConfigGroup::DeleteEntry(const char* szKey) {
    // Searches linearly with a case-insensitive compare, and a null key is compared as "". Returns
    // false when nothing matches. Only the parent is marked dirty, not this group, and the tests
    // show the mark reaching the root.
    ConfigEntry* pPrevious = nullptr;
    ConfigEntry* pEntry = m_pFirstEntry;
    while (pEntry != nullptr && strcasecmp(pEntry->Name(), szKey != nullptr ? szKey : "") != 0) {
        pPrevious = pEntry;
        pEntry = pEntry->Next();
    }
    if (pEntry == nullptr) return false;
    if (pPrevious == nullptr) {
        m_pFirstEntry = pEntry->Next();
    } else {
        pPrevious->SetNext(pEntry->Next());
    }
    // When the tail entry is removed, the previous entry becomes the new tail, which is null once
    // the list is empty.
    if (m_pLastEntry == pEntry) m_pLastEntry = pPrevious;
    delete pEntry;
    if (m_pParent != nullptr) m_pParent->SetDirty(true);
    return true;
}

// Same unlinking as DeleteEntry, applied to the subgroup list, but no dirty mark is set here.
Bool FileConfig::ConfigGroup::DeleteSubgroup(const char* szName) {
    ConfigGroup* pPrevious = nullptr;
    ConfigGroup* pGroup = m_pFirstSubgroup;
    while (pGroup != nullptr && strcasecmp(pGroup->Name(), szName != nullptr ? szName : "") != 0) {
        pPrevious = pGroup;
        pGroup = pGroup->Next();
    }
    if (pGroup == nullptr) return false;
    if (pPrevious == nullptr) {
        m_pFirstSubgroup = pGroup->Next();
    } else {
        pPrevious->m_pNext = pGroup->Next();
    }
    // Keeps the tail pointer valid for later appends. Removing the only subgroup leaves both first
    // and last null.
    if (m_pLastSubgroup == pGroup) m_pLastSubgroup = pPrevious;
    // Only emptied groups are removed by the library; should one still hold
    // something, its contents go with it rather than leak.
    delete pGroup;
    return true;
}

// Writes this group's dirty entries that have a value, then recurses into every dirty subgroup.
// The group comment and the "[full/name]" header are written only just before the first entry that
// is actually written. A group with nothing to write therefore produces no header, and the root
// never gets one because it has no parent.
Bool FileConfig::ConfigGroup::Write(std::ostream& stream) const {
    bool bHeaderWritten = false;
    for (ConfigEntry* pEntry = m_pFirstEntry; pEntry != nullptr; pEntry = pEntry->Next()) {
        if (!pEntry->IsDirty() || pEntry->Value() == nullptr) continue;
        if (!bHeaderWritten) {
            bHeaderWritten = true;
            if (m_szComment != nullptr) stream << m_szComment;
            if (m_pParent != nullptr) {
                char* szFullName = FullName();
                stream << '[' << szFullName << ']';
                delete[] szFullName;
                // An entry comment continues the header line: that is where a
                // comment after the header came from.
                if (pEntry->Comment() == nullptr) stream << '\n';
            }
        }
        // The first entry's comment follows the header with no newline in between, so a comment
        // that came after a header goes back onto that header line.
        if (pEntry->Comment() != nullptr) stream << pEntry->Comment();
        // EscapeValue returns a new[] string, which is released right after it is used.
        char* szEscaped = EscapeValue(pEntry->Value());
        stream << pEntry->Name() << " = " << szEscaped << std::endl;
        delete[] szEscaped;
        pEntry->SetDirty(false);
    }
    bool bOk = true;
    for (ConfigGroup* pGroup = m_pFirstSubgroup; pGroup != nullptr; pGroup = pGroup->Next()) {
        // A failing subgroup does not stop the rest from being written. Its failure is only
        // remembered in bOk.
        if (pGroup->IsDirty() && !pGroup->Write(stream)) bOk = false;
    }
    return bOk && !stream.fail();
}

// ---- FileConfig ----

Bool FileConfig::WriteEntry(const char* szKey, const char* szValue) {
    // The key is found case-insensitively, so "K" matches "k", and a new key is appended at the
    // end of the group. The result is always true, even when the entry is immutable and the change
    // is refused with a message.
    ConfigEntry* pEntry = m_pCurrentGroup->FindEntry(szKey);
    if (pEntry == nullptr) pEntry = m_pCurrentGroup->AddEntry(szKey);
    pEntry->SetValue(szValue, true, false);
    return true;
}

// Pruning runs even when no entry was deleted, so an empty current group is removed anyway.
Bool FileConfig::DeleteEntry(const char* szKey) {
    Bool bDeleted = m_pCurrentGroup->DeleteEntry(szKey);
    PruneEmptyGroups();
    return bDeleted;
}

// Climbs from the current group while it holds no entries and no subgroups, stopping at the root.
// The stored path string is left unchanged.
Bool FileConfig::PruneEmptyGroups() {
    Bool bRemoved = false;
    while (m_pCurrentGroup->Entries() == nullptr && m_pCurrentGroup->Subgroup() == nullptr &&
           m_pCurrentGroup->Parent() != nullptr) {
        ConfigGroup* pEmpty = m_pCurrentGroup;
        // The current group moves to the parent before DeleteSubgroup frees pEmpty, so it never
        // points at a freed group.
        m_pCurrentGroup = pEmpty->Parent();
        m_pCurrentGroup->DeleteSubgroup(pEmpty->Name());
        bRemoved = true;
    }
    return bRemoved;
}

// The pending comment, made of comment lines after the last entry, is appended after the tree,
// even when only the current subtree is written.
Bool FileConfig::WriteTree(std::ostream& stream, Bool bCurrentOnly) {
    Bool bResult = (bCurrentOnly ? m_pCurrentGroup : m_pRootGroup)->Write(stream);
    if (m_szPendingComment != nullptr) stream << m_szPendingComment;
    return bResult && !stream.fail();
}

Bool FileConfig::WriteTo(std::ostream& stream, Bool bCurrentOnly) {
    // When the tree is clean, nothing is written and the result is still success.
    if (!m_pRootGroup->IsDirty()) return true;
    return WriteTree(stream, bCurrentOnly);
}

// Fails without a base name. A clean tree returns true without opening or truncating the user's
// file.
Bool FileConfig::Flush(Bool bCurrentOnly) {
    if (m_szBaseName == nullptr) return false;
    if (!m_pRootGroup->IsDirty()) return true;
    const char* szPath = LocalConfigFile();
    if (szPath == nullptr) return false;
    std::ofstream file(szPath, std::ios::out | std::ios::trunc);
    if (!file.is_open()) return false;
    Bool bResult = WriteTree(file, bCurrentOnly);
    file.close();
    // The fail check comes after close(), so errors when flushing at close count as failure.
    return bResult && !file.fail();
}
