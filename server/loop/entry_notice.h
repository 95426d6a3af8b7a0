// noteOnce: the loop's one-time notices about spool entries it leaves
// alone or cannot handle. Each notice is logged once for a given state of
// its entry (size and modification time), and again only when the entry
// changes, so that a file skipped on every pass does not flood the log.
#ifndef TALVO_SERVER_LOOP_ENTRY_NOTICE_H_
#define TALVO_SERVER_LOOP_ENTRY_NOTICE_H_

#include <string>

#include "server/loop/polling_context.h"

// The state of the entry at `path` that tells one from the next (its size
// and modification time); "" when it is gone.
std::string entryVersion(const std::string& path);

// Logs "<what> (<path>)" unless it was logged for this state of the entry.
void noteOnce(const PollingContext& context, const std::string& what, const std::string& path);

#endif  // TALVO_SERVER_LOOP_ENTRY_NOTICE_H_
