// Heartbeat: the polling loop's sign of life. The loop moves it on once per
// pass (0, 1, ... 400, 0, ...); the device monitor thread reads it and takes
// a value that stays put for a whole check period for a stalled phone.
#ifndef TALVO_SERVER_HEARTBEAT_H_
#define TALVO_SERVER_HEARTBEAT_H_

#include <atomic>

class Heartbeat {
  public:
    static constexpr int kLimit = 400;

    int value() const { return beat.load(); }
    void reset() { beat.store(0); }
    void advance() {
        int next = beat.load() + 1;
        beat.store(next > kLimit ? 0 : next);
    }

  private:
    std::atomic<int> beat{0};
};

#endif  // TALVO_SERVER_HEARTBEAT_H_
