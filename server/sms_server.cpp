#include "server/sms_server.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "server/spool_paths.h"

namespace {
alignas(SmsServer) unsigned char serverStorage[sizeof(SmsServer)];
}  // namespace

SmsServer& smsServer = *new (serverStorage) SmsServer();
std::atomic<int> stopFlag{0};
std::atomic<int> heartbeat{0};
char spoolDir[kSpoolDirSize] = "/var/sms";
char configFile[kConfigFileSize] = "/etc/smsconf.ini";
ServerTimings serverTimings = kDaemonTimings;

bool isStopRequested() { return stopFlag.load() != 0; }

void onStopSignal(int) {
    static const char kText[] = "Stoping talvo sms...\n";
    ssize_t ignored = write(STDOUT_FILENO, kText, sizeof kText - 1);
    (void)ignored;
    stopFlag.store(1);
}

void advanceHeartbeat() {
    int next = heartbeat.load() + 1;
    if (next > kHeartbeatLimit) next = 0;
    heartbeat.store(next);
}

bool fileExists(const char* path) {
    std::FILE* file = std::fopen(path, "r");
    if (file == nullptr) return false;
    std::fclose(file);
    return true;
}

void makeDirectory(const char* path) {
    DIR* directory = opendir(path);
    if (directory != nullptr) {
        closedir(directory);
        return;
    }
    std::printf("Creating directory:%s\n", path);
    if (mkdir(path, 0755) != 0) std::fputs("Couldn't create dir", stderr);
}

int createSpoolTree() {
    const char* folders[] = {
        "",          kFoldersFolder, kInboxFolder,   kOutboxFolder, kWaitingFolder,
        kSentFolder, kDeletedFolder, kReceivedFolder};
    char path[kSpoolPathSize];
    for (const char* folder : folders) {
        if (joinPath(path, sizeof path, spoolDir, folder)) makeDirectory(path);
    }
    return 0;
}

int connectPhone() {
    const ServerSettings& settings = smsServer.settings;
    int result = smsServer.modem.connect(settings.deviceFile, std::atoi(settings.speed),
                                         settings.init1, settings.init2, settings.init3);
    if (result < 0) {
        std::printf("Cannot connect to phone!\n");
        return -2;
    }
    return 0;
}

void disconnectPhone() { smsServer.modem.disconnect(); }
