// DaemonOperations: the daemon's operations features wired together for
// the Daemon: the event hooks, the status figures and their files, and the
// service manager's readiness and watchdog notifications, as the [hooks]
// and [status] settings ask. With at least one hook, the event log gets one
// line naming the events that have one and the runner's limits.
//
// Its life, as the Daemon drives it: built once the event log is open;
// phoneAnswered() with every answer of the phone, deviceReset() at each
// device monitor reset and the modem's state as it is learnt, from any
// thread; events() is the polling loop's
// listener; started() once the start banner is out; stopping() when the
// loop ended and stopped() before the daemon's last words, which waits for
// the hooks still running.
#ifndef TALVO_SERVER_OPS_DAEMON_OPERATIONS_H_
#define TALVO_SERVER_OPS_DAEMON_OPERATIONS_H_

#include <memory>
#include <string>

#include "server/event_log.h"
#include "server/loop/loop_events.h"
#include "server/ops/hook_runner.h"
#include "server/ops/service_notifications.h"
#include "server/ops/status_board.h"
#include "server/ops/status_writer.h"
#include "settings/settings.h"

class DaemonOperations {
  public:
    // SIGTERM to SIGKILL for a hook past its time.
    static constexpr int kHookKillGraceMs = 2000;
    // The status files are rewritten at most this often.
    static constexpr int kStatusPeriodMs = 1000;

    // `prometheusPath` empty: no Prometheus file.
    DaemonOperations(const HookSettings& hookSettings, const std::string& prometheusPath,
                     const char* spoolDir, const EventLog& log);

    void phoneAnswered();
    // The phone works on a sent PDU: the service manager's watchdog is
    // pinged as on a pass, unless the phone went silent before.
    void sendUnderway();
    void deviceReset();
    // What the daemon learnt of the modem, for the status files (see
    // ModemState in status_board.h); from any thread.
    void simState(const std::string& state);
    void networkState(int registration, int signalDbm, const std::string& operatorName);
    void errorsInARow(long long count);
    // Delivery tracking is on: the status and Prometheus files count
    // delivered, undelivered and unmatched.
    void trackDeliveries();
    LoopEvents& events() { return fanout; }

    // The daemon's instance, for the status files (see
    // StatusWriter::setInstance); before started().
    void setInstance(const std::string& name) { statusWriter.setInstance(name); }

    void started();
    void stopping();
    void stopped();

  private:
    const EventLog& log;
    ServiceNotifier notifier;
    StatusBoard board;
    ServiceWatchdog watchdog;
    HookRunner hooks;
    StatusWriter statusWriter;
    LoopEventsFanout fanout;
};

#endif  // TALVO_SERVER_OPS_DAEMON_OPERATIONS_H_
