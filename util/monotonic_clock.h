// monotonicMs and monotonicUs: the monotonic clock in milliseconds and in
// microseconds, for deadlines and intervals that a change of the wall clock must not stretch or cut.
#ifndef TALVO_UTIL_MONOTONIC_CLOCK_H_
#define TALVO_UTIL_MONOTONIC_CLOCK_H_

// Milliseconds since an unspecified start (CLOCK_MONOTONIC).
long long monotonicMs();
// Microseconds since the same start.
long long monotonicUs();

#endif  // TALVO_UTIL_MONOTONIC_CLOCK_H_
