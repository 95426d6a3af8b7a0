#include "util/write_all.h"

#include <unistd.h>

#include <cerrno>

bool writeAll(int fd, const void* data, size_t length) {
    const char* next = static_cast<const char*>(data);
    while (length > 0) {
        ssize_t written = write(fd, next, length);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        next += written;
        length -= static_cast<size_t>(written);
    }
    return true;
}
