// FileConfig: construction, reading INI-style text into the tree.
#include <cstring>
#include <fstream>
#include <istream>

#include "config/config_tree.h"
#include "config/file_config.h"
#include "config/report_message.h"
#include "config/value_escaping.h"

namespace {

// Plain ASCII ranges, so the result does not depend on the locale.
bool IsLetterOrDigit(char ch) {
    return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9');
}

// A key ends at the first character outside this set, such as a space or '='.
bool IsKeyChar(char ch) {
    return IsLetterOrDigit(ch) || (ch != '\0' && std::strchr("_/-!.*%", ch) != nullptr);
}

// Group names also allow spaces and more punctuation, but not ']', so the scan in ParseGroupHeader
// stops at the closing bracket.
bool IsGroupNameChar(char ch) {
    return IsLetterOrDigit(ch) ||
           (ch != '\0' && std::strchr("_/-!.*% @#$^&(){}?+<>;:", ch) != nullptr);
}

// '\r' counts as space, so a line holding only "\r" is treated as blank.
bool IsSpace(char ch) {
    return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n' || ch == '\v' || ch == '\f';
}

const char* SkipSpace(const char* p) {
    while (IsSpace(*p)) ++p;
    return p;
}

}  // namespace

// ---- construction ----

void FileConfig::InitMembers() {
    // ResetTree deletes the root group and the pending comment, so both must be null before it
    // runs.
    m_pRootGroup = nullptr;
    m_pCurrentGroup = nullptr;
    m_szBaseName = nullptr;
    m_szFileName = nullptr;
    m_nLine = 0;
    m_bParsingLocal = false;
    m_bUseSubDir = false;
    m_szPendingComment = nullptr;
    m_nPendingLength = 0;
    m_nPendingCapacity = 0;
    ResetTree();
}

// Parses the global file first and then the local one, so local lines update entries already read.
// m_bOk ends true if either parse succeeds, and m_szFileName ends as the local path or null.
FileConfig::FileConfig(const char* szName, Bool bLocalOnly, Bool bUseSubDir) {
    InitMembers();
    m_bUseSubDir = bUseSubDir ? 1 : 0;
    // A null name becomes an empty base name.
    m_szBaseName = CopyString(szName != nullptr ? szName : "");
    if (!bLocalOnly) {
        m_szFileName = GlobalConfigFile();
        if (m_szFileName != nullptr) {
            std::ifstream file(m_szFileName);
            if (file.is_open()) {
                m_bParsingLocal = false;
                m_bOk = ParseStream(file);
            }
        }
    }
    m_szFileName = LocalConfigFile();
    if (m_szFileName != nullptr) {
        std::ifstream file(m_szFileName);
        if (file.is_open()) {
            m_bParsingLocal = true;
            if (ParseStream(file)) m_bOk = true;
        }
    }
    // Parsing leaves the last header's group selected, so lookups start again at the root.
    SetCurrentPath("");
}

// A null stream leaves an empty tree with m_bOk false.
FileConfig::FileConfig(std::istream* pStream) {
    InitMembers();
    if (pStream != nullptr) {
        m_bParsingLocal = true;
        m_bOk = ParseStream(*pStream);
        SetCurrentPath("");
    }
}

FileConfig::FileConfig() { InitMembers(); }

// Only objects with a base name are flushed, so the stream and default constructors never write
// anything.
FileConfig::~FileConfig() {
    if (m_szBaseName != nullptr) Flush(false);
    delete[] m_szPendingComment;
    delete m_pRootGroup;
    delete[] m_szBaseName;
}

// Also turns environment expansion off, so LoadFile starts with it disabled.
void FileConfig::ResetTree() {
    delete m_pRootGroup;
    m_pRootGroup = new ConfigGroup(nullptr, nullptr, "");
    m_pCurrentGroup = m_pRootGroup;
    delete[] TakePendingComment();
    m_bOk = false;
    m_bExpandEnvVars = false;
}

