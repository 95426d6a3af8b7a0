// Spool tree paths on the daemon's side: safe path joining (never cut, never
// overrun), the existence test of the lock-file rule and the daemon's own
// name source for new message files. The folder names and the rule itself
// live in spool/, shared with the clients.
#ifndef TALVO_SPOOL_SPOOL_PATHS_H_
#define TALVO_SPOOL_SPOOL_PATHS_H_

#include <cstddef>

#include "spool/spool_layout.h"
#include "spool/spool_names.h"

// Room for any spool path: the spool directory (at most 243 characters, see
// Settings::kLongestSpool in settings/settings.h), a folder, a directory
// entry name (at most 255 characters) and ".lock".
constexpr int kSpoolPathSize = 1024;

// Writes first + second + third into `out` (of outSize bytes). Returns false,
// with `out` empty, when the whole text does not fit.
bool joinPath(char* out, size_t outSize, const char* first, const char* second,
              const char* third = "");

// True when anything (file, link, folder...) stands at `path`; a link is not
// followed.
bool spoolEntryExists(const char* path);

// Writes ten characters, each 'A' + rand() % 26, and a zero byte: the
// daemon's name source (the generator is seeded once at start-up).
void randomSpoolName(char* out);

#endif  // TALVO_SPOOL_SPOOL_PATHS_H_
