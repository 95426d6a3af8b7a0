// Telling the daemon's own in-hand files (outbox/.in-hand.N, see
// spool/in_hand_recovery.h) from whatever else stands at such a name. The
// outbox is writable by the group and sticky: a member can plant a file,
// link, FIFO or folder at .in-hand.N, which the message's owner cannot
// remove and which would stop the daemon taking N in hand. The daemon owns
// the folder, so it may remove what a member planted there.
#ifndef TALVO_SPOOL_IN_HAND_SQUATTER_H_
#define TALVO_SPOOL_IN_HAND_SQUATTER_H_

#include <string>

// True when `path` is a regular file (not a link) owned by this process's
// user with no other name (a hard link of one of the daemon's files planted
// there has two): an in-hand file the daemon made itself.
bool isOwnInHandFile(const std::string& path);

enum class SquatterRemoval {
    kNone,        // nothing stands at the name
    kOwnFile,     // the daemon's own in-hand file stands there; left alone
    kRemoved,     // something else stood there and was removed (folder synced)
    kMovedAside,  // a folder with entries stood there: moved aside (folder synced)
    kFailed,      // something else stands there and could not be removed (errno)
};

// Clears the in-hand name `path` of anything that is not the daemon's own
// file: a file, link, FIFO or device is unlinked, an empty folder removed;
// a folder with entries is renamed, whole and unopened, to the hidden name
// ".planted.N" beside it (or ".planted.N.K", K = 2 to 100, when taken),
// which no step of the daemon reads; `movedTo` then gets its path.
SquatterRemoval removeInHandSquatter(const std::string& path, std::string* movedTo = nullptr);

#endif  // TALVO_SPOOL_IN_HAND_SQUATTER_H_
