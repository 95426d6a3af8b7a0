#include "server/event_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "util/acted_on_characters.h"

namespace {

// The joined entry the calling thread is putting together for the journal,
// and how many joins it is in.
thread_local std::string joinedText;
thread_local int joinDepth = 0;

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

void EventLog::trace(const char* text) const {
    if (journal == nullptr || !journal->takes(LogLevel::kDebug) || text == nullptr) return;
    std::lock_guard<std::mutex> hold(traceLock);
    for (const char* p = text; *p != '\0'; ++p) {
        const bool lineEnd = *p == '\n' || *p == '\r';
        if (!lineEnd) traceLine += *p;
        // "> " and "< " lead the command or answer that follows them.
        const bool bare = traceLine.empty() || traceLine == "> " || traceLine == "< ";
        if ((lineEnd && !bare) || traceLine.size() >= kLongestTraceLine) {
            journal->write(LogLevel::kDebug, {{"event", "at"}, {"text", traceLine}});
            traceLine.clear();
        }
    }
}

void EventLog::beginJoined() const { ++joinDepth; }

void EventLog::endJoined() const {
    if (joinDepth == 0 || --joinDepth > 0) return;
    std::string text;
    text.swap(joinedText);
    journalEntry(text);
}

void EventLog::journalEntry(std::string text) const {
    if (journal == nullptr) return;
    while (!text.empty() && text.back() == '\n') text.pop_back();
    journal->write(logEntryPriority(text), {{"event", "log"}, {"text", text}});
}

void EventLog::eventAt(const char* text, std::time_t now) const {
    if (journal != nullptr && joinDepth > 0) {
        // Bounded as a journal line must be: a file's text is at most 64 KiB.
        if (joinedText.size() < kLongestJoinedEntry) joinedText += text ? text : "";
    } else {
        journalEntry(text ? text : "");
    }
    if (!fileKept) return;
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
