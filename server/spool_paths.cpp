/*
 * Builds spool paths with snprintf and picks names for new message files. drawFreeSpoolName draws
 * a random ten-letter name through randomSpoolName and joins folder, slash and name through
 * joinPath. It accepts the first name for which spoolEntryExists finds neither the file nor its
 * .lock companion. After kMaxNameDraws draws, or when a path does not fit, it gives up with false.
 */
#include "server/spool_paths.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>

namespace {

// 26^10 names make a second clash unlikely; the bound only keeps a broken
// folder from holding the loop for ever.
constexpr int kMaxNameDraws = 100;

}  // namespace

bool spoolEntryExists(const char* path) {
    struct stat status;
    return lstat(path, &status) == 0;
}

bool joinPath(char* out, size_t outSize, const char* first, const char* second, const char* third) {
    if (outSize == 0) return false;
    int length = std::snprintf(out, outSize, "%s%s%s", first, second, third);
    // snprintf returns the length the whole text needs, so any result of outSize or more means the
    // text was cut; e.g. 1030 for a 1024-byte buffer.
    if (length < 0 || static_cast<size_t>(length) >= outSize) {
        out[0] = '\0';
        return false;
    }
    return true;
}

void randomSpoolName(char* out) {
    for (int i = 0; i < kSpoolNameSize - 1; ++i) out[i] = static_cast<char>('A' + std::rand() % 26);
    out[kSpoolNameSize - 1] = '\0';
}

bool drawFreeSpoolName(const char* folder, char* name, char* path, size_t pathSize) {
    char lockPath[kSpoolPathSize];
    for (int draw = 0; draw < kMaxNameDraws; ++draw) {
        randomSpoolName(name);
        if (!joinPath(path, pathSize, folder, "/", name)) return false;
        // The name is refused while either the file or its lock stands. A lock path longer than
        // kSpoolPathSize also ends the search with false.
        if (!joinPath(lockPath, sizeof lockPath, path, kLockSuffix)) return false;
        if (!spoolEntryExists(path) && !spoolEntryExists(lockPath)) return true;
    }
    path[0] = '\0';
    return false;
}
