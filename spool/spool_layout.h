// The spool tree as both the daemon and its clients see it: the folders
// below the spool directory (which the settings name, settings/settings.h),
// and the lock-file suffix of the writing rule.
#ifndef TALVO_SPOOL_SPOOL_LAYOUT_H_
#define TALVO_SPOOL_SPOOL_LAYOUT_H_

// Folders and files under the spool directory.
constexpr const char* kLogsFolder = "/logs";
constexpr const char* kEventLogFile = "/logs/smslog";
constexpr const char* kFoldersFolder = "/folders";
constexpr const char* kInboxFolder = "/folders/inbox";
constexpr const char* kOutboxFolder = "/folders/outbox";
constexpr const char* kWaitingFolder = "/folders/waiting";
constexpr const char* kSentFolder = "/folders/sent";
constexpr const char* kDeletedFolder = "/folders/deleted";
constexpr const char* kReceivedFolder = "/folders/received";
// In UTF-8 mode: the parts of multi-part messages received so far, kept until
// their message is complete (or its missing parts are given up) and filed.
constexpr const char* kPartsFolder = "/folders/parts";

// A writer keeps NAME.lock beside NAME while it writes NAME; readers leave
// NAME alone while NAME.lock exists.
constexpr const char* kLockSuffix = ".lock";

// The daemon takes an outbox file N in hand before sending it by renaming it
// to IN_HAND_PREFIX + N in the outbox, so that a file it cannot take out of
// the outbox is never sent, and a restart knows which message was in hand.
constexpr const char* kInHandPrefix = ".in-hand.";

// The daemon writes a file it files into sent, waiting or deleted as
// NEW_FILE_PREFIX + N first and renames it into place once it is complete.
constexpr const char* kNewFilePrefix = ".new.";

// While a multi-part message goes out, the parts the phone accepted are
// recorded in a new copy of its in-hand file, written under this hidden
// name (NEW_FILE_PREFIX + IN_HAND_PREFIX + N) and renamed over the in-hand
// file once it is whole.
constexpr const char* kInHandProgressPrefix = ".new..in-hand.";

// A file filed under a name already taken in its folder gets the first free
// variant NAME-2, NAME-3, ...: no spool file is ever replaced.
constexpr int kMaxNameVariants = 100;

#endif  // TALVO_SPOOL_SPOOL_LAYOUT_H_
