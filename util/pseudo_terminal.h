// openPseudoTerminal: a new pseudo-terminal pair, of which the caller holds
// the master side and opens the terminal side by its path.
#ifndef TALVO_UTIL_PSEUDO_TERMINAL_H_
#define TALVO_UTIL_PSEUDO_TERMINAL_H_

#include <string>

struct PseudoTerminal {
    int master = -1;           // read-write, non-blocking, close-on-exec
    std::string terminalPath;  // e.g. /dev/pts/7, granted and unlocked
};

// Opens the master side (never as the controlling terminal) and readies the
// terminal side. On failure returns false with nothing left open and
// "<step>: <reason>" in `error` (steps: posix_openpt, grantpt/unlockpt, ptsname_r).
bool openPseudoTerminal(PseudoTerminal* pair, std::string* error);

#endif  // TALVO_UTIL_PSEUDO_TERMINAL_H_
