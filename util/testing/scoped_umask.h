// ScopedUmask: sets the process umask for the life of the object and puts
// the one before it back, so that a test can show what a file's mode is
// under a given umask.
#ifndef TALVO_UTIL_TESTING_SCOPED_UMASK_H_
#define TALVO_UTIL_TESTING_SCOPED_UMASK_H_

#include <sys/stat.h>
#include <sys/types.h>

class ScopedUmask {
  public:
    explicit ScopedUmask(mode_t mask) : before(umask(mask)) {}
    ~ScopedUmask() { umask(before); }
    ScopedUmask(const ScopedUmask&) = delete;
    ScopedUmask& operator=(const ScopedUmask&) = delete;

  private:
    mode_t before;
};

// The permission bits of `path` (with setuid, setgid and sticky), without
// following a link; -1 when it cannot be read.
inline int permissionsOf(const char* path) {
    struct stat status;
    if (lstat(path, &status) != 0) return -1;
    return static_cast<int>(status.st_mode & 07777);
}

#endif  // TALVO_UTIL_TESTING_SCOPED_UMASK_H_
