/*
 * Joins the recorded events into text, and appends each event to a file that is opened and closed
 * on every call.
 */
#include "util/testing/recording_log.h"

#include <cstdio>

std::string RecordingLog::eventText() const {
    std::string text;
    for (const auto& entry : entries) {
        if (entry.first == Kind::kEvent) text += entry.second + "\n";
    }
    return text;
}

void AppendingLog::event(const char* text) const {
    std::FILE* file = std::fopen(path.c_str(), "a");
    // A file that cannot be opened drops the event without a word.
    if (file == nullptr) return;
    std::fprintf(file, "%s\n", text);
    std::fclose(file);
}
