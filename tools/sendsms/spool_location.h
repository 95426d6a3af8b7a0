// Where the daemon's outbox is: the spool directory named by the settings
// file, read the way the daemon reads it (the group, key and default of
// spool/spool_layout.h), and the outbox folder below it.
#ifndef TALVO_TOOLS_SENDSMS_SPOOL_LOCATION_H_
#define TALVO_TOOLS_SENDSMS_SPOOL_LOCATION_H_

#include <string>

#include "spool/spool_layout.h"

namespace sendsms {

// Reads the spool directory from the settings file at `path`. A file that
// cannot be read is an error (-1 and a reason in `why`) when `mustExist`;
// otherwise it gives the default spool, as it does for the daemon. An empty
// spool value is refused: it would put the folders at the file-system root.
int spoolFromSettings(const std::string& path, bool mustExist, std::string& spool,
                      std::string& why);

// The outbox folder of a spool directory.
std::string outboxOf(const std::string& spool);

}  // namespace sendsms

#endif  // TALVO_TOOLS_SENDSMS_SPOOL_LOCATION_H_
