// DaemonProcess: runs the real talvo-smsd binary for an end-to-end test, with
// its standard output and standard error in files, and steers it with
// signals. waitFor polls a condition until it holds or a time-out passes.
#ifndef TALVO_E2E_TESTING_DAEMON_PROCESS_H_
#define TALVO_E2E_TESTING_DAEMON_PROCESS_H_

#include <sys/types.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

class DaemonProcess {
  public:
    // Standard output and error go to outputDir/daemon.out and daemon.err,
    // through pipes that this process copies into the files, so that a file
    // size limit of the daemon never cuts its own output.
    explicit DaemonProcess(const std::string& outputDir);
    // Kills a daemon still running.
    ~DaemonProcess();
    DaemonProcess(const DaemonProcess&) = delete;
    DaemonProcess& operator=(const DaemonProcess&) = delete;

    // Starts `binary` with `args`, in `workDir` when not empty. With a
    // fileSizeLimit of 0 or more, no file the daemon writes may grow past
    // that many bytes (SIGXFSZ ignored), as on a full disk.
    bool start(const std::string& binary, const std::vector<std::string>& args,
               const std::string& workDir = "", long fileSizeLimit = -1);
    // Sets an environment variable for the daemons started afterwards.
    void setEnvironment(const std::string& name, const std::string& value);
    bool signal(int signalNumber);
    // "NAME=value" entries set for the daemons started from now on, beside
    // (or instead of) this process's own environment.
    std::vector<std::string> environment;
    // The exit status, or -1 when it did not end within timeoutMs (it is
    // then killed) or ended by a signal.
    int waitForExit(int timeoutMs);
    bool running() const { return child > 0; }
    pid_t pid() const { return child; }

    std::string output() const;
    std::string errors() const;

  private:
    void finishCopying();

    std::string outPath;
    std::string errPath;
    pid_t child = -1;
    std::thread copier;
};

// Polls `condition` every 20 ms until it is true (true) or timeoutMs passed (false).
bool waitFor(const std::function<bool()>& condition, int timeoutMs);

// The daemon binary under test.
const char* shippedDaemon();

#endif  // TALVO_E2E_TESTING_DAEMON_PROCESS_H_
