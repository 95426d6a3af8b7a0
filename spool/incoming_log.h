// The event-log entry of a message file filed from what the phone received:
// the opening words, the path and the file's text between two rulers.
#ifndef TALVO_SPOOL_INCOMING_LOG_H_
#define TALVO_SPOOL_INCOMING_LOG_H_

#include <string>

#include "util/log_sink.h"

void logIncomingFile(const LogSink& log, const char* opening, const char* path,
                     const std::string& form);

#endif  // TALVO_SPOOL_INCOMING_LOG_H_
