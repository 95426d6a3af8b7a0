// talvo-smsd --status: reads the status file of the daemon that the
// settings file names (SPOOL/status, see status_writer.h) and tells a person
// whether it runs and how it has been doing.
//
// Exit statuses, as init scripts have them: 0 running; 1 not running, and
// it ended without a clean stop (killed, crashed); 3 not running, stopped;
// 4 unknown: no status file could be read.
#ifndef TALVO_SERVER_OPS_STATUS_QUERY_H_
#define TALVO_SERVER_OPS_STATUS_QUERY_H_

#include <sys/types.h>

#include <cstdio>
#include <ctime>
#include <functional>
#include <map>
#include <string>

using StatusValues = std::map<std::string, std::string>;

// The "key: value" lines of a status file; other lines are skipped.
StatusValues parseStatusText(const std::string& text);

enum class InstanceState { kRunning = 0, kEnded = 1, kStopped = 3, kUnknown = 4 };

// What the values say, given whether a process is a running talvo-smsd.
InstanceState judgeInstance(const StatusValues& values,
                            const std::function<bool(pid_t)>& isDaemonRunning);

// A status file time (2024-04-17T15:23:52+02:00) as seconds since the
// epoch; -1 when it is not one.
std::time_t parseStatusTime(const std::string& text);
// A duration for a person: "42 s", "5 min 2 s", "2 h 5 min", "3 d 4 h".
std::string durationText(long long seconds);

// The report for a person; `now` for the ages of the times.
std::string describeInstance(const StatusValues& values, InstanceState state,
                             const std::string& spoolDir, std::time_t now);

// The whole of --status: `settingsPath` null for the default settings
// file. Prints to `out` (the reason for status 4 to `errors`) and returns
// the exit status.
int printInstanceStatus(const char* settingsPath, std::FILE* out, std::FILE* errors);

#endif  // TALVO_SERVER_OPS_STATUS_QUERY_H_
