// Puts one message file into the daemon's outbox by the spool's lock-file
// rule (spool/locked_write.h): N.lock is created first, then N is written
// and flushed to disk, then N.lock is removed. The daemon leaves N alone
// while N.lock exists.
//
// An existing file is never replaced: a name whose N or N.lock is already
// taken is drawn again. On any failure nothing of ours is left behind.
#ifndef TALVO_TOOLS_SENDSMS_OUTBOX_WRITER_H_
#define TALVO_TOOLS_SENDSMS_OUTBOX_WRITER_H_

#include <string>
#include <vector>

#include "spool/spool_names.h"

namespace sendsms {

// The message file a client writes in the UTF-8 form (outboxFileText of
// spool/outbox_file_text.h with an empty sender): the text as it is, its
// line breaks and backslashes escaped. -1 and a one-line reason, with
// `fileText` empty, when the file would be larger than the daemon reads in
// UTF-8 mode (kMaxUnicodeMessageFileBytes).
int unicodeOutboxFile(const std::string& number, const std::string& text, std::string& fileText,
                      std::string& why);

// 0 when `outboxDir` is an existing directory this process may create files
// in; -1 and a one-line reason otherwise.
int checkOutbox(const std::string& outboxDir, std::string& why);

// Writes `fileText` as a new file in `outboxDir` under a name from
// `drawName` (drawKernelRandomName in the command). On success returns 0
// and the file's name in `name`; on failure -1, a one-line reason in `why`,
// and neither the message file nor its lock file is left in the folder.
int queueMessage(const std::string& outboxDir, const std::string& fileText,
                 const NameSource& drawName, std::string& name, std::string& why);

// Several messages queued all or none: each file is written under a freshly
// drawn name N while N.lock, created exclusively, holds the daemon off it;
// only when every file is written and synced, and the folder too, are the
// locks removed. On success 0 and the names in the order of `fileTexts`; on
// a failure before the locks go -1, a one-line reason, and every file and
// lock made is removed again: nothing is queued. A lock that cannot be
// removed afterwards (-1 too) takes its message file with it, and `why`
// names the files that stay queued.
int queueMessages(const std::string& outboxDir, const std::vector<std::string>& fileTexts,
                  const NameSource& drawName, std::vector<std::string>& names, std::string& why);

}  // namespace sendsms

#endif  // TALVO_TOOLS_SENDSMS_OUTBOX_WRITER_H_
