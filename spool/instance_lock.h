// InstanceLock: one daemon per instance on a spool. An instance is one
// daemon's share of the spool, named by the device it drives (several
// daemons with different modems may share one spool, each its own
// instance). The lock is an flock(2) on SPOOL/instance.NAME.pid, which holds
// the holder's process id as decimal digits and a line feed, then the path
// of the settings file the holder runs on and a line feed (when they can be
// written: on a full disk the lock is held without them); the kernel
// drops the lock when the holder ends however it ends, so a file a killed
// daemon left behind keeps no one out.
//
// The file is opened without waiting and without following a link; a
// link, FIFO or folder standing at its name is refused (kFailed), never
// written to.
#ifndef TALVO_SPOOL_INSTANCE_LOCK_H_
#define TALVO_SPOOL_INSTANCE_LOCK_H_

#include <sys/types.h>

#include <string>
#include <vector>

// The instance name for the daemon of `deviceName`: the name with every
// character other than a letter, digit, '.', '-' or '_' written as '_'
// (so "ttyUSB0", "pts_3"), never empty.
std::string instanceNameFor(const std::string& deviceName);

class InstanceLock {
  public:
    enum class Result {
        kLocked,  // the instance is ours until release() or the end of the process
        kHeld,    // another process holds it: holder() says which, 0 when its file says none
        kFailed,  // the lock file could not be opened or locked: error() says why
    };

    InstanceLock() = default;
    ~InstanceLock() { release(); }
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // Takes the lock of instance `name` on the spool `spoolDir`, recording
    // `settingsFile` (an absolute path, without a line feed) in it.
    Result acquire(const std::string& spoolDir, const std::string& name,
                   const std::string& settingsFile = "");
    // Takes the lock of instance `name` as acquire() does but leaves its file
    // as it is (the process id and settings file of the instance's own
    // daemon stay): how a daemon holds a stopped instance while it recovers
    // that instance's files from the shared spool.
    Result acquireWithoutRecord(const std::string& spoolDir, const std::string& name);
    // Gives the lock back; the file stays (removing it could let two
    // daemons lock two different files of one name).
    void release();

    const std::string& path() const { return lockPath; }
    pid_t holder() const { return holderPid; }
    int error() const { return lastError; }

  private:
    Result lockFile(const std::string& spoolDir, const std::string& name);

    std::string lockPath;
    int fd = -1;
    pid_t holderPid = 0;
    int lastError = 0;
};

// The settings files the instance lock files of `spoolDir` record, in the
// order of their names, each once: how a client that was given only the
// spool finds the settings its daemons run on. Locked or not (a daemon that
// stopped leaves its file). Only regular files named instance.*.pid are read,
// without following links or waiting, at most kMostInstanceFiles of them and
// their first 4096 bytes; a recorded path that is not absolute is skipped.
constexpr int kMostInstanceFiles = 64;
std::vector<std::string> recordedSettingsFiles(const std::string& spoolDir);

// True when `spoolDir` holds the lock file of an instance other than `own`
// whose recorded process runs (a file stays after its daemon, and a modem
// that comes back under another device name makes another instance): the
// spool is shared now. Lock files are read, never locked.
bool otherInstanceRuns(const std::string& spoolDir, const std::string& own);

#endif  // TALVO_SPOOL_INSTANCE_LOCK_H_
