/*
 * Writes a message file under a freshly drawn free name, drawing again when another writer takes
 * the name between draw and write.
 */
#include "spool/new_file.h"

#include <cerrno>

namespace {

// The lock being taken, or an open failing with EEXIST, means the drawn name went to another
// writer.
bool nameTakenMeanwhile(const LockedWriteOutcome& write) {
    return write.lock == LockResult::kTaken ||
           (write.file == WriteResult::kOpenFailed && write.error == EEXIST);
}

}  // namespace

NewFileOutcome writeNewFile(int folderFd, const NameSource& names, const char* text, size_t length,
                            LockPolicy policy, char* name,
                            const std::function<void(const char* name)>& beforeWrite) {
    NewFileOutcome outcome;
    for (int attempt = 0; attempt < kMaxNameDraws; ++attempt) {
        outcome.draw = drawFreeName(folderFd, names, name);
        if (outcome.draw != NameDraw::kDrawn) return outcome;
        if (beforeWrite) beforeWrite(name);
        outcome.write = writeLockedAt(folderFd, name, text, length, WriteMode::kNewFile, policy);
        // Only kMustCreate draws again; any other outcome, success or failure, is returned as it
        // is.
        if (policy != LockPolicy::kMustCreate || !nameTakenMeanwhile(outcome.write)) {
            return outcome;
        }
    }
    // Every draw lost its name, so this reports all names taken and empties name.
    outcome.draw = NameDraw::kAllTaken;
    name[0] = '\0';
    return outcome;
}
