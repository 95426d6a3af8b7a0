// pauseMilliseconds: a sleep that signals do not cut short unless asked to.
#ifndef TALVO_UTIL_PAUSE_H_
#define TALVO_UTIL_PAUSE_H_

// Sleeps `ms` milliseconds, going on after interrupting signals. When
// `cutShort` is given, an interrupted pause ends early once it returns true.
void pauseMilliseconds(int ms, bool (*cutShort)() = nullptr);

#endif  // TALVO_UTIL_PAUSE_H_
