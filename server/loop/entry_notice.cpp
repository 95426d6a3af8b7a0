/*
 * Versions an entry by its lstat size and nanosecond modification time, and logs a notice only
 * when the notes call that version new.
 */
#include "server/loop/entry_notice.h"

#include <sys/stat.h>

#include "util/acted_on_characters.h"

std::string entryVersion(const std::string& path) {
    struct stat status;
    // lstat, not stat, so a symbolic link is versioned by its own state rather than by the state
    // of its target.
    if (lstat(path.c_str(), &status) != 0) return "";
    return std::to_string(status.st_size) + "@" + std::to_string(status.st_mtim.tv_sec) + "." +
           std::to_string(status.st_mtim.tv_nsec);
}

void noteOnce(const PollingContext& context, const std::string& what, const std::string& path) {
    if (!context.notes.firstNotice(what, path, entryVersion(path))) return;
    std::string text = what + " (" + visibleInLog(path, LineFeeds::kEscaped) + ")";
    context.log.event(text.c_str());
}

