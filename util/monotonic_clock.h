// monotonicMs and monotonicUs: the monotonic clock in milliseconds and in
// microseconds, for deadlines and intervals that a change of the wall clock must not stretch or
// cut. bootClockMs: the same, counting time the machine was suspended too.
#ifndef TALVO_UTIL_MONOTONIC_CLOCK_H_
#define TALVO_UTIL_MONOTONIC_CLOCK_H_

// Milliseconds since an unspecified start (CLOCK_MONOTONIC).
long long monotonicMs();
// Microseconds since the same start.
long long monotonicUs();
// Milliseconds since the machine started, suspended time included
// (CLOCK_BOOTTIME): a wait measured on it ends on time after a suspend.
long long bootClockMs();

#endif  // TALVO_UTIL_MONOTONIC_CLOCK_H_
