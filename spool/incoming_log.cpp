/*
 * Writes one event-log entry for a filed incoming message: the opening words, the path, a ruler
 * that starts with ")", the file's text and a closing ruler.
 */
#include "spool/incoming_log.h"

namespace {

const char kRuler[] = ")\n------------------------\n";
const char kClosingRuler[] = "\n------------------------\n";

}  // namespace

void logIncomingFile(const LogSink& log, const char* opening, const char* path,
                     const std::string& form) {
    JoinedEntry joined(log);
    log.event(opening);
    log.event(path);
    log.event(kRuler);
    log.event(form.c_str());
    log.event(kClosingRuler);
}
