/*
 * Gives the spool's folder and file paths, lists a folder's entries and files a record under a
 * newly drawn name. Paths are formed by plain string joining on spoolDir. messageNames and
 * otherEntries share the isMessageEntry filter, so each entry of a folder falls in exactly one of
 * the two lists. The fileNew overloads draw the name, announce the path and then write through the
 * lock-file helpers, reporting through reportLockedWrite.
 */
#include "spool/spool.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "spool/instance_lock.h"
#include "spool/new_file.h"

Spool::Spool(const char* spoolDir, NameSource names)
    : spoolDir(spoolDir), names(std::move(names)) {}

// No separator is added between spoolDir and folder, so one of the two must supply it.
std::string Spool::folderPath(const char* folder) const { return spoolDir + folder; }

std::string Spool::receivedModemLine() const {
    // Empty both while no instance name is set and while no other instance is found running; the
    // running check is made only once a name is set.
    if (instanceName.empty() || !otherInstanceRuns(spoolDir, instanceName)) return "";
    return "Modem: " + instanceName + "\n";
}

std::string Spool::filePath(const char* folder, const std::string& name) const {
    return folderPath(folder) + "/" + name;
}

// Lists regular files oldest first: by seconds, then nanoseconds of the modification time, then
// name.
std::vector<std::string> Spool::messageNames(const char* folder) const {
    struct Entry {
        std::string name;
        struct timespec modified;
    };
    std::vector<Entry> entries;
    if (DIR* directory = opendir(folderPath(folder).c_str())) {
        while (struct dirent* entry = readdir(directory)) {
            struct stat status;
            if (!isMessageEntry(directory, entry->d_name) ||
                fstatat(dirfd(directory), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
                continue;
            }
            entries.push_back({entry->d_name, status.st_mtim});
        }
        // A folder that cannot be opened gives an empty list.
        closedir(directory);
    }
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        if (a.modified.tv_sec != b.modified.tv_sec) return a.modified.tv_sec < b.modified.tv_sec;
        if (a.modified.tv_nsec != b.modified.tv_nsec)
            return a.modified.tv_nsec < b.modified.tv_nsec;
        // Equal times fall back to the name, so two files both modified at 10.5 s come as "a" then
        // "b" on every scan.
        return a.name < b.name;
    });
    std::vector<std::string> names;
    for (const Entry& entry : entries) names.push_back(entry.name);
    return names;
}

std::vector<std::string> Spool::otherEntries(const char* folder) const {
    std::vector<std::string> found;
    DIR* directory = opendir(folderPath(folder).c_str());
    if (directory == nullptr) return found;
    while (struct dirent* entry = readdir(directory)) {
        const std::string name = entry->d_name;
        // An entry that isMessageEntry cannot stat counts as other, so a name removed mid-scan may
        // still appear here.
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
    // The record's nine-line text is rendered into a stack buffer and filed as a whole text by the
    // overload below.
    return fileNew(folder, std::string(record.toText(text, sizeof text)), channel, log, announce);
}

bool Spool::fileNew(const char* folder, const std::string& form, ReportChannel channel,
                    const LogSink& log,
                    const std::function<void(const char* path)>& announce) const {
    const std::string folderText = folderPath(folder);
    int folderFd =
        open(folderText.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    // The folder is opened once so the name draw and the write work relative to the same
    // directory.
    if (folderFd < 0) {
        // Without its folder the file cannot be written; the reports are
        // those of a locked write into a missing folder.
        char name[kSpoolNameSize];
        // Even without the folder a name is drawn and announced, so the caller sees a path and
        // writeLocked gives the usual lock and file failure reports.
        names(name);
        const std::string path = filePath(folder, name);
        announce(path.c_str());
        return writeLocked(path.c_str(), form, channel, WriteMode::kNewFile, log);
    }

    char name[kSpoolNameSize];
    std::string path;
    NewFileOutcome outcome =
        writeNewFile(folderFd, names, form.data(), form.size(), LockPolicy::kCreateOrTruncateAndGoOn,
                     name, [&](const char* drawn) {
                         path = folderText + "/" + drawn;
                         announce(path.c_str());
                     });
    close(folderFd);
    // Without a drawn name there is no path to report on, so only the generic event is logged.
    if (outcome.draw != NameDraw::kDrawn) {
        log.event("Cannot create sms file");
        return false;
    }
    reportLockedWrite(path.c_str(), outcome.write, channel, log);
    // Lock failures alone do not make this false: only the message file's write result counts.
    return outcome.write.file == WriteResult::kWritten;
}
