// OpsSettings: the settings of the daemon's operations features, read from
// the same settings file as the rest:
//
//   [hooks]   received, report, sent, failed: a program and its words per
//             message event, split on blanks (no quoting: a program or word
//             holding a blank cannot be given); timeout: seconds a hook may
//             run (60); parallel: hooks running at once (4)
//   [status]  prometheus: a file to keep the status figures in, in the
//             Prometheus text format (none)
//
// Every key is optional and its absence keeps the daemon as it was without
// the feature: no hooks run, no Prometheus file is written. A value that
// cannot be used (an empty or overlong hook, a number out of range, an
// overlong path) is described in `problems` for the event log and leaves
// that setting at its default; it never stops the daemon.
#ifndef TALVO_SERVER_OPS_OPS_SETTINGS_H_
#define TALVO_SERVER_OPS_OPS_SETTINGS_H_

#include <string>
#include <vector>

#include "server/ops/hook_runner.h"

struct OpsSettings {
    static constexpr int kDefaultHookTimeoutS = 60;
    static constexpr int kMaxHookTimeoutS = 86400;
    static constexpr int kDefaultHookParallel = 4;
    static constexpr int kMaxHookParallel = 64;
    // The longest hook value, in characters.
    static constexpr int kMaxHookLength = 1024;
    // The longest Prometheus file path, in characters.
    static constexpr int kMaxPathLength = 4095;

    HookRunner::Commands hooks;  // empty word lists: no hook
    int hookTimeoutS = kDefaultHookTimeoutS;
    int hookParallel = kDefaultHookParallel;
    std::string prometheusPath;  // empty: no Prometheus file

    bool anyHook() const;
};

// Reads the settings file at `path` (missing or unreadable: the defaults).
// Syntax errors are left to loadSettings to report.
OpsSettings loadOpsSettings(const char* path, std::vector<std::string>* problems);

// `value` split on blanks and tabs.
std::vector<std::string> splitHookWords(const std::string& value);

#endif  // TALVO_SERVER_OPS_OPS_SETTINGS_H_
