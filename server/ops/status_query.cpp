/*
 * Implements the --status query. It reads the settings file to find the spool, reads the spool's
 * status file into key/value pairs, and decides from those pairs and the process table whether the
 * daemon is running, stopped cleanly or ended. It then formats a report for a person.
 * printInstanceStatus drives the path: parseStatusText, then judgeInstance with isRunningDaemon as
 * the process check, then describeInstance with the current time, which uses parseStatusTime and
 * durationText for the ages. The numeric value of the resulting InstanceState is also the exit
 * status.
 */
#include "server/ops/status_query.h"

#include <signal.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "server/ops/status_writer.h"
#include "settings/settings_file.h"
#include "util/read_all.h"

namespace {

// The upper bound (1 MiB) on how much of the status file printInstanceStatus reads.
constexpr size_t kMaxStatusFileBytes = 1 << 20;

// True when `pid` is a process whose name is talvo-smsd (or whose name
// cannot be read: it then exists, which is all that can be told).
bool isRunningDaemon(pid_t pid) {
    if (pid <= 0) return false;
    // Signal 0 sends nothing and only tests whether the process exists; EPERM means it exists but
    // belongs to another user, so it still counts as present.
    if (kill(pid, 0) != 0 && errno != EPERM) return false;
    std::string name;
    // The comm file holds the process name and a line feed. When it cannot be read, or reads
    // empty, the name is unknown, so the existing process is taken to be the daemon.
    if (!readRegularFile("/proc/" + std::to_string(pid) + "/comm", name, 256) || name.empty()) {
        return true;
    }
    // Only the text before the line feed is compared, so "talvo-smsd\n" matches. A pid since
    // reused by another program gives false, and judgeInstance then reports kEnded.
    return name.substr(0, name.find('\n')) == "talvo-smsd";
}

std::string valueOf(const StatusValues& values, const char* key) {
    auto found = values.find(key);
    // A missing key and a key with an empty value both give "", and every caller treats them
    // alike.
    return found == values.end() ? "" : found->second;
}

// "  sim: ...", "  network: ..." and "  errors: ..." lines; "not known" for
// what the daemon has not learnt yet.
std::string modemLines(const StatusValues& values) {
    auto known = [](const std::string& value) { return value.empty() ? "not known" : value; };
    std::string network = known(valueOf(values, "registration"));
    const std::string signal = valueOf(values, "signal_dbm");
    const std::string operatorName = valueOf(values, "operator");
    // With registration "roaming", signal_dbm "-71" and operator "Telekom HU" this gives "roaming,
    // signal -71 dBm, Telekom HU". Only registration falls back to "not known"; an empty signal or
    // operator is simply left out.
    if (!signal.empty()) network += ", signal " + signal + " dBm";
    if (!operatorName.empty()) network += ", " + operatorName;
    return "  sim:         " + known(valueOf(values, "sim")) + "\n" +
           "  network:     " + network + "\n" +
           "  errors:      " + known(valueOf(values, "errors_in_a_row")) +
           " commands refused in a row\n";
}

// "2024-04-17T15:23:52+02:00 (3 s ago)".
std::string timeWithAge(const std::string& text, std::time_t now) {
    std::time_t when = parseStatusTime(text);
    // A time that does not parse is shown as it stands, or as "-" when absent, with no age.
    if (when < 0) return text.empty() ? "-" : text;
    long long age = static_cast<long long>(now) - static_cast<long long>(when);
    // A time later than `now` gives a negative age, which is shown without any age rather than as
    // a negative duration.
    return text + (age >= 0 ? " (" + durationText(age) + " ago)" : "");
}

// One line of the report: the label in a column of 13, then the value,
// however long it is.
std::string reportLine(const std::string& label, const std::string& value) {
    std::string line = "  " + label;
    // The label is padded to 13 characters, so "sent:" gets eight spaces and "last answer:" gets
    // one. A label of 13 or more gets no padding.
    if (label.size() < 13) line.append(13 - label.size(), ' ');
    return line + value + "\n";
}

}  // namespace

StatusValues parseStatusText(const std::string& text) {
    StatusValues values;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        // The split is at the first ": ", so later ones stay in the value: "a: b: c" gives key "a"
        // and value "b: c". A repeated key keeps its last value.
        size_t colon = line.find(": ");
        if (colon == std::string::npos || colon == 0) {
            // A line ending in a bare colon, such as "stopped:", records the key with an empty
            // value. Any other line without ": " after at least one character is dropped.
            if (!line.empty() && line.back() == ':') values[line.substr(0, line.size() - 1)] = "";
            continue;
        }
        values[line.substr(0, colon)] = line.substr(colon + 2);
    }
    return values;
}

InstanceState judgeInstance(const StatusValues& values,
                            const std::function<bool(pid_t)>& isDaemonRunning) {
    // Without both pid and started the text is not taken as a status file, so an empty file or
    // unrelated text gives kUnknown whatever the process check would say.
    if (values.count("pid") == 0 || values.count("started") == 0) return InstanceState::kUnknown;
    // A non-empty stop time decides the state before the process check is made. An empty
    // "stopped:" entry does not count as a stop.
    if (!valueOf(values, "stopped").empty()) return InstanceState::kStopped;
    // atol gives 0 for text that is not a number; isRunningDaemon rejects 0, so the state becomes
    // kEnded.
    pid_t pid = static_cast<pid_t>(std::atol(valueOf(values, "pid").c_str()));
    return isDaemonRunning(pid) ? InstanceState::kRunning : InstanceState::kEnded;
}

