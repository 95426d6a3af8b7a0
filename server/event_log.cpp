#include "server/event_log.h"

#include <cstdio>
#include <cstring>

EventLog::EventLog() { path[0] = '\0'; }

EventLog::EventLog(const char* logPath) { setPath(logPath); }

bool EventLog::setPath(const char* logPath) {
    if (logPath == nullptr) logPath = "";
    size_t length = std::strlen(logPath);
    if (length >= sizeof path) {
        path[0] = '\0';
        return false;
    }
    std::memcpy(path, logPath, length + 1);
    return true;
}

void EventLog::log(int level, const char* text) const { logAt(level, text, std::time(nullptr)); }

void EventLog::write(int level, const char* text) const { log(level, text); }

void EventLog::logAt(int level, const char* text, std::time_t now) const {
    if (level > kMaxLevel) return;
    char stamp[120];
    std::tm local;
    localtime_r(&now, &local);
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M %p", &local);
    std::FILE* file = std::fopen(path, "a");
    if (file == nullptr) return;
    std::fprintf(file, "%s - ", stamp);
    std::fprintf(file, "%s\n", text ? text : "");
    std::fclose(file);
}
