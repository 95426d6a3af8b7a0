// Heartbeat: the polling loop's sign of life. The loop moves it on once per
// pass and the phone link with every answer of the phone; the device
// monitor thread reads it and takes a value that stays put for a whole check
// period for a stalled phone. The count never comes back to a value it had
// (it would take centuries of answers to wrap), so no number of answers
// between two checks can look like none.
#ifndef TALVO_SERVER_LINK_HEARTBEAT_H_
#define TALVO_SERVER_LINK_HEARTBEAT_H_

#include <atomic>

class Heartbeat {
  public:
    unsigned long long value() const { return beat.load(); }
    void reset() { beat.store(0); }
    // Safe from any thread.
    void advance() { beat.fetch_add(1); }

  private:
    std::atomic<unsigned long long> beat{0};
};

#endif  // TALVO_SERVER_LINK_HEARTBEAT_H_
