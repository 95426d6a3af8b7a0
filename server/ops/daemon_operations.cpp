#include "server/ops/daemon_operations.h"

#include <unistd.h>

#include <ctime>
#include <string>
#include <vector>

namespace {

OpsSettings loadAndReport(const char* settingsFile, const EventLog& log) {
    std::vector<std::string> problems;
    OpsSettings settings = loadOpsSettings(settingsFile, &problems);
    for (const std::string& problem : problems) log.event(problem.c_str());
    return settings;
}

// "Hooks: received, sent (at most 4 at once, 60 s each)".
std::string hooksSummary(const OpsSettings& settings) {
    std::string events;
    for (int event = 0; event < kMessageEventCount; ++event) {
        if (settings.hooks[event].empty()) continue;
        if (!events.empty()) events += ", ";
        events += messageEventName(static_cast<MessageEvent>(event));
    }
    return "Hooks: " + events + " (at most " + std::to_string(settings.hookParallel) +
           " at once, " + std::to_string(settings.hookTimeoutS) + " s each)";
}

}  // namespace

DaemonOperations::DaemonOperations(const char* settingsFile, const char* spoolDir,
                                   const EventLog& log)
    : log(log),
      settings(loadAndReport(settingsFile, log)),
      board(getpid(), std::time(nullptr)),
      watchdog(notifier),
      hooks(settings.hooks,
            HookRunner::Limits{settings.hookParallel, std::chrono::seconds(settings.hookTimeoutS),
                               std::chrono::milliseconds(kHookKillGraceMs)},
            log),
      statusWriter(board, spoolDir, settings.prometheusPath, log,
                   std::chrono::milliseconds(kStatusPeriodMs)),
      fanout{&board, &statusWriter, &hooks, &watchdog} {
    if (settings.anyHook()) log.event(hooksSummary(settings).c_str());
}

void DaemonOperations::phoneAnswered() {
    if (board.phoneAnswered(std::time(nullptr))) statusWriter.somethingChanged();
    watchdog.phoneAnswered();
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
    board.deviceReset();
    statusWriter.somethingChanged();
    watchdog.phoneReset();
}

void DaemonOperations::started() {
    notifier.notify("READY=1\nSTATUS=The phone answered; polling");
    statusWriter.start();
}

void DaemonOperations::stopping() { notifier.notify("STOPPING=1\nSTATUS=Stopping"); }

void DaemonOperations::stopped() {
    hooks.stop();
    statusWriter.stop(std::time(nullptr));
}
