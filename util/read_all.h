// Reading a whole file through a descriptor one already holds (for example
// under a lock on it), from its start, whatever the descriptor's offset; and
// whether a file can be read at all.
#ifndef TALVO_UTIL_READ_ALL_H_
#define TALVO_UTIL_READ_ALL_H_

#include <string>

// Everything `fd` holds from offset 0 to its end; what was read before an
// error, or "" when nothing could be.
std::string readAll(int fd);

// True when the file at `path` opens for reading.
bool opensForReading(const char* path);

#endif  // TALVO_UTIL_READ_ALL_H_
