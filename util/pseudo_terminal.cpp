/*
 * Opens a pseudo-terminal master with posix_openpt, grants and unlocks its terminal side and looks
 * up that side's path. A failing step goes through failure(), which records the step with the
 * errno text and closes the master.
 */
#include "util/pseudo_terminal.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

// Closes `master` and says which step failed and why.
bool failure(int master, const char* step, std::string* error) {
    *error = std::string(step) + ": " + std::strerror(errno);
    if (master >= 0) close(master);
    return false;
}

}  // namespace

bool openPseudoTerminal(PseudoTerminal* pair, std::string* error) {
    int master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (master < 0) return failure(master, "posix_openpt", error);
    if (grantpt(master) != 0 || unlockpt(master) != 0) {
        return failure(master, "grantpt/unlockpt", error);
    }
    char name[128];
    if (ptsname_r(master, name, sizeof name) != 0) return failure(master, "ptsname_r", error);
    // pair is written only after every step has succeeded, so a failure leaves it as it was.
    pair->master = master;
    pair->terminalPath = name;
    return true;
}
