// runWithFileSizeLimit: runs a piece of a test in a child process whose files
// may not grow past a limit, as on a full disk.
#ifndef TALVO_SPOOL_TESTING_FILE_SIZE_LIMIT_H_
#define TALVO_SPOOL_TESTING_FILE_SIZE_LIMIT_H_

#include <sys/resource.h>

#include <functional>

// Runs `body` in a child process whose files may not grow past `limit`
// bytes (SIGXFSZ ignored, so writes fail with EFBIG) and returns what it
// returned. The child ends without running the test's destructors.
bool runWithFileSizeLimit(rlim_t limit, const std::function<bool()>& body);

#endif  // TALVO_SPOOL_TESTING_FILE_SIZE_LIMIT_H_
