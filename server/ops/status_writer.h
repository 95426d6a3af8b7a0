// StatusWriter: keeps the status file SPOOL/status, and the Prometheus file
// when one is configured, up to date with the StatusBoard's figures and the
// number of messages in the outbox and waiting folders.
//
// The files are written at once when the writer starts, then by its own
// thread whenever a figure changed, at most once a period (a second in the
// daemon). Each is replaced whole: written under a hidden name in its own
// folder and renamed over the old one, so a reader sees the old file or
// the new one, never a part. They are not synced: they are rewritten within
// the next period anyway, and losing one to a power cut loses no message.
// They are readable by the daemon's user and group alone (mode 0640,
// whatever the umask); a monitoring program reads them as a member of the
// file's group.
//
// A file that cannot be written (a missing folder, no permission, a full
// disk) is logged once, and again only when the reason changes; the writer
// goes on trying every period and the daemon goes on working.
#ifndef TALVO_SERVER_OPS_STATUS_WRITER_H_
#define TALVO_SERVER_OPS_STATUS_WRITER_H_

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <ctime>
#include <mutex>
#include <string>
#include <thread>

#include "server/event_log.h"
#include "server/ops/status_board.h"

// The status file below the spool directory.
constexpr const char* kStatusFile = "/status";
// The mode of the status and Prometheus files.
constexpr mode_t kStatusFileMode = 0640;

class StatusWriter : public LoopEvents {
  public:
    // `prometheusPath` empty: no Prometheus file.
    StatusWriter(const StatusBoard& board, std::string spoolDir, std::string prometheusPath,
                 const EventLog& log, std::chrono::milliseconds period);
    ~StatusWriter();
    StatusWriter(const StatusWriter&) = delete;
    StatusWriter& operator=(const StatusWriter&) = delete;

    // The daemon's instance on the spool (spool/instance_lock.h); before
    // start(). While another instance's daemon runs on the spool
    // (otherInstanceRuns, spool/instance_lock.h),
    // the files are the instance's own: SPOOL/status.NAME, and the
    // Prometheus path with ".NAME" before its ".prom" (or at its end), each
    // series labelled modem="NAME". A daemon alone on its spool, or one
    // without an instance, writes the files under their own names.
    void setInstance(const std::string& name) { instance = name; }

    // Writes the files, then starts the thread that keeps them current.
    void start();
    // Ends the thread and writes the files a last time, marked stopped at
    // `stoppedAt`.
    void stop(std::time_t stoppedAt);

    // Something the files show may have changed: they are looked at again
    // at once, or when the period since the last write has passed. Without
    // such a call the thread looks only every kRecheckPeriods periods (for
    // files dropped into the outbox or waiting folder by others), or every
    // period while a write fails, so that an idle daemon is not woken.
    void somethingChanged();
    void messageFiled(MessageEvent, const char*, const char*) override { somethingChanged(); }
    void sendAttempted(bool) override { somethingChanged(); }

    static constexpr int kRecheckPeriods = 30;

    // The figures now: the board's and the folder counts.
    StatusFigures currentFigures() const;
    // Writes the files for `figures` (logging what fails); true when all were written.
    bool write(const StatusFigures& figures);

  private:
    bool writeOne(const std::string& path, const std::string& text, int* lastError);
    void run();

    const StatusBoard& board;
    const std::string spoolDir;
    const std::string statusPath;
    const std::string prometheusPath;
    std::string instance;
    const EventLog& log;
    const std::chrono::milliseconds period;
    int statusError = 0;      // errno of the last failed write, 0 after a success
    int prometheusError = 0;  // the same for the Prometheus file
    StatusFigures written;
    bool anyWritten = false;

    std::mutex mutex;
    std::condition_variable wakeUp;
    bool stopping = false;
    bool changed = false;
    std::thread thread;
};

// The Prometheus file's path for instance `instance`: ".NAME" before the
// path's ".prom", or after it when it has none.
std::string instancePrometheusPath(const std::string& path, const std::string& instance);
// `text` (the Prometheus file's) with modem="NAME" first in every series'
// labels.
std::string withModemLabel(const std::string& text, const std::string& instance);

// Replaces the file at `path` with `text` as described above: 0, or the errno.
int replaceFile(const std::string& path, const std::string& text);

// The messages in a spool folder: its regular files but lock files and the
// daemon's half-written ones (a message in hand still counts).
long long countMessages(const std::string& folder);

#endif  // TALVO_SERVER_OPS_STATUS_WRITER_H_
