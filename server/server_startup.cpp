/*
 * Starts the daemon and runs it to its stop. It chooses and loads the settings file, opens the
 * event log in the spool and connects the phone. It then builds the spool tree, starts the device
 * monitor thread and runs the polling loop until a stop is requested, and disconnects afterwards.
 * Whatever the monitor thread or the phone hooks reach (the operations, the notify mode, the
 * connection and the monitor) is held in a function-local static optional, so it outlives
 * runServer's frame and any later return.
 */
#include "server/server_startup.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "server/daemon_operations.h"
#include "server/device_monitor.h"
#include "server/notify_mode.h"
#include "server/outbox_watch.h"
#include "server/outgoing.h"
#include "server/phone_connection.h"
#include "server/polling_loop.h"
#include "server/settings_loader.h"
#include "server/spool.h"
#include "server/spool_paths.h"
#include "server/stop_request.h"
#include "util/pause.h"

namespace {

// Opens the event log in the spool's logs folder, creating the folders.
void openEventLog(EventLog& log, const char* spoolDir) {
    char logsPath[kSpoolPathSize];
    char logPath[kSpoolPathSize];
    // The spool folder is made before the logs folder inside it, because makeDirectory is called
    // one level at a time.
    joinPath(logsPath, sizeof logsPath, spoolDir, kLogsFolder);
    joinPath(logPath, sizeof logPath, spoolDir, kEventLogFile);
    makeDirectory(spoolDir);
    makeDirectory(logsPath);
    log.setPath(logPath);
}

// Starts the device monitor on `server`. The monitor lives in static storage
// that is never destroyed: its thread runs until the process ends.
void startDeviceMonitor(SmsServer& server, PhoneConnection& connection,
                        const ServerTimings& timings, DaemonOperations& operations) {
    static std::optional<DeviceMonitor> monitor;
    // Emplacing destroys any monitor left from an earlier call before building the new one.
    monitor.emplace(server.heartbeat, connection, server.settings.deviceFile, server.log,
                    DeviceMonitor::Timings{timings.monitorPeriodMs, timings.monitorPauseMs},
                    [](int ms) { pauseMilliseconds(ms); });
    // The hook captures `operations` by reference; the object is the static in runServer, so it
    // stays alive for the thread.
    monitor->setResetHook([&operations] { operations.deviceReset(); });
    pthread_t thread;
    int startCode = monitor->start(&thread);
    std::printf("Device monitor thread startup code: %d\n", startCode);
}

}  // namespace

void chooseSettingsFile(const char* settingsPath, char* chosen, size_t chosenSize) {
    // The default is written first, so `chosen` holds it whenever `settingsPath` is null, does not
    // exist or is too long for `chosen`.
    copySettingWhole(chosen, chosenSize, kDefaultSettingsFile);
    if (settingsPath != nullptr) {
        // A path too long for `chosen` takes the same branch as a missing file and keeps the
        // default.
        if (fileExists(settingsPath) && copySettingWhole(chosen, chosenSize, settingsPath)) {
            std::printf("Using config file: %s\n", settingsPath);
            return;
        }
        std::printf("File not found: %s\n", settingsPath);
    }
    std::printf("Using default config file: %s \n", kDefaultSettingsFile);
}

