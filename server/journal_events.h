// JournalEvents: the polling loop's message events as journal lines, one
// per message filed, with its fields:
//
//   event=received file=/var/sms/folders/inbox/AB number=+4917...
//
// event is the [hooks] name of the event (received, report, sent, failed),
// file the message file's final path, number the other party. Sent and
// failed messages carry the reference line of their file as reference
// (line 4: one reference, or those of the parts, "-" for a part not
// accepted), when it holds one; a message of several parts their count as
// parts; a message filed with a send note (spool/send_note.h) its error, as
// "+CMS ERROR: 42" or "unanswered".
#ifndef TALVO_SERVER_JOURNAL_EVENTS_H_
#define TALVO_SERVER_JOURNAL_EVENTS_H_

#include "server/journal.h"
#include "server/loop/loop_events.h"

class JournalEvents : public LoopEvents {
  public:
    explicit JournalEvents(const Journal& journal) : journal(journal) {}
    void messageFiled(MessageEvent event, const char* path, const char* number) override;

  private:
    const Journal& journal;
};

#endif  // TALVO_SERVER_JOURNAL_EVENTS_H_
