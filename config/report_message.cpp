/*
 * Formats printf-style text into one newline-terminated line and hands it to the sink set by
 * SetReportSink, or to standard error when none is set.
 */
#include "config/report_message.h"

#include <cstdarg>
#include <cstdio>
#include <new>

namespace {

ReportSink g_pSink = nullptr;

void WriteLine(const char* szLine) {
    if (g_pSink != nullptr) {
        g_pSink(szLine);
        return;
    }
    std::fputs(szLine, stderr);
    std::fflush(stderr);
}

}  // namespace

ReportSink SetReportSink(ReportSink pSink) {
    ReportSink pPrevious = g_pSink;
    g_pSink = pSink;
    return pPrevious;
}

void ReportMessage(const char* szFormat, ...) {
    char szShort[1024];
    va_list args;
    va_start(args, szFormat);
    // One byte is held back for the newline, so a result of up to 1022 characters fits with the
    // newline and the terminator.
    int nLength = std::vsnprintf(szShort, sizeof szShort - 1, szFormat, args);
    va_end(args);
    if (nLength < 0) return;
    if (static_cast<size_t>(nLength) < sizeof szShort - 1) {
        szShort[nLength] = '\n';
        szShort[nLength + 1] = '\0';
        WriteLine(szShort);
        return;
    }
    // Too long for the stack buffer: format again into one of the exact size.
    char* szLong = new (std::nothrow) char[static_cast<size_t>(nLength) + 2];
    if (szLong == nullptr) {
        // No memory for the whole text: the first 1022 characters are written, and the newline
        // takes the terminator's place.
        szShort[sizeof szShort - 2] = '\n';
        szShort[sizeof szShort - 1] = '\0';
        WriteLine(szShort);
        return;
    }
    // The first vsnprintf used up the list, so it is started again.
    va_start(args, szFormat);
    std::vsnprintf(szLong, static_cast<size_t>(nLength) + 1, szFormat, args);
    va_end(args);
    szLong[nLength] = '\n';
    szLong[nLength + 1] = '\0';
    WriteLine(szLong);
    delete[] szLong;
}
