// Whose an in-hand file is. A daemon takes outbox message N in hand by
// renaming it to ".in-hand." + TAIL in the outbox, where TAIL is "I@N" for
// the daemon of instance I (spool/instance_lock.h): the rename never
// replaces, so only one daemon of all those sharing the spool can take N, and
// the name says which one did. The same TAIL names the files that belong to
// that in-hand file: the record of parts sent (".new..in-hand." + TAIL in the
// outbox) and the copy being filed (".new." + TAIL in sent, waiting or
// deleted).
//
// Files made by older versions carry the bare message name as TAIL (".in-hand.N"):
// they belong to no instance. A tail is read as "I@N" only when I is a valid
// instance name and SPOOL/instance.I.pid exists (every daemon made its own), so
// an old file of a message whose name holds '@' is still read as that
// message's.
#ifndef TALVO_SPOOL_IN_HAND_NAMES_H_
#define TALVO_SPOOL_IN_HAND_NAMES_H_

#include <string>

// The tail of message `message` taken in hand by instance `instance`; the
// bare message name when `instance` is empty (a daemon that names no
// instance, as in the older versions).
std::string inHandTail(const std::string& instance, const std::string& message);

struct InHandOwner {
    std::string instance;  // empty: made by an older version, no instance's
    std::string message;   // the outbox name N the message goes back under
};

// The owner and message of `tail`, as above, on the spool `spoolDir`.
InHandOwner ownerOfTail(const std::string& spoolDir, const std::string& tail);

#endif  // TALVO_SPOOL_IN_HAND_NAMES_H_
