#include "server/event_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "util/acted_on_characters.h"

namespace {

// The log file, opened to append without waiting and without following a
// link; a FIFO, device or folder standing there is not written to.
std::FILE* openForAppending(const char* path) {
    int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0640);
    if (fd < 0) return nullptr;
    struct stat status;
    std::FILE* file = nullptr;
    if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
        // The log names senders and recipients: readable by the group, never
        // by others, whatever the umask. A log of another owner keeps its mode.
        if (status.st_uid == geteuid()) fchmod(fd, 0640);
        file = fdopen(fd, "a");
    }
    if (file == nullptr) close(fd);
    return file;
}

}  // namespace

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

void EventLog::event(const char* text) const { eventAt(text, std::time(nullptr)); }

void EventLog::trace(const char*) const {}

void EventLog::eventAt(const char* text, std::time_t now) const {
    char stamp[120];
    std::tm local;
    localtime_r(&now, &local);
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M %p", &local);
    std::FILE* file = openForAppending(path);
    if (file == nullptr) return;
    std::fprintf(file, "%s - ", stamp);
    std::fputs(visibleInLog(text ? text : "", LineFeeds::kKept).c_str(), file);
    std::fputc('\n', file);
    std::fclose(file);
}
