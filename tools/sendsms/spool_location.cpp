/*
 * Reads the spool directory from the spool group and key of a settings file. It falls back to the
 * default spool when the key is absent, or when the file cannot be opened and mustExist is false.
 * outboxOf appends the outbox folder to a spool.
 */
#include "tools/sendsms/spool_location.h"

#include <cerrno>
#include <cstring>
#include <fstream>

#include "config/file_config.h"

namespace sendsms {

int spoolFromSettings(const std::string& path, bool mustExist, std::string& spool,
                      std::string& why) {
    std::ifstream in(path);
    if (!in.is_open()) {
        if (mustExist) {
            why = "cannot read settings file " + path + ": " + std::strerror(errno);
            return -1;
        }
        spool = kDefaultSpoolDir;
        return 0;
    }
    FileConfig config(&in);
    config.SetCurrentPath(kSpoolGroup);
    const char* value = config.ReadEntry(kSpoolKey, kDefaultSpoolDir);
    spool = value != nullptr ? value : kDefaultSpoolDir;
    // An entry that is present but blank, as in spool=, arrives here empty rather than replaced by
    // the default.
    if (spool.empty()) {
        why = "settings file " + path + " gives an empty spool directory";
        return -1;
    }
    return 0;
}

std::string outboxOf(const std::string& spool) { return spool + kOutboxFolder; }

}  // namespace sendsms
