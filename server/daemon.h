// Daemon: talvo-smsd from start to stop, and the one owner of its
// long-lived parts: the event log, the settings, the message form, the
// phone link, the heartbeat, the operations features (hooks, status,
// service manager), the announcement mode, the phone connection and the
// device monitor.
//
// Start order, as run() goes: the settings file is chosen and read (a
// refused setting ends the start with status 1 before anything is
// created) and the message form picked; the spool directory and its logs
// folder are made and the event log opened; the daemon's instance on the
// spool and its device are locked for its whole life (either held by a
// running process ends the start with status 1, naming that process,
// before anything else is written); the operations features are
// built; the phone is connected (status 0 when it does not answer: "Cannot
// start service!"; a phone that answers but whose SIM is not ready or
// locked starts the daemon all the same, and the device monitor finishes
// its set-up later); the folders tree (with the parts folder when the form
// keeps parts) is made and the start banner printed; the stop handler is
// installed; the device monitor thread starts; the outbox messages a stopped
// daemon had in hand are recovered; the polling loop runs until a stop
// signal. Stop order: the operations are told the loop ended, the phone is
// disconnected, the hooks still running are waited for, and the last words
// are printed.
//
// Threads. The device monitor's thread is never joined: it may be in the
// middle of a reset when the loop ends, and the process may even end on it
// (a device that cannot be opened ends the process with status 255). So a
// Daemon must never be destroyed while the process runs: the entry point
// creates it in storage that is never freed and ends the process with
// _Exit.
#ifndef TALVO_SERVER_DAEMON_H_
#define TALVO_SERVER_DAEMON_H_

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "phone/gsm_modem.h"
#include "phone/port_lock.h"
#include "server/event_log.h"
#include "server/journal.h"
#include "server/link/announcement_mode.h"
#include "server/link/device_monitor.h"
#include "server/link/heartbeat.h"
#include "server/link/phone_connection.h"
#include "server/ops/daemon_operations.h"
#include "server/server_timing.h"
#include "settings/settings_file.h"
#include "spool/instance_lock.h"
#include "spool/message_form.h"

// Picks the settings file: `settingsPath` when it opens for reading, else
// the default one; prints the choice and returns the path.
std::string chooseSettingsFile(const char* settingsPath);

class Daemon {
  public:
    explicit Daemon(const ServerTimings& timings) : timings(timings) {}
    Daemon(const Daemon&) = delete;
    Daemon& operator=(const Daemon&) = delete;

    // Runs the daemon on the settings file `settingsPath` (the command-line
    // argument, or null for the default file). Returns the process exit
    // status: 0 after a stop and when the phone does not answer, 1 when a
    // setting is refused or another process holds the instance or the device,
    // kUnconfiguredDeviceStatus when deviceFile is still the placeholder.
    int run(const char* settingsPath);

    // The exit status when deviceFile is the built-in placeholder /dev/tty0
    // (a console, never a modem), before anything is created: the service
    // unit does not restart on it (RestartPreventExitStatus).
    static constexpr int kUnconfiguredDeviceStatus = 78;

  private:
    // Reads the settings file chosen, configFile; false (after saying why
    // on standard error) when a setting is refused.
    bool readSettings();
    // True, after saying so on standard error, when deviceFile is the
    // placeholder of the sample settings.
    bool deviceIsPlaceholder() const;
    // Makes the spool directory and its logs folder and opens the event log
    // and the journal, as [log] says.
    void openEventLog();
    // Takes the instance lock on the spool and the device's port lock, each
    // for the daemon's whole life; false (after saying why on standard
    // error) when either cannot be had.
    bool lockInstanceAndDevice();
    // Logs the settings that are not used, builds the operations features
    // and ties the phone's answers to the heartbeat and to them.
    void startOperations();
    void startDeviceMonitor();
    // Runs the polling loop until a stop signal.
    void runLoop();
    void stop();

    const ServerTimings timings;
    std::string configFile;
    Journal journal;
    EventLog log;
    Settings settings;
    // The form of the spool's message files, as [messages] charset chose it.
    std::unique_ptr<MessageForm> form;
    // The problems of the settings file, none of them refused once the
    // settings are read: logged once the event log is open.
    std::vector<SettingsProblem> settingsProblems;
    GsmModem modem;
    // Held from start-up to the end of the process (see lockInstanceAndDevice).
    InstanceLock instanceLock;
    std::string instanceName;  // set by lockInstanceAndDevice
    PortLock deviceLock;
    Heartbeat heartbeat;
    std::optional<DaemonOperations> operations;
    std::optional<AnnouncementMode> announcementMode;
    std::optional<ModemConnection> connection;
    std::optional<DeviceMonitor> monitor;
};

#endif  // TALVO_SERVER_DAEMON_H_
