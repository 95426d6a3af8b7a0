/*
 * Implements the settings check: it reads the settings file as the daemon would and collects each
 * problem as one text line. The device and the spool are then checked with stat and access only,
 * so nothing is opened for writing or created. The file's own problems arrive already located; the
 * device and spool problems get the path prefix afterwards. All problems and their count go to
 * `err` with a return of 1, or a single no-problems line goes to `out` with a return of 0.
 */
#include "server/settings_check.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "settings/settings_file.h"
#include "util/read_all.h"

namespace {

// The device the daemon would open read-write as its serial line.
void checkDevice(const std::string& device, std::vector<std::string>& problems) {
    struct stat status;
    if (stat(device.c_str(), &status) != 0) {
        problems.push_back("deviceFile " + device + ": " + std::strerror(errno));
    } else if (!S_ISCHR(status.st_mode)) {
        problems.push_back("deviceFile " + device + " is not a character device (a serial line)");
    } else if (access(device.c_str(), R_OK | W_OK) != 0) {
        problems.push_back("deviceFile " + device + " cannot be opened for reading and writing: " +
                           std::strerror(errno));
    }
}

// The spool the daemon would work in, making it when it is missing.
void checkSpool(const std::string& spool, std::vector<std::string>& problems) {
    struct stat status;
    if (stat(spool.c_str(), &status) == 0) {
        if (!S_ISDIR(status.st_mode)) {
            problems.push_back("spool " + spool + " is not a folder");
        } else if (access(spool.c_str(), W_OK | X_OK) != 0) {
            problems.push_back("spool " + spool + " cannot be written: " + std::strerror(errno));
        }
        return;
    }
    // Errors other than a missing spool, such as a folder on the path that cannot be searched, are
    // reported as stat gave them.
    if (errno != ENOENT) {
        problems.push_back("spool " + spool + ": " + std::strerror(errno));
        return;
    }
    std::string parent = spool;
    while (parent.size() > 1 && parent.back() == '/') parent.pop_back();
    const size_t slash = parent.rfind('/');
    parent = slash == std::string::npos ? "." : slash == 0 ? "/" : parent.substr(0, slash);
    // Only one level can be made, so the parent itself must already exist as a folder.
    if (stat(parent.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
        problems.push_back("spool " + spool + " cannot be made: its parent folder " + parent +
                           " does not exist");
    } else if (access(parent.c_str(), W_OK | X_OK) != 0) {
        problems.push_back("spool " + spool + " cannot be made in " + parent + ": " +
                           std::strerror(errno));
    }
}

}  // namespace

int checkSettingsFile(const std::string& path, FILE* out, FILE* err) {
    std::vector<std::string> problems;
    if (!opensForReading(path.c_str())) {
        problems.push_back(path + ": cannot be read: " + std::strerror(errno));
    } else {
        const SettingsFile file = readSettingsFile(path);
        for (const SettingsProblem& problem : file.problems) {
            problems.push_back(locatedProblem(path, problem));
        }
        checkDevice(file.settings.deviceFile, problems);
        checkSpool(file.settings.spool, problems);
        // The loop starts after the file's own problems, so only the device and spool lines get
        // the "path: " prefix; the file's lines are already located.
        for (size_t i = file.problems.size(); i < problems.size(); ++i) {
            problems[i] = path + ": " + problems[i];
        }
    }
    if (problems.empty()) {
        std::fprintf(out, "%s: no problems found\n", path.c_str());
        std::fflush(out);
        return 0;
    }
    for (const std::string& problem : problems) std::fprintf(err, "%s\n", problem.c_str());
    // For example, two problems give "FILE: 2 problems found", and one gives "problem".
    std::fprintf(err, "%s: %zu problem%s found\n", path.c_str(), problems.size(),
                 problems.size() == 1 ? "" : "s");
    std::fflush(err);
    return 1;
}
