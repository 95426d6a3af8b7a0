/*
 * Converts configuration values to and from their file form; UnescapeValue reports a misplaced
 * quote through ReportMessage.
 */
#include "config/value_escaping.h"

#include <cstring>

#include "config/report_message.h"

namespace {

bool IsBlank(char ch) {
    return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r' || ch == '\v' || ch == '\f';
}

}  // namespace

char* EscapeValue(const char* szText) {
    if (szText == nullptr) szText = "";
    // Only the first character decides quoting, so trailing blanks stay unquoted and an unquoted
    // value keeps its inner quotes unescaped, since UnescapeValue treats quotes specially only
    // after an opening one.
    bool bQuoted = IsBlank(szText[0]) || szText[0] == '"';
    // Every character takes at most two, plus the two quotes.
    char* szEscaped = new char[2 * std::strlen(szText) + 3];
    char* pOut = szEscaped;
    if (bQuoted) *pOut++ = '"';
    for (const char* p = szText; *p != '\0'; ++p) {
        switch (*p) {
            case '\n':
                *pOut++ = '\\';
                *pOut++ = 'n';
                break;
            case '\t':
                *pOut++ = '\\';
                *pOut++ = 't';
                break;
            case '\\':
                *pOut++ = '\\';
                *pOut++ = '\\';
                break;
            case '"':
                if (bQuoted) *pOut++ = '\\';
                *pOut++ = '"';
                break;
            default:
                *pOut++ = *p;
        }
    }
    if (bQuoted) *pOut++ = '"';
    *pOut = '\0';
    return szEscaped;
}

char* UnescapeValue(const char* szText) {
    if (szText == nullptr) szText = "";
    // Unescaping never lengthens the text, so its length plus one suffices.
    char* szValue = new char[std::strlen(szText) + 1];
    char* pOut = szValue;
    const char* p = szText;
    bool bQuoted = *p == '"';
    if (bQuoted) ++p;
    while (*p != '\0') {
        // In quoted text every further quote is dropped, and it is reported unless it is the last
        // character: "ab"cd gives abcd with one report.
        if (*p == '"' && bQuoted) {
            if (p[1] != '\0') ReportMessage("invalid string '%s' in configuration file.", szText);
            ++p;
        } else if (*p == '\\') {
            ++p;
            // A backslash ending the text is dropped; a backslash before any character but n or t
            // yields that character.
            if (*p == '\0') break;
            if (*p == 'n') {
                *pOut++ = '\n';
            } else if (*p == 't') {
                *pOut++ = '\t';
            } else {
                *pOut++ = *p;
            }
            ++p;
        } else {
            *pOut++ = *p++;
        }
    }
    *pOut = '\0';
    return szValue;
}
