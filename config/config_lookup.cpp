// FileConfig: selecting groups by path, reading values and listing names.
#include <cstring>

#include "config/config_tree.h"
#include "config/file_config.h"

// Starts again from the root on every call and descends one level per slash-separated component,
// so the group reached depends only on the stored path and not on the group selected before.
void FileConfig::ChangeCurrentPath(const char* szPath) {
    BaseConfig::ChangeCurrentPath(szPath);
    m_pCurrentGroup = m_pRootGroup;
    const char* p = m_szCurrentPath;
    if (p == nullptr || *p == '\0') return;
    // Walk the components, each exactly the text between two slashes,
    // creating the groups that do not exist yet.
    char* szComponent = new char[std::strlen(p) + 1];
    while (*p != '\0') {
        const char* pEnd = std::strchr(p, '/');
        if (pEnd == nullptr) pEnd = p + std::strlen(p);
        size_t nLength = static_cast<size_t>(pEnd - p);
        // The buffer is as long as the whole path plus its terminator, so any single component
        // fits; for "a/b", 4 bytes are allocated and "a" and then "b" are copied in.
        std::memcpy(szComponent, p, nLength);
        szComponent[nLength] = '\0';
        // The tests show this match ignores case: "MODEM/LINE" finds a group created as "Modem",
        // which keeps its first spelling.
        ConfigGroup* pGroup = m_pCurrentGroup->FindSubgroup(szComponent);
        if (pGroup == nullptr) pGroup = m_pCurrentGroup->AddSubgroup(szComponent);
        m_pCurrentGroup = pGroup;
        // Steps past the slash only when one ended the component; after the last component pEnd is
        // at the terminator, so the loop ends.
        p = *pEnd == '/' ? pEnd + 1 : pEnd;
    }
    delete[] szComponent;
}

// Looks only in the current group, never in parents. A found entry wins even when its value is
// null, and a missing key returns the caller's own szDefault pointer.
const char* FileConfig::ReadEntry(const char* szKey, const char* szDefault) {
    ConfigEntry* pEntry = m_pCurrentGroup->FindEntry(szKey);
    if (pEntry != nullptr) return m_bExpandEnvVars ? pEntry->ExpandedValue() : pEntry->Value();
    if (m_bRecordDefaults) WriteEntry(szKey, szDefault);
    return szDefault;
}

// Counts first so the enumerator is created with exactly that many slots; names come in list
// order, and the caller owns the result.
BaseConfig::Enumerator* FileConfig::EnumSubgroups() {
    uint32_t nCount = 0;
    for (ConfigGroup* p = m_pCurrentGroup->Subgroup(); p != nullptr; p = p->Next()) ++nCount;
    Enumerator* pNames = new Enumerator(nCount, false);
    for (ConfigGroup* p = m_pCurrentGroup->Subgroup(); p != nullptr; p = p->Next()) {
        pNames->AddString(p->Name());
    }
    return pNames;
}

BaseConfig::Enumerator* FileConfig::EnumEntries() {
    uint32_t nCount = 0;
    for (ConfigEntry* p = m_pCurrentGroup->Entries(); p != nullptr; p = p->Next()) ++nCount;
    Enumerator* pNames = new Enumerator(nCount, false);
    for (ConfigEntry* p = m_pCurrentGroup->Entries(); p != nullptr; p = p->Next()) {
        pNames->AddString(p->Name());
    }
    return pNames;
}
