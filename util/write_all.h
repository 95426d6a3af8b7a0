// writeAll: writes a whole buffer to a descriptor, going on after short
// writes and interrupted calls. writeAllWaiting does the same on a
// non-blocking descriptor, waiting for room whenever it is full.
#ifndef TALVO_UTIL_WRITE_ALL_H_
#define TALVO_UTIL_WRITE_ALL_H_

#include <cstddef>
#include <functional>

// True when all `length` bytes were written; false on the first error other
// than EINTR (errno tells which), with an unknown part already written.
bool writeAll(int fd, const void* data, size_t length);

// Like writeAll, but whenever the descriptor takes nothing (EAGAIN, or a
// write of no bytes) it calls `awaitRoom`, which waits as its caller sees
// fit and returns false to give up. False on any other error or when
// `awaitRoom` gave up (an empty `awaitRoom` gives up at once).
bool writeAllWaiting(int fd, const void* data, size_t length,
                     const std::function<bool()>& awaitRoom);

// Waits at most `ms` milliseconds for `fd` to take a write; true when it
// will (with room, or with an error that the write then reports).
bool waitForRoom(int fd, int ms);

#endif  // TALVO_UTIL_WRITE_ALL_H_
