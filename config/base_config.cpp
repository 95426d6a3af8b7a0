/*
 * Implements the shared parts of BaseConfig: the Enumerator list of names, the current path, and
 * typed reads and writes that turn numbers into text and back through the pure virtual ReadEntry
 * and WriteEntry. Path changes pass through normalizePath and the result is kept in
 * m_szCurrentPath, where null stands for the root. When recording defaults is on, ReadLong and
 * ReadDouble call WriteLong or WriteDouble to store the default of a missing key.
 */
#include "config/base_config.h"

#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "config/normalize_path.h"

// ---- Enumerator ----

BaseConfig::Enumerator::Enumerator(uint32_t nCapacity, Bool bOwnsStrings)
    : m_aszStrings(new char*[nCapacity]),
      m_nCount(0),
      m_bOwnsStrings(bOwnsStrings ? 1 : 0),
      m_nCapacity(nCapacity) {}

// Only the first m_nCount slots hold strings, so only those are released, and only when the
// enumerator owns them.
BaseConfig::Enumerator::~Enumerator() {
    if (m_bOwnsStrings) {
        for (uint32_t n = 0; n < m_nCount; ++n) delete[] m_aszStrings[n];
    }
    delete[] m_aszStrings;
}

Bool BaseConfig::Enumerator::AddString(const char* szString) {
    if (m_bOwnsStrings || m_nCount >= m_nCapacity) return false;
    // Borrowed strings are never written to or released.
    m_aszStrings[m_nCount++] = const_cast<char*>(szString);
    return true;
}

Bool BaseConfig::Enumerator::AdoptString(char* szString) {
    if (m_nCount >= m_nCapacity) {
        if (m_bOwnsStrings) delete[] szString;
        return false;
    }
    m_aszStrings[m_nCount++] = szString;
    return true;
}

void BaseConfig::Enumerator::RemoveDuplicates() {
    // The new array gets the full capacity so the list can still be filled up to it afterwards; if
    // the allocation fails the list is left as it was.
    char** aszKept = new (std::nothrow) char*[m_nCapacity];
    if (aszKept == nullptr) return;
    uint32_t nKept = 0;
    for (uint32_t n = 0; n < m_nCount; ++n) {
        bool bLaterEqual = false;
        // A string is dropped as soon as any later one matches it: for "a","B","A" the first "a"
        // goes and "B,A" remains. Null entries compare as empty strings.
        for (uint32_t m = n + 1; m < m_nCount && !bLaterEqual; ++m) {
            const char* szThis = m_aszStrings[n] ? m_aszStrings[n] : "";
            const char* szLater = m_aszStrings[m] ? m_aszStrings[m] : "";
            bLaterEqual = strcasecmp(szThis, szLater) == 0;
        }
        if (!bLaterEqual) {
            aszKept[nKept++] = m_aszStrings[n];
        } else if (m_bOwnsStrings) {
            delete[] m_aszStrings[n];
        }
    }
    // Only the old array is released; the kept strings now live in aszKept.
    delete[] m_aszStrings;
    m_aszStrings = aszKept;
    m_nCount = nKept;
}

const char* BaseConfig::Enumerator::operator[](uint32_t nIndex) const {
    return nIndex < m_nCount ? m_aszStrings[nIndex] : nullptr;
}

// ---- BaseConfig ----

BaseConfig::BaseConfig()
    : m_bOk(false), m_bExpandEnvVars(false), m_bRecordDefaults(false), m_szCurrentPath(nullptr) {}

BaseConfig::~BaseConfig() { delete[] m_szCurrentPath; }

void BaseConfig::SetCurrentPath(const char* szPath) {
    // Clearing first makes a relative szPath resolve from the root, so "d" selects "d" whatever
    // path was current.
    ChangeCurrentPath("");
    ChangeCurrentPath(szPath);
}

void BaseConfig::ChangeCurrentPath(const char* szPath) {
    if (szPath == nullptr || szPath[0] == '\0') {
        delete[] m_szCurrentPath;
        m_szCurrentPath = nullptr;
        return;
    }
    // A leading '/' is stripped and the rest resolved from the root; otherwise szPath is resolved
    // against the current text, so "../c" from "a/b" gives "a/c".
    char* szNormal =
        szPath[0] == '/' ? normalizePath("", szPath + 1) : normalizePath(m_szCurrentPath, szPath);
    if (szNormal == nullptr) return;  // out of memory: the path stays as it was
    SetPathText(szNormal);
    delete[] szNormal;
}

void BaseConfig::SetPathText(const char* szPath) {
    size_t nLength = std::strlen(szPath);
    // The buffer is kept when the current text is at least as long, so "b" after a 3000-character
    // path reuses the large buffer; a longer text gets a new one.
    if (m_szCurrentPath == nullptr || std::strlen(m_szCurrentPath) < nLength) {
        delete[] m_szCurrentPath;
        m_szCurrentPath = new char[nLength + 1];
    }
    std::memcpy(m_szCurrentPath, szPath, nLength + 1);
}

Bool BaseConfig::Flush(Bool /*bCurrentOnly*/) { return true; }

const char* BaseConfig::GetCurrentPath() const {
    return m_szCurrentPath != nullptr ? m_szCurrentPath : "";
}

long BaseConfig::ReadLong(const char* szKey, long nValue) {
    const char* szText = ReadEntry(szKey, nullptr);
    // A null from ReadEntry with a null default means the key is absent. atol reads only a leading
    // number: "12abc" gives 12 and "abc" gives 0.
    if (szText != nullptr) return std::atol(szText);
    if (m_bRecordDefaults) WriteLong(szKey, nValue);
    return nValue;
}

double BaseConfig::ReadDouble(const char* szKey, double dValue) {
    const char* szText = ReadEntry(szKey, nullptr);
    if (szText != nullptr) return std::atof(szText);
    if (m_bRecordDefaults) WriteDouble(szKey, dValue);
    return dValue;
}

Bool BaseConfig::WriteLong(const char* szKey, long nValue) {
    char szText[kNumberSize];
    std::snprintf(szText, sizeof szText, "%ld", nValue);
    return WriteEntry(szKey, szText);
}

Bool BaseConfig::WriteDouble(const char* szKey, double dValue) {
    char szText[kNumberSize];
    // %g keeps six significant digits, so 1.0/3 is stored as "0.333333" and 1e20 as "1e+20".
    std::snprintf(szText, sizeof szText, "%g", dValue);
    return WriteEntry(szKey, szText);
}
