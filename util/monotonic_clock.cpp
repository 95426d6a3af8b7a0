/*
 * Reads CLOCK_MONOTONIC or CLOCK_BOOTTIME and folds seconds and nanoseconds into one count,
 * truncating the finer part: 5 s and 2,999,999 ns give 5002 ms.
 */
#include "util/monotonic_clock.h"

#include <time.h>

long long monotonicMs() {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

long long monotonicUs() {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

long long bootClockMs() {
    struct timespec now;
    clock_gettime(CLOCK_BOOTTIME, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}
