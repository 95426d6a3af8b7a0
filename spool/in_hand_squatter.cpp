/*
 * Decides whether what stands at an in-hand name is a file the daemon made itself, and clears
 * anything else from that name. isOwnSingleFile is the one test behind both isOwnInHandFile and
 * removeInHandSquatter, so the two always agree. removeInHandSquatter unlinks or removes what it
 * can and hands a folder that still has entries to moveAside, which renames it to the first free
 * ".planted." variant.
 */
#include "spool/in_hand_squatter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "spool/spool_layout.h"
#include "spool/spool_moves.h"

namespace {

// The status comes from lstat, so a symbolic link shows as a link, not as its target, and fails
// S_ISREG. The link count of 1 rejects a hard link to one of the daemon's files, which has a count
// of 2.
bool isOwnSingleFile(const struct stat& status) {
    return S_ISREG(status.st_mode) && status.st_uid == geteuid() && status.st_nlink == 1;
}

}  // namespace

bool isOwnInHandFile(const std::string& path) {
    struct stat status;
    return lstat(path.c_str(), &status) == 0 && isOwnSingleFile(status);
}

namespace {

constexpr const char* kPlantedPrefix = ".planted.";
constexpr int kMostPlantedVariants = 100;

// Renames the folder at `path` to a free ".planted.N[.K]" beside it.
SquatterRemoval moveAside(const std::string& path, std::string* movedTo) {
    // A path without a '/' is taken as a name in the current folder ".".
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // Drops the in-hand prefix from the name, so ".in-hand.N" is moved to ".planted.N" rather than
    // ".planted..in-hand.N".
    if (name.compare(0, std::strlen(kInHandPrefix), kInHandPrefix) == 0) {
        name = name.substr(std::strlen(kInHandPrefix));
    }
    // Variant 1 is the plain name and variants 2 to 100 add ".K". renameNoReplace never
    // overwrites, so only EEXIST moves on to the next variant. Any other error stops at once with
    // kFailed and errno set.
    for (int variant = 1; variant <= kMostPlantedVariants; ++variant) {
        std::string target = folder + "/" + kPlantedPrefix + name;
        if (variant > 1) target += "." + std::to_string(variant);
        if (renameNoReplace(path, target)) {
            // Syncs the folder so the rename lasts, as kMovedAside promises.
            syncFolderOf(path);
            if (movedTo != nullptr) *movedTo = target;
            return SquatterRemoval::kMovedAside;
        }
        if (errno != EEXIST) break;
    }
    return SquatterRemoval::kFailed;
}

}  // namespace

SquatterRemoval removeInHandSquatter(const std::string& path, std::string* movedTo) {
    struct stat status;
    // A missing name is the usual case (kNone). Any other lstat error is kFailed, with errno left
    // as lstat set it.
    if (lstat(path.c_str(), &status) != 0) {
        return errno == ENOENT ? SquatterRemoval::kNone : SquatterRemoval::kFailed;
    }
    if (isOwnSingleFile(status)) return SquatterRemoval::kOwnFile;
    // rmdir semantics are needed for folders. A folder that still has entries fails with ENOTEMPTY
    // or EEXIST (POSIX allows either), and only that failure falls through to the rename.
    const int flags = S_ISDIR(status.st_mode) ? AT_REMOVEDIR : 0;
    if (unlinkat(AT_FDCWD, path.c_str(), flags) != 0) {
        if (S_ISDIR(status.st_mode) && (errno == ENOTEMPTY || errno == EEXIST)) {
            return moveAside(path, movedTo);
        }
        return SquatterRemoval::kFailed;
    }
    syncFolderOf(path);
    return SquatterRemoval::kRemoved;
}
