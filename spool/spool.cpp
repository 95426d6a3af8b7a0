#include "spool/spool.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "spool/new_file.h"

Spool::Spool(const char* spoolDir, NameSource names)
    : spoolDir(spoolDir), names(std::move(names)) {}

bool Spool::folderPath(const char* folder, char* out) const {
    return joinPath(out, kSpoolPathSize, spoolDir.c_str(), folder);
}

bool Spool::filePath(const char* folder, const char* name, char* out) const {
    char folderText[kSpoolPathSize];
    return folderPath(folder, folderText) && joinPath(out, kSpoolPathSize, folderText, "/", name);
}

std::vector<std::string> Spool::messageNames(const char* folder) const {
    struct Entry {
        std::string name;
        struct timespec modified;
    };
    std::vector<Entry> entries;
    char path[kSpoolPathSize];
    if (folderPath(folder, path)) {
        if (DIR* directory = opendir(path)) {
            while (struct dirent* entry = readdir(directory)) {
                struct stat status;
                if (!isMessageEntry(directory, entry->d_name) ||
                    fstatat(dirfd(directory), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
                    continue;
                }
                entries.push_back({entry->d_name, status.st_mtim});
            }
            closedir(directory);
        }
    }
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        if (a.modified.tv_sec != b.modified.tv_sec) return a.modified.tv_sec < b.modified.tv_sec;
        if (a.modified.tv_nsec != b.modified.tv_nsec)
            return a.modified.tv_nsec < b.modified.tv_nsec;
        return a.name < b.name;
    });
    std::vector<std::string> names;
    for (const Entry& entry : entries) names.push_back(entry.name);
    return names;
}

std::vector<std::string> Spool::otherEntries(const char* folder) const {
    std::vector<std::string> found;
    char path[kSpoolPathSize];
    if (!folderPath(folder, path)) return found;
    DIR* directory = opendir(path);
    if (directory == nullptr) return found;
    while (struct dirent* entry = readdir(directory)) {
        const std::string name = entry->d_name;
        if (name == "." || name == ".." || isMessageEntry(directory, entry->d_name)) continue;
        found.push_back(name);
    }
    closedir(directory);
    std::sort(found.begin(), found.end());
    return found;
}

bool Spool::fileNew(const char* folder, const SmsMessage& record, ReportChannel channel,
                    const LogSink& log,
                    const std::function<void(const char* path)>& announce) const {
    char text[SmsMessage::kTextFormSize];
    return fileNew(folder, std::string(record.toText(text, sizeof text)), channel, log, announce);
}

bool Spool::fileNew(const char* folder, const std::string& form, ReportChannel channel,
                    const LogSink& log,
                    const std::function<void(const char* path)>& announce) const {
    char folderText[kSpoolPathSize];
    int folderFd = -1;
    if (folderPath(folder, folderText)) {
        folderFd = open(folderText, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }
    if (folderFd < 0) {
        // Without its folder the file cannot be written; the reports are
        // those of a locked write into a missing folder.
        char path[kSpoolPathSize];
        char name[kSpoolNameSize];
        names(name);
        if (!filePath(folder, name, path)) {
            log.event("Cannot create sms file");
            return false;
        }
        announce(path);
        return writeLocked(path, form, channel, WriteMode::kNewFile, log);
    }

    char name[kSpoolNameSize];
    char path[kSpoolPathSize];
    NewFileOutcome outcome =
        writeNewFile(folderFd, names, form.data(), form.size(), LockPolicy::kCreateOrTruncateAndGoOn,
                     name, [&](const char* drawn) {
                         joinPath(path, sizeof path, folderText, "/", drawn);
                         announce(path);
                     });
    close(folderFd);
    if (outcome.draw != NameDraw::kDrawn) {
        log.event("Cannot create sms file");
        return false;
    }
    reportLockedWrite(path, outcome.write, channel, log);
    return outcome.write.file == WriteResult::kWritten;
}
