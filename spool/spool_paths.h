// Spool entries on the daemon's side: the existence test of the lock-file
// rule and the daemon's own name source for new message files. Paths are
// std::string, joined whole (the folder names are in spool_layout.h).
#ifndef TALVO_SPOOL_SPOOL_PATHS_H_
#define TALVO_SPOOL_SPOOL_PATHS_H_

#include "spool/spool_layout.h"
#include "spool/spool_names.h"

// True when anything (file, link, folder...) stands at `path`; a link is not
// followed.
bool spoolEntryExists(const char* path);

// Writes ten characters, each 'A' + rand() % 26, and a zero byte: the
// daemon's name source (the generator is seeded once at start-up).
void randomSpoolName(char* out);

#endif  // TALVO_SPOOL_SPOOL_PATHS_H_
