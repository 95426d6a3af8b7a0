// Prints the mean time of one AT command round trip through GsmModem against
// talvo-modemsim with no answer latency: the time from writing the command to
// the end of the wait, once with the link's thread alone and once while a
// second thread runs and takes every input signal.
//
// Usage: talvo_phone_bench [COMMANDS]   (default 2000 per figure)
#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "phone/gsm_modem.h"
#include "sms/received_pdu.h"
#include "tools/modemsim/testing/sim_process.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Figures {
    double meanMs;
    double minMs;
    double maxMs;
    int failures;
};

// Times `count` calls of `operation`; a call that returns false counts as a failure.
template <typename Operation>
Figures measure(int count, Operation operation) {
    std::vector<double> times;
    times.reserve(count);
    int failures = 0;
    for (int i = 0; i < count; ++i) {
        auto start = Clock::now();
        if (!operation()) ++failures;
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    double sum = 0;
    for (double t : times) sum += t;
    return {sum / count, *std::min_element(times.begin(), times.end()),
            *std::max_element(times.begin(), times.end()), failures};
}

void print(const char* what, int count, const Figures& f) {
    std::printf("%-48s mean %7.3f ms  min %7.3f  max %7.3f  (%d commands, %d failed)\n", what,
                f.meanMs, f.minMs, f.maxMs, count, f.failures);
}

// A second thread that stays busy waking up, with the input signal unblocked,
// while the measuring thread blocks it: every SIGIO then lands on this thread.
class SecondThread {
  public:
    SecondThread()
        : worker([this] {
              while (running) std::this_thread::sleep_for(std::chrono::microseconds(200));
          }) {
        sigset_t io;
        sigemptyset(&io);
        sigaddset(&io, SIGIO);
        pthread_sigmask(SIG_BLOCK, &io, nullptr);
    }
    ~SecondThread() {
        sigset_t io;
        sigemptyset(&io);
        sigaddset(&io, SIGIO);
        pthread_sigmask(SIG_UNBLOCK, &io, nullptr);
        running = false;
        worker.join();
    }

  private:
    std::atomic<bool> running{true};
    std::thread worker;
};

}  // namespace

int main(int argc, char** argv) {
    int count = argc > 1 ? std::atoi(argv[1]) : 2000;
    if (count <= 0) count = 2000;

    SimProcess sim;
    if (!sim.start()) {
        std::fprintf(stderr, "talvo-modemsim did not start (%s)\n", SimProcess::binary());
        return 1;
    }
    GsmModem modem;
    modem.timings.pauseMs = 0;  // connect's settling pauses are not what is measured
    if (modem.connect(sim.device().c_str(), 115200, "AT", "AT", "AT") != 1) {
        std::fprintf(stderr, "the simulated modem did not answer\n");
        return 1;
    }
    int slot = sim.deliver("+12345", "a message of some length to read back every time");

    auto at = [&modem] { return std::strstr(modem.sendCommand("AT"), "OK") != nullptr; };
    auto read = [&modem, slot] {
        const SlotRead slotRead = modem.readSlot(slot);
        return slotRead.found &&
               decodeReceivedPdu(slotRead.pdu.c_str()).result == PduResult::kReceivedMessage;
    };

    measure(50, at);  // warm-up
    std::printf("GsmModem against talvo-modemsim, zero latency, echo on, tick %d ms\n",
                modem.timings.tickMs);
    print("AT round trip, one thread", count, measure(count, at));
    print("readSlot (AT+CMGR + decode), one thread", count, measure(count, read));
    {
        SecondThread other;
        print("AT round trip, SIGIO to a second thread", count, measure(count, at));
        print("readSlot, SIGIO to a second thread", count, measure(count, read));
    }
    modem.disconnect();
    return 0;
}
