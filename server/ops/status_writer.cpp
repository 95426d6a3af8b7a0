/*
 * Writes the daemon's status file and, when a path is set, a Prometheus text file. Each is
 * replaced through a hidden ".new" file and a rename, so a reader sees either the whole old file
 * or the whole new one. StatusWriter combines the StatusBoard's figures with counts of the outbox
 * and waiting folders. start writes once, then a background thread rewrites at most once a period:
 * when somethingChanged signals, after a recheck interval, or while a write keeps failing. stop
 * ends the thread and writes a last time with the stop time, which --status reads as a clean stop.
 */
#include "server/ops/status_writer.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "server/stop_request.h"
#include "spool/instance_lock.h"
#include "spool/spool_layout.h"
#include "util/write_all.h"

int replaceFile(const std::string& path, const std::string& text) {
    size_t slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // "spool/status" gives folder "spool/" and hidden name "spool/.status.new"; a bare "status"
    // gives "./.status.new".
    std::string hidden = folder + (slash == std::string::npos ? "/." : ".") + name + ".new";
    // O_NOFOLLOW refuses a symlink at the hidden name, and O_NONBLOCK keeps the open from waiting
    // on a FIFO with no reader. On failure the positive errno is returned.
    int fd = open(hidden.c_str(),
                  O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0640);
    if (fd < 0) return errno;
    struct stat status;
    // fstat checks the descriptor just opened, so the type tested is that of the file actually
    // written.
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        close(fd);  // a FIFO or device at the hidden name is left alone
        return EINVAL;
    }
    int error = 0;
    // Readable by the group, never by others, whatever the umask.
    if (fchmod(fd, kStatusFileMode) != 0) error = errno;
    // Each step runs only while there is no earlier error, but close always runs, and its error is
    // kept only if it is the first.
    if (error == 0 && !writeAll(fd, text.data(), text.size())) error = errno;
    if (close(fd) != 0 && error == 0) error = errno;
    if (error == 0 && rename(hidden.c_str(), path.c_str()) != 0) error = errno;
    // On any failure the hidden file is removed and `path` keeps its previous contents.
    if (error != 0) unlink(hidden.c_str());
    return error;
}

long long countMessages(const std::string& folder) {
    DIR* directory = opendir(folder.c_str());
    // A folder that is missing or cannot be opened counts as 0 messages.
    if (directory == nullptr) return 0;
    long long count = 0;
    const size_t newPrefix = std::strlen(kNewFilePrefix);
    while (struct dirent* entry = readdir(directory)) {
        const char* name = entry->d_name;
        // Lock files and files still being written under the new-file prefix are not messages.
        if (std::strstr(name, kLockSuffix) != nullptr ||
            std::strncmp(name, kNewFilePrefix, newPrefix) == 0) {
            continue;
        }
        // The folder's own listing tells the type on most file systems: a
        // large outbox is then counted without a stat per entry.
        if (entry->d_type != DT_UNKNOWN) {
            // Only regular files count; subfolders, symlinks and other types add nothing.
            count += entry->d_type == DT_REG;
            continue;
        }
        struct stat status;
        // AT_SYMLINK_NOFOLLOW keeps symlinks uncounted here too, matching the d_type path.
        if (fstatat(dirfd(directory), name, &status, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(status.st_mode)) {
            ++count;
        }
    }
    closedir(directory);
    return count;
}

StatusWriter::StatusWriter(const StatusBoard& board, std::string spoolDir,
                           std::string prometheusPath, const EventLog& log,
                           std::chrono::milliseconds period)
    : board(board),
      spoolDir(spoolDir),
      statusPath(spoolDir + kStatusFile),
      prometheusPath(std::move(prometheusPath)),
      log(log),
      period(period) {}

StatusWriter::~StatusWriter() {
    {
        std::lock_guard<std::mutex> hold(mutex);
        stopping = true;
    }
    wakeUp.notify_all();
    // Ends the thread without a final write. After stop the thread is no longer joinable, so the
    // destructor does nothing more.
    if (thread.joinable()) thread.join();
}

StatusFigures StatusWriter::currentFigures() const {
    StatusFigures figures = board.figures();
    figures.outbox = countMessages(spoolDir + kOutboxFolder);
    figures.waiting = countMessages(spoolDir + kWaitingFolder);
    return figures;
}

bool StatusWriter::writeOne(const std::string& path, const std::string& text, int* lastError) {
    int error = replaceFile(path, text);
    // An error is logged only when it differs from the last result, so a lasting failure logs
    // once, and logs again after a success or a different error.
    if (error != 0 && error != *lastError) {
        std::string entry = "Cannot write the status file " + path + ": " + std::strerror(error);
        log.event(entry.c_str());
    }
    *lastError = error;
    return error == 0;
}

std::string instancePrometheusPath(const std::string& path, const std::string& instance) {
    const std::string suffix = ".prom";
    const size_t slash = path.rfind('/');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    // "/m/sms.prom" with instance "a" becomes "/m/sms.a.prom", and "/m/sms" becomes "/m/sms.a".
    // The name must be longer than ".prom", so "/m/.prom" becomes "/m/.prom.a".
    if (path.size() > nameStart + suffix.size() &&
        path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0) {
        return path.substr(0, path.size() - suffix.size()) + "." + instance + suffix;
    }
    return path + "." + instance;
}

std::string withModemLabel(const std::string& text, const std::string& instance) {
    const std::string label = "modem=\"" + instance + "\"";
    std::string labelled;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        end = end == std::string::npos ? text.size() : end + 1;
        std::string line = text.substr(start, end - start);
        const size_t brace = line.find('{');
        // Comment lines and lines without a brace are copied unchanged. `x{a="1"} 2` becomes
        // `x{modem="m",a="1"} 2`, and `x{} 2` becomes `x{modem="m"} 2`.
        if (line[0] != '#' && brace != std::string::npos) {
            const bool empty = brace + 1 < line.size() && line[brace + 1] == '}';
            line.insert(brace + 1, empty ? label : label + ",");
        }
        labelled += line;
        start = end;
    }
    return labelled;
}

