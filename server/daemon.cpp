#include "server/daemon.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "server/loop/outbox_watch.h"
#include "server/loop/polling_loop.h"
#include "server/settings_loader.h"
#include "server/stop_request.h"
#include "spool/in_hand_recovery.h"
#include "spool/spool.h"
#include "spool/spool_paths.h"
#include "spool/spool_tree.h"
#include "util/pause.h"
#include "util/read_all.h"

void chooseSettingsFile(const char* settingsPath, char* chosen, size_t chosenSize) {
    copySettingWhole(chosen, chosenSize, kDefaultSettingsFile);
    if (settingsPath != nullptr) {
        if (opensForReading(settingsPath) && copySettingWhole(chosen, chosenSize, settingsPath)) {
            std::printf("Using config file: %s\n", settingsPath);
            return;
        }
        std::printf("File not found: %s\n", settingsPath);
    }
    std::printf("Using default config file: %s \n", kDefaultSettingsFile);
}

bool Daemon::loadAllSettings() {
    SettingsRefusal refusal{};
    if (loadSettings(settings, configFile, &refusal) != 0) {
        std::fprintf(stderr,
                     "Setting %s in group %s is too long: at most %d characters are allowed.\n",
                     refusal.key, refusal.group, refusal.limit);
        return false;
    }
    std::string refused;
    if (!loadMessageSettings(configFile, settings.messages, refused)) {
        std::fprintf(stderr, "%s\n", refused.c_str());
        return false;
    }
    return true;
}

void Daemon::openEventLog() {
    const char* spoolDir = settings.spool;
    char logsPath[kSpoolPathSize];
    char logPath[kSpoolPathSize];
    joinPath(logsPath, sizeof logsPath, spoolDir, kLogsFolder);
    joinPath(logPath, sizeof logPath, spoolDir, kEventLogFile);
    makeDirectory(spoolDir);
    makeDirectory(logsPath);
    log.setPath(logPath);
}

void Daemon::startOperations() {
    modem.setLog(&log);
    // Every answer of the phone is a sign of life of the loop's link: the
    // device monitor acts only when the phone stopped answering, however
    // long a pass takes.
    modem.setAnswerHook([this] {
        heartbeat.advance();
        operations->phoneAnswered();
    });
    std::string text = std::string("Using config file: ") + configFile;
    log.event(text);
    operations.emplace(configFile, settings.spool, log);
}

void Daemon::startDeviceMonitor() {
    monitor.emplace(heartbeat, *connection, settings.deviceFile, log,
                    DeviceMonitor::Timings{timings.monitorPeriodMs, timings.monitorPauseMs},
                    [](int ms) { pauseMilliseconds(ms); });
    monitor->setResetHook([this] { operations->deviceReset(); });
    pthread_t thread;
    int startCode = monitor->start(&thread);
    std::printf("Device monitor thread startup code: %d\n", startCode);
}

void Daemon::runLoop() {
    Spool spool(settings.spool);
    recoverInHandMessages(spool, log);
    OutboxNotes notes;
    PollingContext context{modem, spool, log, settings, *form, isStopRequested, notes,
                           operations->events()};
    LoopClock clock{[] { return std::time(nullptr); },
                    [](int ms) { pauseMilliseconds(ms, isStopRequested); }};
    char outboxPath[kSpoolPathSize] = "";
    spool.folderPath(kOutboxFolder, outboxPath);
    OutboxWatch outboxWatch(outboxPath);
    if (!outboxWatch.active()) {
        log.event("The outbox cannot be watched (no inotify): it is looked at once a pass");
    }
    LoopWakers wakers{&outboxWatch, [this] { return announcementMode->active(); }};
    runPollingLoop(context, std::atoi(settings.memorysize),
                   LoopTimings{timings.loopPauseMs, timings.requeueIntervalS,
                               pollIntervalOf(settings)},
                   clock, heartbeat, wakers);
}

void Daemon::stop() {
    operations->stopping();
    connection->disconnect();
    operations->stopped();
    std::printf("\nTALVO SMS SERVER [STOPED]\n");
    log.event("Server stoped.\n");
}

int Daemon::run(const char* settingsPath) {
    modem.timings = timings.link;
    chooseSettingsFile(settingsPath, configFile, sizeof configFile);
    if (!loadAllSettings()) return 1;
    form = messageFormFor(settings.messages);

    modem.timings.sendPauseMs = sendPauseOf(settings);
    const char* spoolDir = settings.spool;
    std::printf("Working in directory: %s\n", spoolDir);
    openEventLog();
    startOperations();

    std::srand(static_cast<unsigned>(std::time(nullptr)));
    stopFlag.store(0);
    log.event("Trying to connect to device...\n");
    announcementMode.emplace(settings, log);
    connection.emplace(modem, settings, &*announcementMode);
    if (connection->connect() != 0) {
        log.event("Cannot start service!\n");
        connection->disconnect();
        return 0;
    }

    createSpoolTree(spoolDir);
    if (form->keepsParts()) {
        char partsPath[kSpoolPathSize];
        if (joinPath(partsPath, sizeof partsPath, spoolDir, kPartsFolder)) makeDirectory(partsPath);
    }
    std::printf("TALVO SMS SERVER [STARTED]\n");
    log.event("Connection ok! Server started.\n");
    operations->started();
    installStopHandler();
    heartbeat.reset();
    std::printf("Memory slots: %d\r\n", std::atoi(settings.memorysize));
    startDeviceMonitor();

    runLoop();
    stop();
    return 0;
}
