// ReportMessage: the configuration library's single channel for telling the
// user about problems. Each message becomes one line on standard error.
#ifndef TALVO_CONFIG_REPORT_MESSAGE_H_
#define TALVO_CONFIG_REPORT_MESSAGE_H_

// Receives one finished message line, newline included.
typedef void (*ReportSink)(const char* szLine);

// Formats printf-style, appends a newline and hands the line to the sink
// (standard error unless replaced). Long messages are written whole.
void ReportMessage(const char* szFormat, ...) __attribute__((format(printf, 1, 2)));

// Replaces the sink; a null sink restores standard error. Returns the previous
// sink (null when it was standard error). Lets tests collect the messages.
ReportSink SetReportSink(ReportSink pSink);

#endif  // TALVO_CONFIG_REPORT_MESSAGE_H_
