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
    // In this order: the start-up banner lists them so.
    const struct {
        const char* name;
        mode_t mode;
    } folders[] = {{kInboxFolder, kHandOverFolderMode}, {kOutboxFolder, kSharedFolderMode},
                   {kWaitingFolder, kSharedFolderMode}, {kSentFolder, kHandOverFolderMode},
                   {kDeletedFolder, kHandOverFolderMode}, {kReceivedFolder, kHandOverFolderMode}};
    for (const auto& folder : folders) makeDirectory((spool + folder.name).c_str(), folder.mode);
}
