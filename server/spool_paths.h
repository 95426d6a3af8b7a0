// Spool tree paths: the fixed folder texts under the spool directory, safe
// path joining (never cut, never overrun) and the random ten-letter names of
// new message files.
#ifndef TALVO_SERVER_SPOOL_PATHS_H_
#define TALVO_SERVER_SPOOL_PATHS_H_

#include <cstddef>

// Folders and files under the spool directory.
constexpr const char* kLogsFolder = "/logs";
constexpr const char* kEventLogFile = "/logs/smslog";
constexpr const char* kFoldersFolder = "/folders";
constexpr const char* kInboxFolder = "/folders/inbox";
constexpr const char* kOutboxFolder = "/folders/outbox";
constexpr const char* kWaitingFolder = "/folders/waiting";
constexpr const char* kSentFolder = "/folders/sent";
constexpr const char* kDeletedFolder = "/folders/deleted";
constexpr const char* kReceivedFolder = "/folders/received";

constexpr const char* kLockSuffix = ".lock";

// Room for any spool path: the spool directory (see maxSpoolLength), a
// folder, a directory entry name (at most 255 characters) and ".lock".
constexpr int kSpoolPathSize = 1024;

// A spool file name: ten capital letters and the terminating zero.
constexpr int kSpoolNameSize = 11;

// Writes first + second + third into `out` (of outSize bytes). Returns false,
// with `out` empty, when the whole text does not fit.
bool joinPath(char* out, size_t outSize, const char* first, const char* second,
              const char* third = "");

// True when anything (file, link, folder...) stands at `path`; a link is not
// followed.
bool spoolEntryExists(const char* path);

// Writes ten characters, each 'A' + rand() % 26, and a zero byte.
void randomSpoolName(char* out);

// Draws names with randomSpoolName until neither folder/NAME nor
// folder/NAME.lock exists, so that a new file never replaces another one.
// Writes the name into `name` and the file path into `path` (of pathSize
// bytes). Returns false when no free name was found or the path does not fit.
bool drawFreeSpoolName(const char* folder, char* name, char* path, size_t pathSize);

#endif  // TALVO_SERVER_SPOOL_PATHS_H_
