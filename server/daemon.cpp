#include "server/daemon.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>

#include "server/journal_events.h"
#include "server/loop/delivery_index.h"
#include "server/loop/delivery_tracking.h"
#include "server/loop/network_watch.h"
#include "server/loop/outbox_watch.h"
#include "server/loop/polling_loop.h"
#include "server/stop_request.h"
#include "spool/filed_pdu_record.h"
#include "spool/in_hand_recovery.h"
#include "spool/received_parts.h"
#include "spool/spool.h"
#include "spool/spool_paths.h"
#include "spool/spool_tree.h"
#include "util/pause.h"
#include "util/read_all.h"

// Every path below the spool, the event log's the longest, must fit the
// event log's path buffer.
static_assert(Settings::kLongestSpool + std::char_traits<char>::length(kEventLogFile) <=
                  EventLog::kPathSize - 1,
              "the longest spool the settings take leaves no room for the event log");

namespace {

// Hands what the loop learns of the modem's network to the status files.
class NetworkStateRelay : public LoopEvents {
  public:
    explicit NetworkStateRelay(DaemonOperations& operations) : operations(operations) {}
    void networkChecked(const NetworkStatus& status) override {
        operations.networkState(
            status.registration ? static_cast<int>(*status.registration) : ModemState::kUnknown,
            status.signalDbm.value_or(ModemState::kUnknown), status.operatorName);
    }

  private:
    DaemonOperations& operations;
};

}  // namespace

std::string chooseSettingsFile(const char* settingsPath) {
    if (settingsPath != nullptr) {
        if (opensForReading(settingsPath)) {
            std::printf("Using config file: %s\n", settingsPath);
            return settingsPath;
        }
        std::printf("File not found: %s\n", settingsPath);
    }
    std::printf("Using default config file: %s \n", kDefaultSettingsFile);
    return kDefaultSettingsFile;
}

bool Daemon::readSettings() {
    SettingsFile file = readSettingsFile(configFile);
    const SettingsProblem* refusal = file.firstRefusal();
    if (refusal != nullptr) {
        // A syntax error names the file and its line after the library's own message.
        const std::string text = file.syntaxErrorLine > 0 ? locatedProblem(configFile, *refusal)
                                                          : refusal->text;
        std::fprintf(stderr, "%s\n", text.c_str());
    }
    for (const SettingsProblem& problem : file.problems) {
        if (problem.severity != SettingsProblem::Severity::kWarned) continue;
        std::fprintf(stderr, "%s\n", locatedProblem(configFile, problem).c_str());
    }
    std::fflush(stderr);
    if (refusal != nullptr) return false;
    settings = std::move(file.settings);
    settingsProblems = std::move(file.problems);
    return true;
}

bool Daemon::deviceIsPlaceholder() const {
    if (settings.deviceFile != Settings::kDefaultDeviceFile) return false;
    std::fprintf(stderr,
                 "%s: deviceFile is %s, the placeholder of the sample settings (a console, "
                 "never a modem): set your modem's device there\n",
                 configFile.c_str(), Settings::kDefaultDeviceFile);
    std::fflush(stderr);
    return true;
}

void Daemon::openEventLog() {
    const std::string& spoolDir = settings.spool;
    makeDirectory(spoolDir.c_str(), kPrivateFolderMode);
    makeDirectory((spoolDir + kLogsFolder).c_str(), kPrivateFolderMode);
    log.setPath((spoolDir + kEventLogFile).c_str());
    journal.open(settings.log.level, Journal::destinationFromEnvironment());
    log.setJournal(&journal);
    log.keepFile(settings.log.eventLogFile);
}