// The name is opened directly as a path, with no global or HOME lookup.
void FileConfig::LoadFile(const char* szName) {
    ResetTree();
    delete[] m_szBaseName;
    m_szBaseName = CopyString(szName != nullptr ? szName : "");
    m_szFileName = m_szBaseName;
    std::ifstream file(m_szBaseName);
    if (file.is_open()) {
        m_bParsingLocal = true;
        if (ParseStream(file)) m_bOk = true;
    }
    SetCurrentPath("");
}

// ---- reading lines ----

void FileConfig::ReadLogicalLine(std::istream& stream, char* szBuffer, int nCapacity,
                                 char chDelimiter) {
    // Clears the buffer so that a read which extracts nothing leaves an empty line.
    szBuffer[0] = '\0';
    stream.getline(szBuffer, nCapacity, chDelimiter);
    size_t nLength = std::strlen(szBuffer);
    // A line ending in a backslash continues on the next physical line. The
    // continuation is read into what is left of the buffer, so a joined line
    // that does not fit fails the stream like an overlong physical line.
    while (nLength > 0 && szBuffer[nLength - 1] == '\\') {
        // The backslash becomes a space, so "a = 1\" followed by "2" is read as "a = 1 2".
        szBuffer[nLength - 1] = ' ';
        // A final line ending in a backslash stops here and keeps the trailing space.
        if (!stream.good()) break;
        stream.getline(szBuffer + nLength, nCapacity - static_cast<int>(nLength), chDelimiter);
        nLength += std::strlen(szBuffer + nLength);
    }
}

// Fails on a parse error or on a line too long for kLineSize; m_nFailedLine then records the
// logical line reached.
Bool FileConfig::ParseStream(std::istream& stream) {
    char* szLine = new char[kLineSize];
    m_pCurrentGroup = m_pRootGroup;
    m_nLine = 1;
    m_nFailedLine = 0;
    Bool bResult = true;
    for (;;) {
        ReadLogicalLine(stream, szLine, kLineSize, '\n');
        // eof is tested before fail: reading at the end sets both bits, and the last line, even
        // without a newline, must still be parsed.
        if (stream.eof()) {
            bResult = ParseLine(szLine);
            break;
        }
        if (stream.fail()) {
            bResult = false;
            break;
        }
        if (!ParseLine(szLine)) {
            bResult = false;
            break;
        }
        // Counts logical lines, so physical lines joined by a backslash add one to the count, not
        // several.
        ++m_nLine;
    }
    delete[] szLine;
    if (!bResult) m_nFailedLine = m_nLine;
    return bResult;
}

// ---- parsing one line ----

void FileConfig::AddComment(const char* szLine) {
    // Comments are kept only while parsing local input; global-file comments are dropped.
    if (!m_bParsingLocal) return;
    size_t nLine = std::strlen(szLine);
    // Adds two bytes for the '\n' and the terminator. From capacity 0, "# a" needs 5 bytes; the
    // next line "# bb" needs 4+4+2=10, and doubling gives 10.
    size_t nNeeded = m_nPendingLength + nLine + 2;
    if (nNeeded > m_nPendingCapacity) {
        size_t nCapacity = m_nPendingCapacity * 2 > nNeeded ? m_nPendingCapacity * 2 : nNeeded;
        char* szGrown = new char[nCapacity];
        if (m_nPendingLength > 0) std::memcpy(szGrown, m_szPendingComment, m_nPendingLength);
        delete[] m_szPendingComment;
        m_szPendingComment = szGrown;
        m_nPendingCapacity = nCapacity;
    }
    std::memcpy(m_szPendingComment + m_nPendingLength, szLine, nLine);
    m_nPendingLength += nLine;
    m_szPendingComment[m_nPendingLength++] = '\n';
    m_szPendingComment[m_nPendingLength] = '\0';
}

