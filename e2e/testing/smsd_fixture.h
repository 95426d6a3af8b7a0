// SmsdFixture: the common ground of the daemon's end-to-end tests: a
// temporary directory with a settings file and a spool tree, the simulated
// modem (talvo-modemsim on a pseudo-terminal) and the real daemon binary.
#ifndef TALVO_E2E_TESTING_SMSD_FIXTURE_H_
#define TALVO_E2E_TESTING_SMSD_FIXTURE_H_

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/testing/daemon_process.h"
#include "server/testing/log_text.h"
#include "tools/modemsim/testing/sim_process.h"
#include "util/testing/temp_dir.h"

class SmsdFixture : public ::testing::Test {
  public:
    static constexpr const char* kOwnNumber = "+36201112222";
    static constexpr const char* kServiceCenter = "+36309888000";
    static constexpr int kWaitMs = 30000;

  protected:
    // Fails the test when a sanitizer build of the daemon reported anything
    // (its reports do not always change the exit status).
    void TearDown() override;

    // Writes the settings file: the device, memorysize, `deviceSettings`, the
    // spool, then extraSettings.
    void writeSettings(const std::string& device, int memorySize);
    // Starts the modem (with `modemFlags`) and the daemon and
    // waits until the polling loop runs.
    void startAll(const std::vector<std::string>& modemFlags = {}, int memorySize = 3,
                  long fileSizeLimit = -1, const std::string& workDir = "");
    // The second half of startAll, for tests that prepare the running modem
    // before the daemon starts.
    void startDaemon(int memorySize = 3, long fileSizeLimit = -1, const std::string& workDir = "");
    // Sends `signalNumber` and returns the exit status.
    int stopDaemon(int signalNumber = SIGTERM);

    std::string folder(const std::string& name) const { return spool + "/folders/" + name; }
    std::string logPath() const { return spool + "/logs/smslog"; }
    // The event log with the time stamps taken off: every entry is its text
    // and a newline.
    std::string logEntries() const;
    bool waitForLog(const std::string& text, int timeoutMs = kWaitMs) const;
    // Polling-loop passes seen by the modem so far (reads of slot 1; with
    // memorysize 0, outbox passes cannot be counted this way).
    int passes() const;
    // Waits until `count` more passes have begun.
    bool waitPasses(int count, int timeoutMs = kWaitMs) const;
    int countCommands(const std::string& command) const;
    // The daemon's instance on the spool, named by the modem's device
    // ("pts_3"), and the tail its in-hand files of message `name` carry
    // ("pts_3@NAME": outbox/.in-hand.TAIL, sent/.new.TAIL).
    std::string instance() const;
    std::string inHandTail(const std::string& name) const { return instance() + "@" + name; }
    // True once outbox file `name` has been filed in the sent folder and
    // removed from the outbox.
    bool isSent(const std::string& name) const;

    // More lines for the [gsmDevice] group, e.g. "readMode = notify\n".
    std::string deviceSettings;
    TempDir dir;
    std::string spool = dir.at("spool");
    std::string settingsFile = dir.at("smsconf.ini");
    // More groups for the settings file, e.g. "[hooks]\nsent = /bin/true\n".
    std::string extraSettings;
    SimProcess sim;
    DaemonProcess daemon{dir.path()};
};

#endif  // TALVO_E2E_TESTING_SMSD_FIXTURE_H_
