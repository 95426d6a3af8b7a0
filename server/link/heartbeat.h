// Heartbeat: the polling loop's sign of life. The loop moves it on once per
// pass and the phone link with every answer of the phone (0, 1, ... 400, 0,
// ...); the device monitor thread reads it and takes a value that stays put
// for a whole check period for a stalled phone.
#ifndef TALVO_SERVER_LINK_HEARTBEAT_H_
#define TALVO_SERVER_LINK_HEARTBEAT_H_

#include <atomic>

class Heartbeat {
  public:
    static constexpr int kLimit = 400;

    int value() const { return beat.load(); }
    void reset() { beat.store(0); }
    // Safe from any thread.
    void advance() {
        int current = beat.load();
        while (!beat.compare_exchange_weak(current, current >= kLimit ? 0 : current + 1)) {
        }
    }

  private:
    std::atomic<int> beat{0};
};

#endif  // TALVO_SERVER_LINK_HEARTBEAT_H_