// Hands over the buffer, so the caller must free it or give it to an owner, and the next
// AddComment starts a fresh one.
char* FileConfig::TakePendingComment() {
    char* szComment = m_szPendingComment;
    m_szPendingComment = nullptr;
    m_nPendingLength = 0;
    m_nPendingCapacity = 0;
    return szComment;
}

Bool FileConfig::ParseLine(const char* szLine) {
    const char* p = SkipSpace(szLine);
    if (*p == '#' || *p == ';' || *p == '\0') {
        // Lines that are completely empty are not kept, but lines holding only whitespace are.
        if (szLine[0] != '\0') AddComment(szLine);
        return true;
    }
    if (*p == '[') return ParseGroupHeader(p);
    return ParseEntry(p);
}

Bool FileConfig::ParseGroupHeader(const char* pOpen) {
    const char* pName = pOpen + 1;
    const char* pClose = pName;
    while (IsGroupNameChar(*pClose)) ++pClose;
    if (*pClose != ']') {
        if (m_szFileName != nullptr) {
            ReportMessage("file '%s': unexpected character at line %d (missing ']'?)", m_szFileName,
                          m_nLine);
        } else {
            ReportMessage("Unexpected character at line %d (missing ']'?)", m_nLine);
        }
        return false;
    }

    size_t nName = static_cast<size_t>(pClose - pName);
    // "[]" gives the path "/".
    char* szPath = new char[nName + 2];
    szPath[0] = '/';
    std::memcpy(szPath + 1, pName, nName);
    szPath[nName + 1] = '\0';
    SetCurrentPath(szPath);
    delete[] szPath;

    // Comment lines collected since the last header or entry attach to this group.
    m_pCurrentGroup->SetComment(TakePendingComment());

    const char* pRest = pClose + 1;
    // Blanks are skipped, a comment is kept for what follows, and any other text is only reported;
    // the line is still accepted. '\r' is not skipped, so a CRLF header triggers the message.
    for (const char* p = pRest; *p != '\0'; ++p) {
        if (*p == ' ' || *p == '\t') continue;
        if (*p == '#' || *p == ';') {
            AddComment(pRest);
            return true;
        }
        if (m_szFileName != nullptr) {
            ReportMessage("file '%s', line %d: '%s' ignored after group header.", m_szFileName,
                          m_nLine, p);
        } else {
            ReportMessage("Line %d: '%s' ignored after group header.", m_nLine, p);
        }
        return true;
    }
    return true;
}

Bool FileConfig::ParseEntry(const char* pStart) {
    const char* pKeyEnd = pStart;
    while (IsKeyChar(*pKeyEnd)) ++pKeyEnd;
    const char* p = SkipSpace(pKeyEnd);
    // "a b = 1" fails here: the key ends at the space, and 'b' is not '='.
    if (*p != '=') {
        if (m_szFileName != nullptr) {
            ReportMessage("file '%s': expected '=' at line %d.", m_szFileName, m_nLine);
        } else {
            ReportMessage("Expected '=' at line %d.", m_nLine);
        }
        return false;
    }
    const char* pValue = SkipSpace(p + 1);

    size_t nKey = static_cast<size_t>(pKeyEnd - pStart);
    char* szKey = new char[nKey + 1];
    std::memcpy(szKey, pStart, nKey);
    szKey[nKey] = '\0';
    // A repeated key updates the existing entry, and the lookup ignores case, so "OPEN" reuses
    // "open".
    ConfigEntry* pEntry = m_pCurrentGroup->FindEntry(szKey);
    if (pEntry == nullptr) pEntry = m_pCurrentGroup->AddEntry(szKey);
    delete[] szKey;

    pEntry->SetComment(TakePendingComment());
    pEntry->SetLine(m_nLine);

    // The unescaped copy is freed here as soon as SetValue returns.
    char* szValue = UnescapeValue(pValue);
    // m_bParsingLocal tells the entry whether its value came from the local or the global source.
    pEntry->SetValue(szValue, m_bParsingLocal, true);
    delete[] szValue;
    return true;
}