bool Daemon::lockInstanceAndDevice() {
    // The instance is named by the device: the lock file's name for it
    // without its "LCK.." (ttyUSB0, pts_3).
    instanceName =
        instanceNameFor(lockFileNameFor(settings.deviceFile).substr(std::strlen("LCK..")));
    const std::string& instance = instanceName;
    bool locked = false;
    // Recorded for talvo-sendsms -s, which finds the charset there.
    char* absolute = realpath(configFile.c_str(), nullptr);
    std::string recorded = absolute != nullptr ? absolute : "";
    if (recorded.find('\n') != std::string::npos) recorded.clear();
    std::free(absolute);
    switch (instanceLock.acquire(settings.spool, instance, recorded)) {
        case InstanceLock::Result::kLocked:
            locked = true;
            break;
        case InstanceLock::Result::kHeld:
            std::fprintf(stderr,
                         "talvo-smsd: instance %s on the spool %s is run by process %d (lock "
                         "file %s): not started\n",
                         instance.c_str(), settings.spool.c_str(),
                         static_cast<int>(instanceLock.holder()), instanceLock.path().c_str());
            break;
        case InstanceLock::Result::kFailed:
            std::fprintf(stderr, "talvo-smsd: the instance lock %s cannot be taken: %s: not started\n",
                         instanceLock.path().c_str(), std::strerror(instanceLock.error()));
            break;
    }
    if (locked && deviceLock.acquire(modem.lockFolder, settings.deviceFile) ==
                      PortLock::Result::kHeld) {
        // The words the phone link uses for a port held at any later open.
        const std::string holder =
            deviceLock.holderName().empty() ? "another program" : deviceLock.holderName();
        std::fprintf(stderr, "%s: held by %s (process %d), lock file %s\n",
                     settings.deviceFile.c_str(), holder.c_str(),
                     static_cast<int>(deviceLock.holder()), deviceLock.path().c_str());
        locked = false;
    }
    std::fflush(stderr);
    return locked;
}

void Daemon::startOperations() {
    modem.setLog(&log);
    // Every answer of the phone is a sign of life of the loop's link: the
    // device monitor acts only when the phone stopped answering, however
    // long a pass takes.
    modem.setAnswerHook([this] {
        heartbeat.advance();
        operations->phoneAnswered();
        operations->errorsInARow(modem.errorsInARow());
    });
    // A phone working on a sent PDU is busy, not stalled: neither the device
    // monitor nor the service manager's watchdog is to take it for dead.
    modem.setSendWaitHook([this] {
        heartbeat.advance();
        operations->sendUnderway();
    });
    log.event("Using config file: " + configFile);
    for (const SettingsProblem& problem : settingsProblems) {
        log.event(problem.severity == SettingsProblem::Severity::kWarned
                      ? locatedProblem(configFile, problem)
                      : problem.text);
    }
    operations.emplace(settings.hooks, settings.prometheusPath, settings.spool.c_str(), log);
    operations->setInstance(instanceName);
    if (settings.reportWindowH > 0) operations->trackDeliveries();
}

void Daemon::startDeviceMonitor() {
    monitor.emplace(heartbeat, *connection, settings.deviceFile.c_str(), log,
                    DeviceMonitor::Timings{timings.monitorPeriodMs, timings.monitorPauseMs},
                    [](int ms) { pauseMilliseconds(ms); });
    monitor->setResetHook([this] { operations->deviceReset(); });
    pthread_t thread;
    int startCode = monitor->start(&thread);
    std::printf("Device monitor thread startup code: %d\n", startCode);
}

