// Spool: the daemon's spool tree as the polling phases use it. It knows the
// spool directory and the name source for new files, and offers the folder
// and file paths, the scan of a folder's message files and the filing of a
// record under a new name by the lock-file rule.
//
// A Spool is built once at start-up and passed to the phases; tests build
// one on a temporary directory with a scripted name source.
#ifndef TALVO_SPOOL_SPOOL_H_
#define TALVO_SPOOL_SPOOL_H_

#include <functional>
#include <string>
#include <vector>

#include "util/log_sink.h"
#include "spool/spool_files.h"
#include "spool/spool_paths.h"
#include "sms/sms_message.h"

class Spool {
  public:
    // `spoolDir` is taken as it is.
    explicit Spool(const char* spoolDir, NameSource names = drawLibcRandomName);

    const char* dir() const { return spoolDir.c_str(); }
    // Where the names of new files come from.
    const NameSource& nameSource() const { return names; }

    // The instance (spool/instance_lock.h) of the daemon working on the
    // spool: the name its in-hand files carry (spool/in_hand_names.h).
    // Empty until set: in-hand files then carry no instance, as in the
    // older versions.
    void setInstance(const std::string& name) { instanceName = name; }
    const std::string& instance() const { return instanceName; }
    // The line that names the modem in a received message's file, after
    // its own lines ("Modem: NAME", NAME the instance, and a line feed):
    // written while the daemon of another instance runs on the spool (see
    // otherInstanceRuns in spool/instance_lock.h), so that the messages of
    // several modems in one inbox tell which took them in. Empty otherwise,
    // and while no instance is set.
    std::string receivedModemLine() const;

    // spoolDir + `folder` (one of the spool_layout.h folders).
    std::string folderPath(const char* folder) const;
    // spoolDir + `folder` + "/" + `name`.
    std::string filePath(const char* folder, const std::string& name) const;

    // The names of the regular files in `folder` (see isMessageEntry),
    // oldest first (by modification time, then name), all read before the
    // caller handles the first.
    std::vector<std::string> messageNames(const char* folder) const;

    // The names of the entries of `folder` that are not regular files
    // (folders, links, FIFOs...), which the daemon leaves alone.
    std::vector<std::string> otherEntries(const char* folder) const;

    // Files `record` under a newly drawn name in `folder` by the lock-file
    // rule, reporting failures on `channel`. `announce` is given the file's
    // path once it is known, before anything is written. True when the file
    // was written whole.
    bool fileNew(const char* folder, const SmsMessage& record, ReportChannel channel,
                 const LogSink& log, const std::function<void(const char* path)>& announce) const;
    // The same for a file's whole text (the UTF-8 form).
    bool fileNew(const char* folder, const std::string& form, ReportChannel channel,
                 const LogSink& log, const std::function<void(const char* path)>& announce) const;

  private:
    std::string spoolDir;
    NameSource names;
    std::string instanceName;
};

#endif  // TALVO_SPOOL_SPOOL_H_
