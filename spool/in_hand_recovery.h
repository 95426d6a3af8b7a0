// Recovery at start-up of the outbox messages a stopped daemon had in hand
// (see the in-hand and filing steps in spool/outbox_filing.h):
//  - a copy it was filing in sent, waiting or deleted whose source is still
//    in hand may be half-written: it is removed, and the message goes out
//    again; a copy whose source was removed is whole: it takes its name
//    (or a free variant), logged;
//  - a record of multi-part progress that a stop cut short is removed (the
//    in-hand file still holds the one before it);
//  - every in-hand outbox file goes back under its name (or a free
//    variant), to be sent again, logged.
#ifndef TALVO_SPOOL_IN_HAND_RECOVERY_H_
#define TALVO_SPOOL_IN_HAND_RECOVERY_H_

#include "spool/spool.h"
#include "util/log_sink.h"

void recoverInHandMessages(const Spool& spool, const LogSink& log);

#endif  // TALVO_SPOOL_IN_HAND_RECOVERY_H_
