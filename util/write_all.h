// writeAll: writes a whole buffer to a descriptor, going on after short
// writes and interrupted calls.
#ifndef TALVO_UTIL_WRITE_ALL_H_
#define TALVO_UTIL_WRITE_ALL_H_

#include <cstddef>

// True when all `length` bytes were written; false on the first error other
// than EINTR (errno tells which), with an unknown part already written.
bool writeAll(int fd, const void* data, size_t length);

#endif  // TALVO_UTIL_WRITE_ALL_H_
