// The modem an outbox message must go through, when daemons with several
// modems share one spool: a line after the file's nine lines, as the wish
// lines are written (spool/message_wishes.h),
//
//   Modem: ttyUSB1
//
// names the instance (spool/instance_lock.h) whose daemon sends it; the
// daemons of other instances leave it in the outbox. The name is read in
// any case, blanks around the value are ignored; the first such line
// counts. A file without one goes through whichever modem takes it first.
#ifndef TALVO_SPOOL_MODEM_CHOICE_H_
#define TALVO_SPOOL_MODEM_CHOICE_H_

#include <string>

// The instance the message file's text `text` names; "" when it names none.
std::string chosenModem(const std::string& text);

#endif  // TALVO_SPOOL_MODEM_CHOICE_H_
