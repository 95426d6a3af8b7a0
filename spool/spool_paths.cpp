/*
 * Daemon-side spool helpers: an lstat existence test and rand()-based naming.
 */
#include "spool/spool_paths.h"

#include <sys/stat.h>

bool spoolEntryExists(const char* path) {
    struct stat status;
    return lstat(path, &status) == 0;
}

void randomSpoolName(char* out) { drawLibcRandomName(out); }