int runServer(const char* settingsPath, SmsServer& server, const ServerTimings& timings) {
    // The link timings are copied into the modem before anything uses it; the send pause in them
    // is replaced from the settings once those are loaded.
    server.modem.timings = timings.link;
    EventLog& log = server.log;

    char configFile[kConfigFileSize];
    chooseSettingsFile(settingsPath, configFile, sizeof configFile);
    SettingsRefusal refusal{};
    // A non-zero result means a setting was too long, and `refusal` names its key, group and
    // limit.
    if (loadSettings(server.settings, configFile, &refusal) != 0) {
        std::fprintf(stderr,
                     "Setting %s in group %s is too long: at most %d characters are allowed.\n",
                     refusal.key, refusal.group, refusal.limit);
        return 1;
    }
    std::string refused;
    if (!loadMessageSettings(configFile, server.settings.messages, refused)) {
        std::fprintf(stderr, "%s\n", refused.c_str());
        return 1;
    }

    server.modem.timings.sendPauseMs = sendPauseOf(server.settings);
    const char* spoolDir = server.settings.spool;
    std::printf("Working in directory: %s\n", spoolDir);
    openEventLog(log, spoolDir);
    server.modem.setLog(&log);
    static std::optional<DaemonOperations> operations;
    // Every answer of the phone is a sign of life of the loop's link: the
    // device monitor acts only when the phone stopped answering, however
    // long a pass takes.
    Heartbeat& heartbeat = server.heartbeat;
    // The hook dereferences `operations`, which must therefore be emplaced before the phone can
    // answer; that happens below, before connect() is called.
    server.modem.setAnswerHook([&heartbeat] {
        heartbeat.advance();
        operations->phoneAnswered();
    });
    char text[kConfigFileSize + 32];
    std::snprintf(text, sizeof text, "Using config file: %s", configFile);
    log.log(2, text);
    // Hooks, status files and the service manager's notifications; they
    // live as long as the process, like the device monitor.
    operations.emplace(configFile, spoolDir, log);

    std::srand(static_cast<unsigned>(std::time(nullptr)));
    // The stop flag is cleared here so that the loop starts running; the stop handler is installed
    // only after the connection succeeds.
    stopFlag.store(0);
    log.log(2, "Trying to connect to device...\n");
    // Both live as long as the device monitor's thread, which uses them.
    static std::optional<NotifyMode> notifyMode;
    // The notify mode is emplaced first because the connection keeps a pointer to it.
    notifyMode.emplace(server.settings, log);
    static std::optional<ModemConnection> connection;
    connection.emplace(server.modem, server.settings, &*notifyMode);
    if (connection->connect() != 0) {
        log.log(2, "Cannot start service!\n");
        connection->disconnect();
        // A phone that does not answer still ends the run with status 0, after disconnecting.
        return 0;
    }

    createSpoolTree(spoolDir);
    // The parts folder is made only when the message charset is UTF-8.
    if (server.settings.messages.isUtf8()) {
        char partsPath[kSpoolPathSize];
        if (joinPath(partsPath, sizeof partsPath, spoolDir, kPartsFolder)) makeDirectory(partsPath);
    }
    std::printf("TALVO SMS SERVER [STARTED]\n");
    log.log(2, "Connection ok! Server started.\n");
    operations->started();
    installStopHandler();
    // The heartbeat count starts afresh just before the monitor that watches it starts.
    server.heartbeat.reset();
    // atoi gives 0 for non-numeric text; the loop then reads no slot but still serves the outbox.
    int slotCount = std::atoi(server.settings.memorysize);
    std::printf("Memory slots: %d\r\n", slotCount);
    startDeviceMonitor(server, *connection, timings, *operations);

    Spool spool(spoolDir);
    // Messages left in hand by an earlier run are recovered before the first pass.
    recoverInHandMessages(spool, log);
    OutboxNotes notes;
    PollingContext context{server.modem,        spool, log, server.settings, isStopRequested, notes,
                           operations->events()};
    LoopClock clock{[] { return std::time(nullptr); },
                    [](int ms) { pauseMilliseconds(ms, isStopRequested); }};
    char outboxPath[kSpoolPathSize] = "";
    spool.folderPath(kOutboxFolder, outboxPath);
    OutboxWatch outboxWatch(outboxPath);
    if (!outboxWatch.active()) {
        log.log(2, "The outbox cannot be watched (no inotify): it is looked at once a pass");
    }
    LoopWakers wakers{&outboxWatch, [] { return notifyMode->active(); }};
    runPollingLoop(context, slotCount,
                   LoopTimings{timings.loopPauseMs, timings.requeueIntervalS,
                               pollIntervalOf(server.settings)},
                   clock, server.heartbeat, wakers);

    // The stop is announced before the phone is disconnected, and the stopped state only after.
    operations->stopping();
    connection->disconnect();
    operations->stopped();
    std::printf("\nTALVO SMS SERVER [STOPED]\n");
    log.log(2, "Server stoped.\n");
    return 0;
}
