#include "server/loop/outbox_notes.h"

#include <random>

bool OutboxNotes::firstNotice(const std::string& reason, const std::string& entry,
                              const std::string& version) {
    return noticed.insert(reason + '\n' + entry + '\n' + version).second;
}

unsigned OutboxNotes::randomStart() {
    std::random_device source;
    return source();
}
