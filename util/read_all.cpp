/*
 * Reads files through descriptors. readAll uses positional reads, so the descriptor's offset is
 * neither used nor moved. readRegularFile opens without blocking or following a final link, checks
 * the type on the opened descriptor, and reads up to a byte limit.
 */
#include "util/read_all.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

std::string readAll(int fd) {
    std::string text;
    char buffer[4096];
    for (off_t offset = 0;;) {
        ssize_t n = pread(fd, buffer, sizeof buffer, offset);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(buffer, static_cast<size_t>(n));
        offset += n;
    }
    return text;
}

bool opensForReading(const char* path) {
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    close(fd);
    return true;
}

bool readRegularFile(const std::string& path, std::string& text, size_t limit) {
    int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat status;
    // Checking the opened descriptor rather than the path means the file read is the very one
    // whose type was checked.
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        close(fd);
        errno = EINVAL;
        return false;
    }
    text.clear();
    char buffer[4096];
    while (text.size() < limit) {
        // Each read asks only for what is left under the limit, so text never grows past limit.
        ssize_t n = read(fd, buffer, std::min(sizeof buffer, limit - text.size()));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(buffer, static_cast<size_t>(n));
    }
    close(fd);
    return true;
}
