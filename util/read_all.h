// Reading a whole file through a descriptor one already holds (for example
// under a lock on it), from its start, whatever the descriptor's offset; and
// whether a file can be read at all.
#ifndef TALVO_UTIL_READ_ALL_H_
#define TALVO_UTIL_READ_ALL_H_

#include <string>

// Everything `fd` holds from offset 0 to its end; what was read before an
// error, or "" when nothing could be.
std::string readAll(int fd);

// True when the file at `path` opens for reading. The open never waits (a
// FIFO without a writer opens at once).
bool opensForReading(const char* path);

// Reads the regular file at `path` into `text`, at most `limit` bytes. The
// open never waits and never follows a symbolic link at `path`; a FIFO,
// device or folder is not read. False with errno (EINVAL for an entry that
// is not a regular file) when nothing could be read.
bool readRegularFile(const std::string& path, std::string& text, size_t limit);

#endif  // TALVO_UTIL_READ_ALL_H_
