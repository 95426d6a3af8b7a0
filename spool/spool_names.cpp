/*
 * Draws names for new spool files from a source passed in and checks each against a folder open as
 * a descriptor. drawFreeName calls the source again while the name or its lock file stands, and
 * reports a drawn name, all draws taken, or a failed source.
 */
#include "spool/spool_names.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "spool/spool_layout.h"

namespace {

// Fills `buffer` from getrandom(2), going on after short reads and interruptions.
bool readRandomBytes(unsigned char* buffer, size_t size) {
    size_t done = 0;
    while (done < size) {
        ssize_t got = getrandom(buffer + done, size - done, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // getrandom may return fewer bytes than asked; the next call fills on from where this one
        // stopped.
        done += static_cast<size_t>(got);
    }
    return true;
}

}  // namespace

bool drawLibcRandomName(char* name) {
    // `name` must hold kSpoolNameSize bytes: ten letters and the zero byte.
    for (int i = 0; i < kSpoolNameLength; ++i) name[i] = static_cast<char>('A' + std::rand() % 26);
    name[kSpoolNameLength] = '\0';
    return true;
}

bool drawKernelRandomName(char* name) {
    // Bytes of 234 or more are thrown away: 234 = 9 * 26, so the letter
    // taken from the rest is uniform.
    constexpr unsigned kUsableBelow = 26 * (256 / 26);
    int filled = 0;
    while (filled < kSpoolNameLength) {
        unsigned char bytes[16];
        if (!readRandomBytes(bytes, sizeof bytes)) return false;
        for (unsigned char byte : bytes) {
            // Once ten letters are in, the rest of the batch is skipped; a batch with too few
            // usable bytes leads to another read of 16.
            if (byte >= kUsableBelow || filled == kSpoolNameLength) continue;
            name[filled++] = static_cast<char>('A' + byte % 26);
        }
    }
    name[kSpoolNameLength] = '\0';
    return true;
}

bool entryExistsAt(int folderFd, const char* name) {
    struct stat status;
    // With AT_SYMLINK_NOFOLLOW a dangling link still counts as an entry, so its name is never
    // drawn.
    return fstatat(folderFd, name, &status, AT_SYMLINK_NOFOLLOW) == 0;
}

NameDraw drawFreeName(int folderFd, const NameSource& source, char* name) {
    for (int draw = 0; draw < kMaxNameDraws; ++draw) {
        if (!source(name)) return NameDraw::kSourceFailed;
        std::string lock = std::string(name) + kLockSuffix;
        if (!entryExistsAt(folderFd, name) && !entryExistsAt(folderFd, lock.c_str())) {
            return NameDraw::kDrawn;
        }
    }
    // After the last taken draw the buffer holds "", so no taken name is left in it.
    name[0] = '\0';
    return NameDraw::kAllTaken;
}
