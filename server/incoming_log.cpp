/*
 * Logs an incoming file as opening text, path, ruler, message form and closing ruler, each piece
 * at level 2.
 */
#include "server/incoming_log.h"

namespace {

const char kRuler[] = ")\n------------------------\n";
const char kClosingRuler[] = "\n------------------------\n";

}  // namespace

void logIncomingFile(const EventLog& log, const char* opening, const char* path,
                     const std::string& form) {
    log.log(2, opening);
    log.log(2, path);
    log.log(2, kRuler);
    log.log(2, form.c_str());
    log.log(2, kClosingRuler);
}
