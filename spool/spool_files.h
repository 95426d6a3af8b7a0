// Spool files on the daemon's side: reading and writing message files in the
// spool folders by the lock-file rule (spool/locked_write.h), with the
// daemon's reports, and the entry filter of the folder scans.
//
// Every spool file (message file or lock file) is opened without following
// symbolic links and without waiting (O_NONBLOCK), and checked to be a
// regular file once open: a link planted in a spool folder is logged and
// left alone, and so is a FIFO, device or folder.
// A message file counts as written only when every write, the fsync and the
// close succeeded; a partly written file is removed again.
#ifndef TALVO_SPOOL_SPOOL_FILES_H_
#define TALVO_SPOOL_SPOOL_FILES_H_

#include <dirent.h>
#include <sys/types.h>

#include <string>

#include "util/log_sink.h"
#include "sms/sms_message.h"
#include "spool/locked_write.h"

// Where writeLocked reports its failures.
enum class ReportChannel { kEventLog, kStandardOutput };

// Writes the nine-line form of `record` to `path` and syncs it to disk.
WriteResult writeMessageFile(const char* path, const SmsMessage& record, WriteMode mode,
                             const LogSink& log);
// The same for a file's whole text (the UTF-8 form).
WriteResult writeMessageFile(const char* path, const std::string& form, WriteMode mode,
                             const LogSink& log);

// The locked write: creates the empty `path`.lock, writes the message file,
// then removes the lock again. Failures are reported on `channel` as "Cannot
// create lock file" / "Cannot create sms file" and a failed lock removal as
// "Cannot delete lock file" through perror. True when the message file was
// written whole.
bool writeLocked(const char* path, const SmsMessage& record, ReportChannel channel, WriteMode mode,
                 const LogSink& log);
bool writeLocked(const char* path, const std::string& form, ReportChannel channel, WriteMode mode,
                 const LogSink& log);

// Makes the reports of writeLocked for an outcome of the lock-file rule on
// `path`.
void reportLockedWrite(const char* path, const LockedWriteOutcome& outcome, ReportChannel channel,
                       const LogSink& log);

// What reading a message file came to.
enum class ReadResult {
    kRead,
    kCannotOpen,  // errno tells why
    kIsLink,      // a symbolic link, logged and left alone
    kNotRegular,
    kTooLarge,  // larger than a message file can be (see spool/message_file.h); not read
};

// Reads the message file at `path` into `record`, after checking its size;
// `error` receives errno for kCannotOpen.
ReadResult readMessageFileChecked(const char* path, SmsMessage& record, const LogSink& log,
                                  int* error = nullptr);
// Reads the whole message file at `path` into `text` when it is no larger
// than `maxBytes`, with the same checks.
ReadResult readMessageFileText(const char* path, std::string& text, off_t maxBytes,
                               const LogSink& log, int* error = nullptr);
// The same, true for kRead.
bool readMessageFile(const char* path, SmsMessage& record, const LogSink& log);

// The entry filter of the outbox and waiting scans: true for a regular file
// of the scanned folder; ".", "..", directories, symbolic links, FIFOs and
// devices are skipped. `name` is judged relative to the folder `directory`.
bool isMessageEntry(DIR* directory, const char* name);

// True when `folder` is a writable directory, so that a message file can be
// filed there (under its name or a free variant of it).
bool canFileIn(const char* folder);

// Logs "Symbolic link left alone: " and the path.
void logLinkLeftAlone(const char* path, const LogSink& log);
// Logs "Not a regular file, left alone: " and the path when a FIFO, device,
// socket or folder stands there.
void logIfNotRegular(const char* path, const LogSink& log);

#endif  // TALVO_SPOOL_SPOOL_FILES_H_
