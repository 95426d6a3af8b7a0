#include "config/env_vars.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "config/report_message.h"

namespace {

// Only this many characters of a variable name are used for the lookup.
constexpr size_t kMaxNameLength = 256;

// One pass over szText. Writes at most nCapacity characters of the result to
// szOut (when given) and returns the full length of the result. Reports
// missing closing brackets when bReport is set.
size_t Expand(const char* szText, char* szOut, size_t nCapacity, bool bReport) {
    size_t nLength = 0;
    auto put = [&](char ch) {
        if (szOut != nullptr && nLength < nCapacity) szOut[nLength] = ch;
        ++nLength;
    };
    const char* p = szText;
    while (*p != '\0') {
        if (*p == '\\') {
            ++p;
            if (*p != '\0') put(*p++);
            continue;
        }
        if (*p != '$') {
            put(*p++);
            continue;
        }
        ++p;
        char chClose = '\0';
        if (*p == '(') chClose = ')';
        if (*p == '{') chClose = '}';
        if (chClose != '\0') ++p;
        const char* pName = p;
        while (IsEnvVarNameChar(*p)) ++p;
        size_t nName = static_cast<size_t>(p - pName);
        if (chClose != '\0') {
            if (*p == chClose) {
                ++p;
            } else if (bReport) {
                ReportMessage("'%c' expected in '%s' after '${%.*s'", chClose, szText,
                              static_cast<int>(nName), pName);
            }
        }
        if (nName == 0) continue;
        char szName[kMaxNameLength + 1];
        size_t nUsed = nName < kMaxNameLength ? nName : kMaxNameLength;
        std::memcpy(szName, pName, nUsed);
        szName[nUsed] = '\0';
        const char* szValue = std::getenv(szName);
        if (szValue == nullptr) continue;
        while (*szValue != '\0') put(*szValue++);
    }
    return nLength;
}

}  // namespace

Bool IsEnvVarNameChar(char ch) {
    return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') ||
           ch == '_';
}

char* ExpandEnvVars(const char* szText) {
    if (szText == nullptr) return nullptr;
    size_t nLength = Expand(szText, nullptr, 0, true);
    char* szNewValue = new (std::nothrow) char[nLength + 1];
    if (szNewValue == nullptr) {
        ReportMessage("NULL buffer allocated for szNewValue in ExpandEnvVars");
        return nullptr;
    }
    // The environment is not expected to change between the passes; the
    // second one writes no more than was measured in any case.
    size_t nWritten = Expand(szText, szNewValue, nLength, false);
    szNewValue[nWritten < nLength ? nWritten : nLength] = '\0';
    return szNewValue;
}
