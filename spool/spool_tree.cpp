#include "spool/spool_tree.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "spool/spool_paths.h"

void makeDirectory(const char* path) {
    DIR* directory = opendir(path);
    if (directory != nullptr) {
        closedir(directory);
        return;
    }
    std::printf("Creating directory:%s\n", path);
    if (mkdir(path, 0755) != 0) std::fputs("Couldn't create dir", stderr);
}

void createSpoolTree(const char* spoolDir) {
    const char* folders[] = {
        "",          kFoldersFolder, kInboxFolder,   kOutboxFolder, kWaitingFolder,
        kSentFolder, kDeletedFolder, kReceivedFolder};
    for (const char* folder : folders) makeDirectory((std::string(spoolDir) + folder).c_str());
}
