/*
 * Reports whether a reason, entry and version triple is seen for the first time.
 */
#include "server/outbox_notes.h"

bool OutboxNotes::firstNotice(const std::string& reason, const std::string& entry,
                              const std::string& version) {
    return noticed.insert(reason + '\n' + entry + '\n' + version).second;
}
