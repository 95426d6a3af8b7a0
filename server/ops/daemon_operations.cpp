/*
 * Builds the daemon's operations parts and routes the Daemon's calls to them: a status board
 * holding the figures, a status writer that rewrites the status files from that board, a hook
 * runner for message events, and a service watchdog that speaks through the shared notifier. Each
 * modem-state call updates the board and asks the writer for a rewrite only when the board's
 * setter returns true. The fanout hands each polling-loop event to the board, writer, hooks and
 * watchdog in turn.
 */
#include "server/ops/daemon_operations.h"

#include <unistd.h>

#include <ctime>
#include <string>

namespace {

// The hook of each event, where the runner looks for it.
HookRunner::Commands commandsOf(const HookSettings& settings) {
    // The table is indexed by each MessageEvent's integer value, the same way HookRunner looks a
    // command up; an empty entry means that event has no hook.
    HookRunner::Commands commands;
    commands[static_cast<int>(MessageEvent::kReceived)] = settings.received;
    commands[static_cast<int>(MessageEvent::kReport)] = settings.report;
    commands[static_cast<int>(MessageEvent::kSent)] = settings.sent;
    commands[static_cast<int>(MessageEvent::kFailed)] = settings.failed;
    commands[static_cast<int>(MessageEvent::kDelivered)] = settings.delivered;
    commands[static_cast<int>(MessageEvent::kUndelivered)] = settings.undelivered;
    return commands;
}

// "Hooks: received, sent (at most 4 at once, 60 s each)".
std::string hooksSummary(const HookSettings& settings) {
    const HookRunner::Commands commands = commandsOf(settings);
    std::string events;
    for (int event = 0; event < kMessageEventCount; ++event) {
        // Events without a command are left out, and the comma goes only between names, so a
        // single hook gives no trailing separator.
        if (commands[event].empty()) continue;
        if (!events.empty()) events += ", ";
        events += messageEventName(static_cast<MessageEvent>(event));
    }
    return "Hooks: " + events + " (at most " + std::to_string(settings.parallel) + " at once, " +
           std::to_string(settings.timeoutS) + " s each)";
}

}  // namespace

// Members are built in their declaration order, so notifier and board exist before watchdog and
// statusWriter take them, and fanout is built last from the addresses of the four others.
DaemonOperations::DaemonOperations(const HookSettings& hookSettings,
                                   const std::string& prometheusPath, const char* spoolDir,
                                   const EventLog& log)
    : log(log),
      board(getpid(), std::time(nullptr)),
      watchdog(notifier),
      hooks(commandsOf(hookSettings),
            HookRunner::Limits{hookSettings.parallel, std::chrono::seconds(hookSettings.timeoutS),
                               std::chrono::milliseconds(kHookKillGraceMs),
                               static_cast<size_t>(hookSettings.queue)},
            log),
      statusWriter(board, spoolDir, prometheusPath, log,
                   std::chrono::milliseconds(kStatusPeriodMs)),
      fanout{&board, &statusWriter, &hooks, &watchdog} {
    // The summary line is logged only when any() holds, so a daemon with no hooks writes nothing
    // here.
    if (hookSettings.any()) log.event(hooksSummary(hookSettings));
}

void DaemonOperations::phoneAnswered() {
    // The watchdog hears of every answer, even when the board reports no change and no rewrite is
    // asked for.
    if (board.phoneAnswered(std::time(nullptr))) statusWriter.somethingChanged();
    watchdog.phoneAnswered();
}

void DaemonOperations::sendUnderway() { watchdog.passBegins(); }

void DaemonOperations::trackDeliveries() {
    // There is no return value to test, so a rewrite is always asked for.
    board.trackDeliveries();
    statusWriter.somethingChanged();
}

void DaemonOperations::simState(const std::string& state) {
    if (board.setSim(state)) statusWriter.somethingChanged();
}

void DaemonOperations::networkState(int registration, int signalDbm,
                                    const std::string& operatorName) {
    if (board.setNetwork(registration, signalDbm, operatorName)) statusWriter.somethingChanged();
}

void DaemonOperations::errorsInARow(long long count) {
    if (board.setErrorsInARow(count)) statusWriter.somethingChanged();
}

void DaemonOperations::deviceReset() {
    // The board is reset and rewritten before the watchdog hears of it.
    board.deviceReset();
    statusWriter.somethingChanged();
    watchdog.phoneReset();
}

void DaemonOperations::started() {
    // Readiness goes to the service manager before the writer starts its periodic rewrites.
    notifier.notify("READY=1\nSTATUS=The phone answered; polling");
    statusWriter.start();
}

void DaemonOperations::stopping() { notifier.notify("STOPPING=1\nSTATUS=Stopping"); }

void DaemonOperations::stopped() {
    // Stopping the hooks joins their thread, which returns only after every running hook has been
    // reaped; the writer's last rewrite happens after that.
    hooks.stop();
    statusWriter.stop(std::time(nullptr));
}