std::time_t parseStatusTime(const std::string& text) {
    std::tm parts = {};
    const char* end = strptime(text.c_str(), "%Y-%m-%dT%H:%M:%S%z", &parts);
    // The whole string must be consumed, so any text after the offset makes it invalid.
    if (end == nullptr || *end != '\0') return -1;
    long offset = parts.tm_gmtoff;
    // strptime with %z stores the offset in tm_gmtoff, and timegm reads the fields as UTC. So
    // 15:23:52+02:00 becomes 15:23:52 UTC minus 7200 s, which is 13:23:52 UTC.
    return timegm(&parts) - offset;
}

std::string durationText(long long seconds) {
    auto pair = [](long long big, const char* bigUnit, long long small, const char* smallUnit) {
        std::string text = std::to_string(big) + " " + bigUnit;
        if (small != 0) text += " " + std::to_string(small) + " " + smallUnit;
        return text;
    };
    // Below a minute only seconds are shown. Above that, two units are shown: the larger one, then
    // the remainder in the next smaller unit, which is dropped when zero, and anything finer is
    // cut off. For 7500 s: 7500 / 3600 = 2 h and 7500 % 3600 / 60 = 5 min. 3601 s gives just "1
    // h".
    if (seconds < 60) return std::to_string(seconds) + " s";
    if (seconds < 3600) return pair(seconds / 60, "min", seconds % 60, "s");
    if (seconds < 86400) return pair(seconds / 3600, "h", seconds % 3600 / 60, "min");
    return pair(seconds / 86400, "d", seconds % 86400 / 3600, "h");
}

std::string describeInstance(const StatusValues& values, InstanceState state,
                             const std::string& spoolDir, std::time_t now) {
    std::string text;
    const std::string pid = valueOf(values, "pid");
    switch (state) {
        case InstanceState::kRunning:
            text = "talvo-smsd is running (pid " + pid + ")";
            break;
        case InstanceState::kStopped:
            text = "talvo-smsd is not running: it stopped at " + valueOf(values, "stopped");
            break;
        case InstanceState::kEnded:
            text = "talvo-smsd is not running: process " + pid + " ended without a clean stop";
            break;
        case InstanceState::kUnknown:
            // The unknown state gives a single line with no counts, and printInstanceStatus sends
            // it to the error stream.
            return "The status file of " + spoolDir + " is not one talvo-smsd wrote\n";
    }
    text += "; spool " + spoolDir + "\n";
    struct Row {
        const char* key;
        const char* label;
        const char* meaning;
    };
    // This is the order of the report lines after the two times. A key missing from the file
    // leaves only the meaning after the padding.
    const Row rows[] = {
        {"sent", "sent", "messages accepted by the phone"},
        {"failed", "failed", "send attempts refused"},
        {"deleted", "deleted", "messages given up"},
        {"received", "received", "messages"},
        {"reports", "reports", "delivery reports"},
        {"outbox", "outbox", "messages to send"},
        {"waiting", "waiting", "messages to send again"},
        {"resets", "resets", "resets of the phone link"},
    };
    text += reportLine("started:", timeWithAge(valueOf(values, "started"), now));
    text += reportLine("last answer:", timeWithAge(valueOf(values, "last_answer"), now));
    for (const Row& row : rows) {
        text += reportLine(std::string(row.label) + ":",
                           valueOf(values, row.key) + " " + row.meaning);
    }
    // The modem's state, in status files that hold it.
    if (values.count("sim") != 0) text += modemLines(values);
    return text;
}

int printInstanceStatus(const char* settingsPath, std::FILE* out, std::FILE* errors) {
    const char* file = settingsPath != nullptr ? settingsPath : kDefaultSettingsFile;
    // Only an explicitly given path is checked up front; the default settings file is passed
    // straight to readSettingsFile.
    if (settingsPath != nullptr && !opensForReading(settingsPath)) {
        std::fprintf(errors, "talvo-smsd: cannot read the settings file %s\n", settingsPath);
        return static_cast<int>(InstanceState::kUnknown);
    }
    const std::string spoolDir = readSettingsFile(file).settings.spool;
    const std::string statusPath = spoolDir + kStatusFile;
    // A status file is a few hundred bytes; a FIFO there is not waited on.
    std::string text;
    if (!readRegularFile(statusPath, text, kMaxStatusFileBytes)) {
        std::fprintf(errors, "talvo-smsd: cannot read %s: %s (has the daemon run on this spool?)\n",
                     statusPath.c_str(), std::strerror(errno));
        return static_cast<int>(InstanceState::kUnknown);
    }
    StatusValues values = parseStatusText(text);
    InstanceState state = judgeInstance(values, isRunningDaemon);
    std::string report = describeInstance(values, state, spoolDir, std::time(nullptr));
    // Only the unknown state goes to `errors`. The return value is the enum's number: 0, 1, 3 or
    // 4.
    std::fputs(report.c_str(), state == InstanceState::kUnknown ? errors : out);
    return static_cast<int>(state);
}
