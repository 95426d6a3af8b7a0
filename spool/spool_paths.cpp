#include "spool/spool_paths.h"

#include <sys/stat.h>

#include <cstdio>

bool spoolEntryExists(const char* path) {
    struct stat status;
    return lstat(path, &status) == 0;
}

bool joinPath(char* out, size_t outSize, const char* first, const char* second, const char* third) {
    if (outSize == 0) return false;
    int length = std::snprintf(out, outSize, "%s%s%s", first, second, third);
    if (length < 0 || static_cast<size_t>(length) >= outSize) {
        out[0] = '\0';
        return false;
    }
    return true;
}

void randomSpoolName(char* out) { drawLibcRandomName(out); }
