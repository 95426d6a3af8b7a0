#include "tools/sendsms/outbox_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "spool/new_file.h"
#include "spool/outbox_file_text.h"
#include "spool/spool_layout.h"
#include "spool/unicode_message_file.h"

namespace sendsms {

namespace {

std::string systemError(const std::string& what, int error) {
    return what + ": " + std::strerror(error);
}

// The reason for a write that the lock-file rule could not complete, or ""
// when the file is in place.
std::string whyNotQueued(const std::string& outboxDir, const char* name,
                         const LockedWriteOutcome& write) {
    const std::string path = outboxDir + "/" + name;
    if (write.lock != LockResult::kCreated) {
        return systemError("cannot create " + path + kLockSuffix, write.error);
    }
    if (write.file != WriteResult::kWritten)
        return systemError("cannot write " + path, write.error);
    if (!write.lockRemoved) {
        return systemError("cannot remove " + path + kLockSuffix, write.removalError);
    }
    return "";
}

}  // namespace

int unicodeOutboxFile(const std::string& number, const std::string& text, std::string& fileText,
                      std::string& why) {
    fileText = outboxFileText(MessageCharset::kUtf8, "", number, text);
    if (fileText.size() > static_cast<size_t>(kMaxUnicodeMessageFileBytes)) {
        why = "the text makes a message file of " + std::to_string(fileText.size()) +
              " bytes; the daemon reads at most " + std::to_string(kMaxUnicodeMessageFileBytes);
        fileText.clear();
        return -1;
    }
    return 0;
}

int checkOutbox(const std::string& outboxDir, std::string& why) {
    struct stat info;
    if (stat(outboxDir.c_str(), &info) != 0) {
        why = systemError("outbox " + outboxDir, errno);
        return -1;
    }
    if (!S_ISDIR(info.st_mode)) {
        why = "outbox " + outboxDir + " is not a directory";
        return -1;
    }
    if (access(outboxDir.c_str(), W_OK | X_OK) != 0) {
        why = systemError("outbox " + outboxDir + " is not writable", errno);
        return -1;
    }
    return 0;
}

int queueMessage(const std::string& outboxDir, const std::string& fileText,
                 const NameSource& drawName, std::string& name, std::string& why) {
    int folderFd = open(outboxDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0) {
        why = systemError("outbox " + outboxDir, errno);
        return -1;
    }
    char drawn[kSpoolNameSize];
    NewFileOutcome outcome = writeNewFile(folderFd, drawName, fileText.data(), fileText.size(),
                                          LockPolicy::kMustCreate, drawn);
    int result = -1;
    if (outcome.draw == NameDraw::kSourceFailed) {
        why = "cannot read the system's random source";
    } else if (outcome.draw == NameDraw::kAllTaken) {
        why = "every file name drawn was taken";
    } else {
        why = whyNotQueued(outboxDir, drawn, outcome.write);
        if (!why.empty() && outcome.write.file == WriteResult::kWritten) {
            // A lock left standing would hold the message back for ever.
            unlinkat(folderFd, drawn, 0);
        }
        if (why.empty()) {
            name = drawn;
            result = 0;
        }
    }
    close(folderFd);
    return result;
}

}  // namespace sendsms
