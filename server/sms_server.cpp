/*
 * Start-up helpers that test whether a file opens and build the spool folder tree one directory at
 * a time.
 */
#include "server/sms_server.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstdio>

#include "server/spool_paths.h"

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

int createSpoolTree(const char* spoolDir) {
    // mkdir makes only the last component of a path, so each parent must come earlier in this
    // list; the empty name makes the spool folder itself first.
    const char* folders[] = {
        "",          kFoldersFolder, kInboxFolder,   kOutboxFolder, kWaitingFolder,
        kSentFolder, kDeletedFolder, kReceivedFolder};
    char path[kSpoolPathSize];
    for (const char* folder : folders) {
        // A folder whose path joinPath cannot build is skipped without any message.
        if (joinPath(path, sizeof path, spoolDir, folder)) makeDirectory(path);
    }
    return 0;
}
