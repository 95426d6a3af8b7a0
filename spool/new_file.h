// Writing a message file under a freshly drawn name: the name drawing of
// spool_names.h and the lock-file rule of locked_write.h together, as the
// daemon files received messages and talvo-sendsms queues outgoing ones.
#ifndef TALVO_SPOOL_NEW_FILE_H_
#define TALVO_SPOOL_NEW_FILE_H_

#include <cstddef>
#include <functional>

#include "spool/locked_write.h"
#include "spool/spool_names.h"

struct NewFileOutcome {
    NameDraw draw = NameDraw::kAllTaken;
    LockedWriteOutcome write;  // meaningful when draw is kDrawn
};

// Draws a free name into `name` (kSpoolNameSize bytes), calls `beforeWrite`
// with it when given, and writes `text` under it in the folder open as
// `folderFd` by the lock-file rule, never replacing a file. Under
// LockPolicy::kMustCreate a name that another writer took meanwhile is
// drawn again, within kMaxNameDraws writes in all.
NewFileOutcome writeNewFile(int folderFd, const NameSource& names, const char* text, size_t length,
                            LockPolicy policy, char* name,
                            const std::function<void(const char* name)>& beforeWrite = nullptr);

#endif  // TALVO_SPOOL_NEW_FILE_H_
