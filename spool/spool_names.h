// Names of new spool files: ten capital letters from a name source, drawn
// again while the name or its lock file is taken in the folder.
//
// The source is passed in: the daemon draws with the C library's rand() (it
// seeds it with the start time), talvo-sendsms from the kernel's random
// source, tests from a script.
#ifndef TALVO_SPOOL_SPOOL_NAMES_H_
#define TALVO_SPOOL_SPOOL_NAMES_H_

#include <functional>

constexpr int kSpoolNameLength = 10;
// A name and its terminating zero byte.
constexpr int kSpoolNameSize = kSpoolNameLength + 1;
// 26^10 names make a second clash unlikely; the bound only keeps a broken
// folder from holding a writer for ever.
constexpr int kMaxNameDraws = 100;

// Writes kSpoolNameLength letters 'A' to 'Z' and a zero byte into `name`;
// false when no name could be drawn.
using NameSource = std::function<bool(char* name)>;

// Each letter 'A' + rand() % 26. Never fails.
bool drawLibcRandomName(char* name);
// Each letter equally likely, from getrandom(2); false when the kernel's
// random source cannot be read.
bool drawKernelRandomName(char* name);

enum class NameDraw { kDrawn, kAllTaken, kSourceFailed };

// Draws names until neither NAME nor NAME.lock exists in the folder open as
// `folderFd`, at most kMaxNameDraws times.
NameDraw drawFreeName(int folderFd, const NameSource& source, char* name);

// True when anything (file, link, folder...) stands at `name` in the folder
// open as `folderFd`; a link is not followed.
bool entryExistsAt(int folderFd, const char* name);

#endif  // TALVO_SPOOL_SPOOL_NAMES_H_
