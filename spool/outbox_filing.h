// Filing a handled outbox message: its record goes, under the same name, to
// the sent, waiting or deleted folder. It is written complete under a
// hidden name there (.new.NAME; for a file in hand .new.TAIL, see
// spool/in_hand_names.h) first, then the source file goes, and only
// then does the record take its name: so a stop at any step leaves either
// the source in hand (the record not yet filed) or the record alone, never
// both (recoverInHandMessages, in_hand_recovery.h, finishes what a stop left).
//
// No file is ever replaced: when the name is taken in the target folder
// (an earlier message of the same name), the record is filed under the
// first free variant NAME-2, NAME-3, ... and the event log says so.
//
// A message the phone accepted must never be sent again just because it could
// not be filed: when the sent file cannot be written (a full disk), the
// untouched source file is moved into the sent folder instead (a rename needs
// no space) and the event log says so.
#ifndef TALVO_SPOOL_OUTBOX_FILING_H_
#define TALVO_SPOOL_OUTBOX_FILING_H_

#include <string>

#include "util/log_sink.h"
#include "sms/sms_message.h"

enum class FilingResult {
    kFiled,           // the record was written to the target, the source removed
    kMovedUnchanged,  // the target could not be written; the source was moved there as it was
    kKept,            // nothing could be filed; the source stays where it is
};

// Writes `record` to `targetPath` (or its first free variant) and removes
// `sourcePath`. When the write fails and `phoneAccepted` is set, renames the
// source there instead. `filedAs`, when given, receives the path used.
FilingResult fileOutgoing(const char* sourcePath, const char* targetPath, const SmsMessage& record,
                          bool phoneAccepted, const LogSink& log, std::string* filedAs = nullptr);
// The same for a file's whole text (the UTF-8 form); `references` is what
// the log gives as the message reference.
FilingResult fileOutgoing(const char* sourcePath, const char* targetPath, const std::string& form,
                          const std::string& references, bool phoneAccepted, const LogSink& log,
                          std::string* filedAs = nullptr);

#endif  // TALVO_SPOOL_OUTBOX_FILING_H_
