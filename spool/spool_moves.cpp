#include "spool/spool_moves.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "spool/spool_layout.h"

namespace {

std::string folderOf(const std::string& path) { return splitSpoolPath(path).folder; }

bool exists(const std::string& path) {
    struct stat status;
    return lstat(path.c_str(), &status) == 0;
}

}  // namespace

FolderAndName splitSpoolPath(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {".", path};
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

void syncFolderOf(const std::string& path) {
    int fd =
        open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

bool renameNoReplace(const std::string& from, const std::string& to) {
    if (syscall(SYS_renameat2, AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) !=
        0) {
        if (errno != EINVAL && errno != ENOSYS) return false;
        // A filesystem without RENAME_NOREPLACE: a hard link never replaces
        // either, and the old name goes once the new one stands.
        if (link(from.c_str(), to.c_str()) != 0) return false;
        if (unlink(from.c_str()) != 0) {
            // Another process moved the same file at once (daemons sharing
            // a spool take its messages so) and removed the old name first:
            // the move is its, the second name ours goes.
            const int error = errno;
            if (error == ENOENT) unlink(to.c_str());
            errno = error;
            return false;
        }
    }
    syncFolderOf(to);
    if (folderOf(from) != folderOf(to)) syncFolderOf(from);
    return true;
}

std::string freeVariantPath(const std::string& folder, const std::string& name) {
    for (int variant = 1; variant <= kMaxNameVariants; ++variant) {
        std::string path = folder + "/" + name;
        if (variant > 1) path += "-" + std::to_string(variant);
        if (!exists(path) && !exists(path + kLockSuffix)) return path;
    }
    return "";
}

std::string renameIntoFreeName(const std::string& from, const std::string& folder,
                               const std::string& name) {
    for (int attempt = 0; attempt < kMaxNameVariants; ++attempt) {
        std::string target = freeVariantPath(folder, name);
        if (target.empty()) {
            errno = EEXIST;
            return "";
        }
        if (renameNoReplace(from, target)) return target;
        if (errno != EEXIST) return "";  // taken meanwhile: look again
    }
    errno = EEXIST;
    return "";
}

bool unlinkDurably(const std::string& path) {
    if (unlink(path.c_str()) != 0) return false;
    syncFolderOf(path);
    return true;
}
