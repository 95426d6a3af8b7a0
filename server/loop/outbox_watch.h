// OutboxWatch: inotify on the outbox folder, so that the polling loop's
// pause ends as soon as a message may have become complete there: a file
// closed after writing, a file moved in, or a lock file removed (the
// lock-file rule). The daemon's own steps (the in-hand renames, filing's
// hidden names, lock files being created, an entry it moves back into the
// outbox: see OutboxQueue::expectPutBack) do not count.
//
// Where inotify is not available (a network filesystem, no inotify
// instances left, a folder that cannot be watched) the watch is inactive and
// the loop pauses as it always did.
//
// Besides waking the loop, the watch tells the outbox queue (outbox_queue.h)
// which entries changed, and when it lost events, so that a pass need not
// list the whole folder.
#ifndef TALVO_SERVER_LOOP_OUTBOX_WATCH_H_
#define TALVO_SERVER_LOOP_OUTBOX_WATCH_H_

#include <cstddef>

class OutboxQueue;

class OutboxWatch {
  public:
    // Starts watching `outboxPath`; active() tells whether it could.
    explicit OutboxWatch(const char* outboxPath);
    ~OutboxWatch();
    OutboxWatch(const OutboxWatch&) = delete;
    OutboxWatch& operator=(const OutboxWatch&) = delete;

    bool active() const { return inotify >= 0 && watching; }
    // To poll for reading; -1 when inactive.
    int fd() const { return active() ? inotify : -1; }
    // Reads the events waiting, without blocking; true when one of them may
    // have completed an outbox message (or events were lost). A watch whose
    // folder went away turns inactive and returns true, so that the loop
    // looks at the outbox once more. Each event's entry is passed on to
    // `changes` (a lock file's as the entry it locks), and a lost event as
    // a lost one, when it is given.
    bool takeEvents(OutboxQueue* changes = nullptr);

    // True when an event on `name` with inotify mask `mask` may complete an
    // outbox message.
    static bool completesMessage(const char* name, unsigned mask);

  private:
    int inotify = -1;
    bool watching = false;
};

#endif  // TALVO_SERVER_LOOP_OUTBOX_WATCH_H_
