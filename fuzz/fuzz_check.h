// FUZZ_CHECK: stops the run at once when a harness finds a broken promise,
// so that both libFuzzer and the standalone driver report it as a crash.
#ifndef TALVO_FUZZ_FUZZ_CHECK_H_
#define TALVO_FUZZ_FUZZ_CHECK_H_

#include <cstdio>
#include <cstdlib>

inline void fuzzCheck(bool condition, const char* what, const char* file, int line) {
    if (condition) return;
    std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, what);
    std::abort();
}

#define FUZZ_CHECK(condition) fuzzCheck((condition), #condition, __FILE__, __LINE__)

#endif  // TALVO_FUZZ_FUZZ_CHECK_H_
