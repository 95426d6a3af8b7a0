#include "server/server_startup.h"

#include <pthread.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "server/device_monitor.h"
#include "server/incoming.h"
#include "server/outgoing.h"
#include "server/settings_loader.h"
#include "server/sms_server.h"
#include "server/spool_paths.h"
#include "sms/sms_message.h"

namespace {

// The one event log of the process.
EventLog eventLog;

void installStopHandler() {
    struct sigaction action = {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGQUIT, &action, nullptr);
}

void runPollingLoop(int slotCount) {
    SmsMessage record;
    std::time_t lastRequeue = std::time(nullptr);
    std::time_t lastPassEnd = lastRequeue;
    while (!isStopRequested()) {
        advanceHeartbeat();
        pollSimSlots(record, slotCount);
        pauseMilliseconds(serverTimings.loopPauseMs, isStopRequested);
        sendOutbox(record);
        if (isRequeueDue(lastRequeue, lastPassEnd, serverTimings.requeueIntervalS)) {
            requeueWaiting(record, lastRequeue);
        }
        lastPassEnd = std::time(nullptr);
    }
}

}  // namespace

void chooseSettingsFile(const char* settingsPath) {
    if (settingsPath != nullptr) {
        if (fileExists(settingsPath) &&
            copySettingWhole(configFile, sizeof configFile, settingsPath)) {
            std::printf("Using config file: %s\n", settingsPath);
            return;
        }
        std::printf("File not found: %s\n", settingsPath);
    }
    std::printf("Using default config file: %s \n", kDefaultConfigFile);
}

int runServer(const char* settingsPath, const ServerTimings& timings) {
    serverTimings = timings;
    smsServer.modem.timings = timings.link;
    EventLog& log = eventLog;

    chooseSettingsFile(settingsPath);
    SettingsRefusal refusal{};
    if (loadSettings(smsServer.settings, configFile, &refusal) != 0) {
        std::fprintf(stderr,
                     "Setting %s in group %s is too long: at most %d characters are allowed.\n",
                     refusal.key, refusal.group, refusal.limit);
        return 1;
    }

    copySettingWhole(spoolDir, sizeof spoolDir, smsServer.settings.spool);
    std::printf("Working in directory: %s\n", spoolDir);
    char logsPath[kSpoolPathSize];
    char logPath[kSpoolPathSize];
    joinPath(logsPath, sizeof logsPath, spoolDir, kLogsFolder);
    joinPath(logPath, sizeof logPath, spoolDir, kEventLogFile);
    makeDirectory(spoolDir);
    makeDirectory(logsPath);

    log.setPath(logPath);
    smsServer.log = &log;
    smsServer.modem.setLog(&log);
    char text[kConfigFileSize + 32];
    std::snprintf(text, sizeof text, "Using config file: %s", configFile);
    log.log(2, text);

    std::srand(static_cast<unsigned>(std::time(nullptr)));
    stopFlag.store(0);
    log.log(2, "Trying to connect to device...\n");
    if (connectPhone() != 0) {
        log.log(2, "Cannot start service!\n");
        disconnectPhone();
        return 0;
    }

    createSpoolTree();
    std::printf("TALVO SMS SERVER [STARTED]\n");
    log.log(2, "Connection ok! Server started.\n");
    installStopHandler();
    heartbeat.store(0);
    int slotCount = std::atoi(smsServer.settings.memorysize);
    std::printf("Memory slots: %d\r\n", slotCount);
    pthread_t monitor;
    int startCode = DeviceMonitor::start(&monitor, &smsServer.settings);
    std::printf("Device monitor thread startup code: %d\n", startCode);

    runPollingLoop(slotCount);

    disconnectPhone();
    std::printf("\nTALVO SMS SERVER [STOPED]\n");
    log.log(2, "Server stoped.\n");
    return 0;
}
