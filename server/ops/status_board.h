// StatusBoard: the figures the daemon shows for monitoring, counted since
// the start: messages sent, failed send attempts, messages given up,
// messages and reports received, when the phone last answered, device
// monitor resets. It listens to the polling loop's events; the phone link
// and the device monitor tell it of answers and resets from their threads.
//
// The figures come out as the status file's "key: value" lines and in the
// Prometheus text format (see status_writer.h for where they are written).
#ifndef TALVO_SERVER_OPS_STATUS_BOARD_H_
#define TALVO_SERVER_OPS_STATUS_BOARD_H_

#include <sys/types.h>

#include <atomic>
#include <ctime>
#include <string>

#include "server/loop/loop_events.h"

struct StatusFigures {
    pid_t pid = 0;
    std::time_t started = 0;
    std::time_t lastAnswer = 0;  // 0: the phone has not answered yet
    std::time_t stopped = 0;     // 0: still running
    long long sent = 0;          // messages the phone accepted
    long long failed = 0;        // send attempts that failed
    long long deleted = 0;       // messages given up (moved to deleted)
    long long received = 0;      // messages filed in the inbox
    long long reports = 0;       // delivery reports filed
    long long outbox = 0;        // messages in the outbox now
    long long waiting = 0;       // messages in the waiting folder now
    long long resets = 0;        // device monitor resets

    bool operator==(const StatusFigures& other) const;
    bool operator!=(const StatusFigures& other) const { return !(*this == other); }
};

class StatusBoard : public LoopEvents {
  public:
    StatusBoard(pid_t pid, std::time_t started);

    void messageFiled(MessageEvent event, const char* path, const char* number) override;
    void sendAttempted(bool accepted) override;
    // Safe from any thread. True when the time shown changed (it has
    // seconds only).
    bool phoneAnswered(std::time_t now) { return lastAnswer.exchange(now) != now; }
    void deviceReset() { ++resets; }

    // The counts so far; outbox and waiting are left 0 for the caller.
    StatusFigures figures() const;

  private:
    const pid_t pid;
    const std::time_t started;
    std::atomic<std::time_t> lastAnswer{0};
    std::atomic<long long> sent{0}, failed{0}, deleted{0}, received{0}, reports{0}, resets{0};
};

// `when` in local time as 2024-04-17T15:23:52+02:00.
std::string localTimeText(std::time_t when);

// The status file's text: one "key: value" line each for pid, started,
// last_answer, sent, failed, deleted, received, reports, outbox, waiting and
// resets, and "stopped" once the daemon stopped.
std::string statusFileText(const StatusFigures& figures);

// The same figures in the Prometheus text exposition format, every series
// labelled with the spool directory (so that several gateways can share a
// node_exporter textfile folder):
//   talvo_start_time_seconds, talvo_last_answer_time_seconds (gauges, seconds
//   since the epoch), talvo_messages_total{event="sent|failed|deleted|
//   received|reports"}, talvo_device_resets_total (counters),
//   talvo_spool_messages{folder="outbox|waiting"} (gauge).
std::string prometheusText(const StatusFigures& figures, const std::string& spoolDir);

#endif  // TALVO_SERVER_OPS_STATUS_BOARD_H_
