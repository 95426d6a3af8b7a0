#include "spool/spool_tree.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "spool/spool_paths.h"

void makeDirectory(const char* path, mode_t mode) {
    DIR* directory = opendir(path);
    if (directory != nullptr) {
        closedir(directory);
        return;
    }
    std::printf("Creating directory:%s\n", path);
    // Made without any bit for others, then given its mode: the umask can
    // neither widen nor narrow it.
    if (mkdir(path, 0700) != 0) {
        std::fputs("Couldn't create dir", stderr);
        return;
    }
    chmod(path, mode);
}

void createSpoolTree(const char* spoolDir) {
    const std::string spool(spoolDir);
    makeDirectory(spool.c_str(), kPrivateFolderMode);
    makeDirectory((spool + kFoldersFolder).c_str(), kPrivateFolderMode);
    const char* shared[] = {kInboxFolder, kOutboxFolder,  kWaitingFolder,
                            kSentFolder,  kDeletedFolder, kReceivedFolder};
    for (const char* folder : shared) makeDirectory((spool + folder).c_str(), kSharedFolderMode);
}
