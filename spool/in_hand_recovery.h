// Recovery at start-up of the outbox messages a stopped daemon had in hand
// (see the in-hand and filing steps in spool/outbox_filing.h):
//  - a copy it was filing in sent, waiting or deleted whose source is still
//    in hand may be half-written: it is removed, and the message goes out
//    again; a copy whose source was removed is whole: it takes its name
//    (or a free variant), logged;
//  - a record of multi-part progress that a stop cut short is removed (the
//    in-hand file still holds the one before it);
//  - an in-hand file whose acceptance record (spool/acceptance_record.h)
//    covers every part of its message was accepted by the phone: it is
//    filed in the sent folder without its acceptance lines, logged, and
//    never sent again; when it cannot be filed (no free name, the folder
//    unusable) it stays in hand, logged, to be filed later;
//  - every other in-hand outbox file goes back under its name (or a free
//    variant), to be sent again, logged.
//
// Several daemons may share a spool, each its own instance: a daemon
// recovers only the files its own instance left (spool/in_hand_names.h),
// those of an instance whose lock is free (its daemon is gone: recovered
// while this daemon holds that lock, logged), and those of the older
// versions, which carry no instance (recovered while it holds the lock
// kOlderVersionsLock). The files of an instance whose daemon runs are never
// touched.
#ifndef TALVO_SPOOL_IN_HAND_RECOVERY_H_
#define TALVO_SPOOL_IN_HAND_RECOVERY_H_

#include <string>
#include <vector>

#include "spool/spool.h"
#include "util/log_sink.h"

// The instance lock name that guards the recovery of the older versions'
// files; no device gives it (an instance name never holds '@').
constexpr const char* kOlderVersionsLock = "@older";

// `listReferences` (delivery tracking on): a sent file it files gets the
// References line (spool/acceptance_record.h) of the acceptance record.
void recoverInHandMessages(const Spool& spool, const LogSink& log, bool listReferences = false);

// Files in sent every in-hand file of the daemon's own instance whose acceptance record
// covers every part of its message (the third step above): at start-up, and
// while the daemon runs, for one that could not be filed when the phone
// accepted it. Returns the paths the messages were filed under.
std::vector<std::string> fileAcceptedInHandMessages(const Spool& spool, const LogSink& log,
                                                    bool listReferences = false);

#endif  // TALVO_SPOOL_IN_HAND_RECOVERY_H_
