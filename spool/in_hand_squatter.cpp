#include "spool/in_hand_squatter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "spool/spool_moves.h"

namespace {

bool isOwnSingleFile(const struct stat& status) {
    return S_ISREG(status.st_mode) && status.st_uid == geteuid() && status.st_nlink == 1;
}

}  // namespace

bool isOwnInHandFile(const std::string& path) {
    struct stat status;
    return lstat(path.c_str(), &status) == 0 && isOwnSingleFile(status);
}

SquatterRemoval removeInHandSquatter(const std::string& path) {
    struct stat status;
    if (lstat(path.c_str(), &status) != 0) {
        return errno == ENOENT ? SquatterRemoval::kNone : SquatterRemoval::kFailed;
    }
    if (isOwnSingleFile(status)) return SquatterRemoval::kOwnFile;
    const int flags = S_ISDIR(status.st_mode) ? AT_REMOVEDIR : 0;
    if (unlinkat(AT_FDCWD, path.c_str(), flags) != 0) return SquatterRemoval::kFailed;
    syncFolderOf(path);
    return SquatterRemoval::kRemoved;
}
