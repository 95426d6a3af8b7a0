/*
 * Writes a buffer in a loop that moves past partial writes and retries EINTR; when the descriptor
 * is full, it hands control to a caller's wait before trying again.
 */
#include "util/write_all.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

bool writeAll(int fd, const void* data, size_t length) {
    return writeAllWaiting(fd, data, length, nullptr);
}

bool writeAllWaiting(int fd, const void* data, size_t length,
                     const std::function<bool()>& awaitRoom) {
    const char* next = static_cast<const char*>(data);
    while (length > 0) {
        ssize_t written = write(fd, next, length);
        if (written > 0) {
            next += written;
            length -= static_cast<size_t>(written);
            continue;
        }
        if (written < 0 && errno == EINTR) continue;
        if (written < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return false;
        // Reached on EAGAIN or a zero-byte write; an empty awaitRoom ends the write at once.
        if (!awaitRoom || !awaitRoom()) return false;
    }
    return true;
}

bool waitForRoom(int fd, int ms) {
    struct pollfd room = {fd, POLLOUT, 0};
    return poll(&room, 1, ms) > 0;
}
