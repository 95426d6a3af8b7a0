// Runs a test body that must not block in a child process, so that a body
// that does block fails the test instead of holding the test program.
#ifndef TALVO_UTIL_TESTING_BOUNDED_CHILD_H_
#define TALVO_UTIL_TESTING_BOUNDED_CHILD_H_

#include <functional>

// Runs `body` in a forked child and returns its result as the child's exit
// status (0 to 255), or -1 when the child did not end within `timeoutMs`
// (it is then killed).
int runInChildWithin(const std::function<int()>& body, int timeoutMs);

#endif  // TALVO_UTIL_TESTING_BOUNDED_CHILD_H_