void Daemon::runLoop() {
    Spool spool(settings.spool.c_str());
    // Its in-hand files carry the instance, so that daemons sharing the
    // spool never take or recover one another's.
    spool.setInstance(instanceName);
    recoverInHandMessages(spool, log, settings.reportWindowH > 0);
    OutboxNotes notes;
    NetworkWatch network(settings.pollIntervalS);
    NetworkStateRelay networkRelay(*operations);
    JournalEvents journalEvents(journal);
    LoopEventsFanout events{&operations->events(), &networkRelay, &journalEvents};
    PollingContext context{modem, spool, log, settings, *form, isStopRequested, notes, events,
                           &network};
    // Received parts: their time-outs run on the boot clock for the whole run.
    ReceivedParts parts(spool, log, settings.messages.partTimeoutS);
    parts.setLimits({settings.messages.keptPartsPerSender, settings.messages.keptParts,
                     settings.messages.keptPartBytes});
    context.parts = &parts;
    // Delivery tracking: the sent messages of the window, from the sent folder.
    std::unique_ptr<DeliveryIndex> deliveries;
    if (settings.reportWindowH > 0) {
        deliveries.reset(new DeliveryIndex(static_cast<std::time_t>(settings.reportWindowH) * 3600));
        const size_t found = loadDeliveryIndex(*deliveries, spool, log, std::time(nullptr));
        log.event("Delivery tracking: " + std::to_string(found) +
                  " sent messages of the last " + std::to_string(settings.reportWindowH) +
                  " hours await their reports");
        context.deliveries = deliveries.get();
    }
    // What this instance filed last, for a restart after a stop before the
    // slot was freed or the delivery acknowledged.
    FiledPduRecord filedPdus(settings.spool + "/" + filedPduRecordName(instanceName));
    context.filedPdus = &filedPdus;
    LoopClock clock{[] { return std::time(nullptr); },
                    [](int ms) { pauseMilliseconds(ms, isStopRequested); }};
    OutboxWatch outboxWatch(spool.folderPath(kOutboxFolder).c_str());
    if (!outboxWatch.active()) {
        log.event("The outbox cannot be watched (no inotify): it is looked at once a pass");
    }
    LoopWakers wakers{&outboxWatch, [this] { return announcementMode->active(); }};
    runPollingLoop(
        context, settings.memorySize,
        LoopTimings{timings.loopPauseMs, settings.retryIntervalS, settings.pollIntervalS}, clock,
        heartbeat, wakers);
}

void Daemon::stop() {
    operations->stopping();
    // Held until the process ends: the device monitor sets nothing up again.
    connection->lock();
    connection->disconnect();
    operations->stopped();
    std::printf("\nTALVO SMS SERVER [STOPED]\n");
    log.event("Server stoped.\n");
    deviceLock.release();
}

int Daemon::run(const char* settingsPath) {
    modem.timings = timings.link;
    configFile = chooseSettingsFile(settingsPath);
    if (!readSettings()) return 1;
    if (deviceIsPlaceholder()) return kUnconfiguredDeviceStatus;
    form = messageFormFor(settings.messages);

    modem.timings.sendPauseMs = settings.sendPauseMs;
    modem.timings.pduTimeoutMs = settings.sendTimeoutS * 1000;
    const char* spoolDir = settings.spool.c_str();
    std::printf("Working in directory: %s\n", spoolDir);
    openEventLog();
    // In place before the locks are taken: a stop from here on, the first
    // connect included, ends the daemon with its stop lines and its locks
    // removed.
    stopFlag.store(0);
    installStopHandler();
    if (!lockInstanceAndDevice()) return 1;
    // Hooks inherit the daemon's environment: TALVO_MODEM names the modem
    // (the instance) an event came through, for the daemons sharing a
    // spool. Set before any thread starts.
    setenv("TALVO_MODEM", instanceName.c_str(), 1);
    startOperations();

    std::srand(static_cast<unsigned>(std::time(nullptr)));
    log.event("Trying to connect to device...\n");
    announcementMode.emplace(settings, log);
    connection.emplace(modem, settings, &*announcementMode, &log);
    connection->setStateHook([this](const std::string& sim, long errorsInARow) {
        operations->simState(sim);
        operations->errorsInARow(errorsInARow);
    });
    // A phone that answers but whose set-up did not finish (its SIM not
    // ready or locked) is set up again by the device monitor.
    modem.setSetUpStop(isStopRequested);
    const int connected = isStopRequested() ? -3 : connection->connect();
    modem.setSetUpStop(nullptr);
    if (isStopRequested()) {
        stop();
        return 0;
    }
    if (connected < 0) {
        log.event("Cannot start service!\n");
        connection->disconnect();
        deviceLock.release();
        return 0;
    }

    createSpoolTree(spoolDir);
    if (form->keepsParts())
        makeDirectory((std::string(spoolDir) + kPartsFolder).c_str(), kPrivateFolderMode);
    std::printf("TALVO SMS SERVER [STARTED]\n");
    log.event("Connection ok! Server started.\n");
    operations->started();
    heartbeat.reset();
    std::printf("Memory slots: %d\r\n", settings.memorySize);
    startDeviceMonitor();

    runLoop();
    stop();
    return 0;
}