bool StatusWriter::write(const StatusFigures& figures) {
    // Several daemons sharing the spool: each its own files.
    const bool shared = !instance.empty() && otherInstanceRuns(spoolDir, instance);
    bool all = writeOne(shared ? statusPath + "." + instance : statusPath,
                        statusFileText(figures), &statusError);
    if (!prometheusPath.empty()) {
        const std::string text = prometheusText(figures, spoolDir);
        // The call comes before `&& all`, so the Prometheus file is still written when the status
        // file failed.
        all = (shared ? writeOne(instancePrometheusPath(prometheusPath, instance),
                                 withModemLabel(text, instance), &prometheusError)
                      : writeOne(prometheusPath, text, &prometheusError)) &&
              all;
    }
    // `written` is updated only when every file succeeded, so run tries a failed write again.
    if (all) {
        written = figures;
        anyWritten = true;
    }
    return all;
}

void StatusWriter::start() {
    write(currentFigures());
    // The first write happens on the calling thread before the background thread starts.
    thread = threadWithoutStopSignals([this] { run(); });
}

void StatusWriter::somethingChanged() {
    {
        std::lock_guard<std::mutex> hold(mutex);
        changed = true;
    }
    wakeUp.notify_all();
}

void StatusWriter::run() {
    std::unique_lock<std::mutex> hold(mutex);
    while (!stopping) {
        // At most one write a period.
        wakeUp.wait_for(hold, period, [this] { return stopping; });
        const bool failing = statusError != 0 || prometheusError != 0;
        // Then it waits for a change: one more period while a write is failing, otherwise
        // kRecheckPeriods periods, so folder counts changed without a signal are still noticed.
        wakeUp.wait_for(hold, failing ? period : period * kRecheckPeriods,
                        [this] { return stopping || changed; });
        if (stopping) break;
        // `changed` is cleared under the lock before the figures are taken, so a change signalled
        // during the write is not lost.
        changed = false;
        StatusFigures figures = currentFigures();
        // A file that could not be written is tried again each period.
        if (!anyWritten || figures != written || failing) write(figures);
    }
}

void StatusWriter::stop(std::time_t stoppedAt) {
    {
        std::lock_guard<std::mutex> hold(mutex);
        stopping = true;
    }
    wakeUp.notify_all();
    if (thread.joinable()) thread.join();
    // After the join only this thread touches the writer's state. The stop time in this last write
    // is what judgeInstance reads as kStopped.
    StatusFigures figures = currentFigures();
    figures.stopped = stoppedAt;
    write(figures);
}
