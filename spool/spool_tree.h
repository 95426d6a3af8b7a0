// The spool tree on disk: the folders the daemon makes at start-up, and
// how it reports making them ("Creating directory:" on standard output).
#ifndef TALVO_SPOOL_SPOOL_TREE_H_
#define TALVO_SPOOL_SPOOL_TREE_H_

// Creates the directory `path` when it is missing (only the last
// component); prints "Creating directory:PATH" before it tries, and
// "Couldn't create dir" on standard error when it fails.
void makeDirectory(const char* path);

// Creates the spool directory `spoolDir` and the folders tree under it
// (folders, inbox, outbox, waiting, sent, deleted, received) where missing.
void createSpoolTree(const char* spoolDir);

#endif  // TALVO_SPOOL_SPOOL_TREE_H_
