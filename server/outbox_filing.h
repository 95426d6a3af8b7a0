// Filing a handled outbox message: its record goes, under the same name, to
// the sent, waiting or deleted folder, and only then does the outbox file go.
//
// A message the phone accepted must never be sent again just because it could
// not be filed: when the sent file cannot be written (a full disk), the
// untouched outbox file is moved into the sent folder instead (a rename needs
// no space) and the event log says so.
#ifndef TALVO_SERVER_OUTBOX_FILING_H_
#define TALVO_SERVER_OUTBOX_FILING_H_

#include "server/event_log.h"
#include "sms/sms_message.h"

enum class FilingResult {
    kFiled,           // the record was written to the target, the source removed
    kMovedUnchanged,  // the target could not be written; the source was moved there as it was
    kKept,            // nothing could be filed; the source stays in the outbox
};

// Writes `record` to `targetPath` and removes `sourcePath`. When the write
// fails and `phoneAccepted` is set, renames the source to the target.
FilingResult fileOutgoing(const char* sourcePath, const char* targetPath, const SmsMessage& record,
                          bool phoneAccepted, const EventLog& log);

#endif  // TALVO_SERVER_OUTBOX_FILING_H_
