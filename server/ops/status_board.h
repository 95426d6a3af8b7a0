// StatusBoard: the figures the daemon shows for monitoring, counted since
// the start: messages sent, failed send attempts, messages given up,
// messages and reports received, when the phone last answered, device
// monitor resets; and what the daemon last learnt of the modem (SIM state,
// network registration, signal, operator, commands refused in a row). It
// listens to the polling loop's events; the phone link and the device
// monitor tell it of answers, resets and the modem's state from their
// threads.
//
// The figures come out as the status file's "key: value" lines and in the
// Prometheus text format (see status_writer.h for where they are written).
#ifndef TALVO_SERVER_OPS_STATUS_BOARD_H_
#define TALVO_SERVER_OPS_STATUS_BOARD_H_

#include <sys/types.h>

#include <atomic>
#include <mutex>
#include <ctime>
#include <string>

#include "server/loop/loop_events.h"

// What the daemon last learnt of the modem. Each field is "not known" until
// the modem said it: "" for texts, kUnknown for numbers.
struct ModemState {
    static constexpr int kUnknown = -1000;

    // The SIM as AT+CPIN? names its state: "READY", "SIM PIN", "SIM PUK",
    // "NOT READY" (busy), "NOT INSERTED", or the modem's own words.
    std::string sim;
    // The <stat> of +CREG (or +CEREG): 0 not registered, 1 home, 2
    // searching, 3 denied, 4 unknown, 5 roaming.
    int registration = kUnknown;
    int signalDbm = kUnknown;  // from +CSQ; kUnknown also when the modem knows none (99)
    std::string operatorName;
    // Commands the modem refused one after the other, up to the last answer.
    long long errorsInARow = 0;

    bool operator==(const ModemState& other) const;
};

// The words of a registration state in the status file: "not registered",
// "home", "searching", "denied", "unknown", "roaming", or "" when not known.
std::string registrationText(int registration);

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
    // Delivery tracking: shown only while it is on.
    bool tracking = false;
    long long delivered = 0;     // sent messages finally delivered
    long long undelivered = 0;   // sent messages failed for good
    long long unmatched = 0;     // delivery reports matched to no sent message
    ModemState modem;

    bool operator==(const StatusFigures& other) const;
    bool operator!=(const StatusFigures& other) const { return !(*this == other); }
};

class StatusBoard : public LoopEvents {
  public:
    StatusBoard(pid_t pid, std::time_t started);

    void messageFiled(MessageEvent event, const char* path, const char* number) override;
    void reportFiled(const char* path, const char* number, const char* sentPath,
                     const char* delivery) override;
    void sendAttempted(bool accepted) override;
    // Delivery tracking is on: the figures show its counts.
    void trackDeliveries() { tracking = true; }
    // Safe from any thread. True when the time shown changed (it has
    // seconds only).
    bool phoneAnswered(std::time_t now) { return lastAnswer.exchange(now) != now; }
    void deviceReset() { ++resets; }
    // Safe from any thread; each true when the state shown changed.
    bool setSim(const std::string& state);
    bool setNetwork(int registration, int signalDbm, const std::string& operatorName);
    bool setErrorsInARow(long long count);

    // The counts so far; outbox and waiting are left 0 for the caller.
    StatusFigures figures() const;

  private:
    const pid_t pid;
    const std::time_t started;
    std::atomic<std::time_t> lastAnswer{0};
    std::atomic<long long> sent{0}, failed{0}, deleted{0}, received{0}, reports{0}, resets{0};
    std::atomic<bool> tracking{false};
    std::atomic<long long> delivered{0}, undelivered{0}, unmatched{0};
    mutable std::mutex modemLock;
    ModemState modem;  // under modemLock
};

// `when` in local time as 2024-04-17T15:23:52+02:00.
std::string localTimeText(std::time_t when);

// The status file's text: one "key: value" line each for pid, started,
// last_answer, sent, failed, deleted, received, reports, outbox, waiting,
// resets, sim, registration, signal_dbm, operator and errors_in_a_row (an
// empty value where it is not known), and "stopped" once the daemon
// stopped.
std::string statusFileText(const StatusFigures& figures);

// The same figures in the Prometheus text exposition format, every series
// labelled with the spool directory (so that several gateways can share a
// node_exporter textfile folder):
//   talvo_start_time_seconds, talvo_last_answer_time_seconds (gauges, seconds
//   since the epoch), talvo_messages_total{event="sent|failed|deleted|
//   received|reports"}, talvo_device_resets_total (counters),
//   talvo_spool_messages{folder="outbox|waiting"} (gauge),
//   talvo_modem_info{sim,registration,operator} (always 1),
//   talvo_sim_ready, talvo_network_registered (home or roaming) (0 or 1),
//   talvo_signal_dbm (only while known), talvo_errors_in_a_row (gauges).
std::string prometheusText(const StatusFigures& figures, const std::string& spoolDir);

#endif  // TALVO_SERVER_OPS_STATUS_BOARD_H_
