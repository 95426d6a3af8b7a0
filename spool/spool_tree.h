// The spool tree on disk: the folders the daemon makes at start-up, and
// how it reports making them ("Creating directory:" on standard output).
#ifndef TALVO_SPOOL_SPOOL_TREE_H_
#define TALVO_SPOOL_SPOOL_TREE_H_

#include <sys/types.h>

// Modes of the folders the daemon creates, whatever its umask: the spool,
// its logs, the folders folder and parts are the daemon's, read by its group
// (2750); the outbox and waiting, whose files are messages still to send,
// are writable by the group and sticky (3770), so that a member adds files
// and removes or replaces only their own; the folders the daemon hands
// messages over in (inbox, received, sent, deleted) are writable by the
// group (2770), so that the programs of its members remove what they
// handled. A folder that exists already keeps its mode.
constexpr mode_t kPrivateFolderMode = 02750;
constexpr mode_t kSharedFolderMode = 03770;
constexpr mode_t kHandOverFolderMode = 02770;

// Creates the directory `path` when it is missing (only the last
// component) and gives it `mode` exactly; prints "Creating directory:PATH"
// before it tries, and "Couldn't create dir" on standard error when it
// fails.
void makeDirectory(const char* path, mode_t mode = kPrivateFolderMode);

// Creates the spool directory `spoolDir` and the folders tree under it
// (folders, inbox, outbox, waiting, sent, deleted, received) where missing,
// each with its mode above.
void createSpoolTree(const char* spoolDir);

#endif  // TALVO_SPOOL_SPOOL_TREE_H_
