/*
 * Counts the polling loop's events in atomics and keeps the modem's last known state under a
 * mutex, so the loop, the phone link and the device monitor can update it from their own threads.
 * figures() copies both into a StatusFigures value. statusFileText and prometheusText render that
 * value as "key: value" lines or in the Prometheus text format without touching the board. A
 * caller therefore takes the figures once, fills in outbox and waiting, and can render both forms
 * from that one copy. Delivery counts are kept whether or not tracking is on, but printed only
 * while it is.
 */
#include "server/ops/status_board.h"

#include <cstdio>
#include <tuple>

namespace {

std::string line(const char* key, long long value) {
    return std::string(key) + ": " + std::to_string(value) + "\n";
}

std::string line(const char* key, const std::string& value) {
    return std::string(key) + ": " + value + "\n";
}

// A label value with the three characters the format escapes escaped.
std::string labelValue(const std::string& text) {
    // Prometheus label values escape backslash, double quote and line feed. For example a\b"c
    // becomes a\\b\"c, so a spool path cannot close the label early.
    std::string escaped;
    for (char c : text) {
        if (c == '\\') {
            escaped += "\\\\";
        } else if (c == '"') {
            escaped += "\\\"";
        } else if (c == '\n') {
            escaped += "\\n";
        } else {
            escaped += c;
        }
    }
    return escaped;
}

// HELP and TYPE of a metric.
std::string header(const char* name, const char* type, const char* help) {
    // Both lines come before the metric's first sample. For example ("x", "gauge", "h") yields "#
    // HELP x h\n# TYPE x gauge\n".
    return std::string("# HELP ") + name + " " + help + "\n# TYPE " + name + " " + type + "\n";
}

}  // namespace

bool ModemState::operator==(const ModemState& o) const {
    // std::tie compares field by field in the listed order. A field added to ModemState takes part
    // only if it is added on both sides.
    return std::tie(sim, registration, signalDbm, operatorName, errorsInARow) ==
           std::tie(o.sim, o.registration, o.signalDbm, o.operatorName, o.errorsInARow);
}

std::string registrationText(int registration) {
    static const char* const kWords[] = {"not registered", "home",    "searching",
                                         "denied",         "unknown", "roaming"};
    // Values 0 to 5 index kWords directly. kUnknown (-1000) gives the empty text of a state not
    // yet learnt, and any other number, such as 11, gives "unknown".
    if (registration >= 0 && registration <= 5) return kWords[registration];
    return registration == ModemState::kUnknown ? "" : "unknown";
}

bool StatusFigures::operator==(const StatusFigures& o) const {
    return std::tie(pid, started, lastAnswer, stopped, sent, failed, deleted, received, reports,
                    outbox, waiting, resets, tracking, delivered, undelivered, unmatched, modem) ==
           std::tie(o.pid, o.started, o.lastAnswer, o.stopped, o.sent, o.failed, o.deleted,
                    o.received, o.reports, o.outbox, o.waiting, o.resets, o.tracking, o.delivered,
                    o.undelivered, o.unmatched, o.modem);
}

StatusBoard::StatusBoard(pid_t pid, std::time_t started) : pid(pid), started(started) {}

// The path and number are unnamed: the counts depend only on the kind of event.
void StatusBoard::messageFiled(MessageEvent event, const char*, const char*) {
    switch (event) {
        case MessageEvent::kReceived:
            ++received;
            break;
        case MessageEvent::kReport:
            ++reports;
            break;
        case MessageEvent::kSent:
            break;  // counted as the phone accepted it
        // A kFailed message has been given up, so it counts as deleted. Refused attempts are
        // counted by sendAttempted, so one message can add several to failed but only one to
        // deleted.
        case MessageEvent::kFailed:
            ++deleted;
            break;
        case MessageEvent::kDelivered:
            ++delivered;
            break;
        case MessageEvent::kUndelivered:
            ++undelivered;
            break;
    }
}

// sentPath is dereferenced, so it must not be null. An empty sentPath means the report matched no
// sent message and adds to unmatched. Note that messageFiled(kReport) also raises reports.
void StatusBoard::reportFiled(const char*, const char*, const char* sentPath, const char*) {
    ++reports;
    if (*sentPath == '\0') ++unmatched;
}

// This is one atomic increment on whichever counter the outcome picks, so concurrent callers lose
// no count.
void StatusBoard::sendAttempted(bool accepted) { ++(accepted ? sent : failed); }

// Returns true only on a real change, so the caller can rewrite status output only then. The
// comparison and the write share one lock, so two threads cannot both report the same change.
bool StatusBoard::setSim(const std::string& state) {
    std::lock_guard<std::mutex> hold(modemLock);
    if (modem.sim == state) return false;
    modem.sim = state;
    return true;
}

// All three network fields change together under the lock, so a reader never sees the registration
// of one update with the signal of another. A difference in any one field counts as a change.
bool StatusBoard::setNetwork(int registration, int signalDbm, const std::string& operatorName) {
    std::lock_guard<std::mutex> hold(modemLock);
    if (modem.registration == registration && modem.signalDbm == signalDbm &&
        modem.operatorName == operatorName) {
        return false;
    }
    modem.registration = registration;
    modem.signalDbm = signalDbm;
    modem.operatorName = operatorName;
    return true;
}

bool StatusBoard::setErrorsInARow(long long count) {
    std::lock_guard<std::mutex> hold(modemLock);
    if (modem.errorsInARow == count) return false;
    modem.errorsInARow = count;
    return true;
}

// Each counter is loaded separately, so figures taken while events arrive can mix values from
// slightly different moments. Only the modem block is copied as one unit under modemLock. outbox,
// waiting and stopped stay 0.
StatusFigures StatusBoard::figures() const {
    StatusFigures figures;
    figures.pid = pid;
    figures.started = started;
    figures.lastAnswer = lastAnswer.load();
    figures.sent = sent.load();
    figures.failed = failed.load();
    figures.deleted = deleted.load();
    figures.received = received.load();
    figures.reports = reports.load();
    figures.resets = resets.load();
    figures.tracking = tracking.load();
    figures.delivered = delivered.load();
    figures.undelivered = undelivered.load();
    figures.unmatched = unmatched.load();
    std::lock_guard<std::mutex> hold(modemLock);
    figures.modem = modem;
    return figures;
}

std::string localTimeText(std::time_t when) {
    std::tm local;
    // localtime_r fills the caller's own tm, so concurrent calls share no static buffer. It
    // follows the process's TZ setting.
    localtime_r(&when, &local);
    char text[40];
    // 40 bytes is more than the 24 characters of a full stamp such as 2024-04-17T15:23:52+0200.
    // strftime returns 0 when the text does not fit.
    size_t length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S%z", &local);
    // An empty result from a failed strftime is shorter than 5, so the colon insertion below is
    // skipped.
    std::string result(text, length);
    // +0200 -> +02:00
    if (result.size() >= 5) result.insert(result.size() - 2, ":");
    return result;
}

std::string statusFileText(const StatusFigures& f) {
    // The line order is fixed. last_answer has an empty value until the phone first answers, while
    // started always shows a time.
    std::string text = line("pid", f.pid) + line("started", localTimeText(f.started)) +
                       line("last_answer", f.lastAnswer != 0 ? localTimeText(f.lastAnswer) : "") +
                       line("sent", f.sent) + line("failed", f.failed) +
                       line("deleted", f.deleted) + line("received", f.received) +
                       line("reports", f.reports) + line("outbox", f.outbox) +
                       line("waiting", f.waiting) + line("resets", f.resets);
    // The delivery lines go between resets and sim, and only while tracking is on; the counts
    // exist either way.
    if (f.tracking) {
        text += line("delivered", f.delivered) + line("undelivered", f.undelivered) +
                line("unmatched_reports", f.unmatched);
    }
    const ModemState& m = f.modem;
    // Unknown fields print empty: "" texts as they are, a kUnknown registration through
    // registrationText, and a kUnknown signal as an empty string rather than -1000.
    // errors_in_a_row is always a number.
    text += line("sim", m.sim) + line("registration", registrationText(m.registration)) +
            line("signal_dbm", m.signalDbm == ModemState::kUnknown ? std::string()
                                                                    : std::to_string(m.signalDbm)) +
            line("operator", m.operatorName) + line("errors_in_a_row", m.errorsInARow);
    // stopped comes last, and only once a stop time is set. For example 1705500000 prints as
    // 2024-01-17T15:00:00+01:00 in central European time.
    if (f.stopped != 0) text += line("stopped", localTimeText(f.stopped));
    return text;
}

std::string prometheusText(const StatusFigures& f, const std::string& spoolDir) {
    // Built once and appended as the last label of every series. The escaping keeps a quote or
    // newline in the path from breaking the line.
    const std::string spool = "spool=\"" + labelValue(spoolDir) + "\"";
    // A series with no labels of its own gets only the spool label, e.g.
    // talvo_start_time_seconds{spool="/var/sms"} 1713360232. Otherwise spool follows the other
    // labels after a comma.
    auto series = [&](const char* name, const std::string& labels, long long value) {
        return std::string(name) + "{" + (labels.empty() ? spool : labels + "," + spool) + "} " +
               std::to_string(value) + "\n";
    };
    std::string text;
    text += header("talvo_start_time_seconds", "gauge",
                   "When the gateway daemon started, in seconds since the epoch.");
    text += series("talvo_start_time_seconds", "", f.started);
    text += header("talvo_last_answer_time_seconds", "gauge",
                   "When the phone last answered a command, in seconds since the epoch.");
    // Unlike the status file, this shows 0 rather than an empty value while the phone has not
    // answered.
    text += series("talvo_last_answer_time_seconds", "", f.lastAnswer);
    text += header("talvo_messages_total", "counter",
                   "Messages since the start by event: sent (accepted by the phone), failed "
                   "(send attempts refused), deleted (given up), received, reports (delivery "
                   "reports).");
    text += series("talvo_messages_total", "event=\"sent\"", f.sent);
    text += series("talvo_messages_total", "event=\"failed\"", f.failed);
    text += series("talvo_messages_total", "event=\"deleted\"", f.deleted);
    text += series("talvo_messages_total", "event=\"received\"", f.received);
    text += series("talvo_messages_total", "event=\"reports\"", f.reports);
    // The tracking counts join the same counter family as extra event labels, so no separate
    // header is written for them.
    if (f.tracking) {
        text += series("talvo_messages_total", "event=\"delivered\"", f.delivered);
        text += series("talvo_messages_total", "event=\"undelivered\"", f.undelivered);
        text += series("talvo_messages_total", "event=\"unmatched_reports\"", f.unmatched);
    }
    text += header("talvo_spool_messages", "gauge", "Messages now in a spool folder.");
    text += series("talvo_spool_messages", "folder=\"outbox\"", f.outbox);
    text += series("talvo_spool_messages", "folder=\"waiting\"", f.waiting);
    text += header("talvo_device_resets_total", "counter",
                   "Resets of the phone link by the device monitor since the start.");
    text += series("talvo_device_resets_total", "", f.resets);
    const ModemState& m = f.modem;
    text += header("talvo_modem_info", "gauge",
                   "Always 1; its labels tell the SIM state, the network registration and the "
                   "operator, empty where not known.");
    // Text states go into the labels of a series whose value is always 1, since samples must be
    // numbers. Empty labels mean the state is not known.
    text += series("talvo_modem_info",
                   "sim=\"" + labelValue(m.sim) + "\",registration=\"" +
                       labelValue(registrationText(m.registration)) + "\",operator=\"" +
                       labelValue(m.operatorName) + "\"",
                   1);
    text += header("talvo_sim_ready", "gauge", "1 when the SIM is ready, else 0.");
    text += series("talvo_sim_ready", "", m.sim == "READY" ? 1 : 0);
    text += header("talvo_network_registered", "gauge",
                   "1 when the modem is registered on its home network or roaming, else 0.");
    // Registration 1 (home) or 5 (roaming) counts as registered. kUnknown, searching, denied and
    // any other value give 0.
    text += series("talvo_network_registered", "",
                   m.registration == 1 || m.registration == 5 ? 1 : 0);
    // A -1000 sample would read as a real signal, so the series and its header are left out until
    // a value is known.
    if (m.signalDbm != ModemState::kUnknown) {
        text += header("talvo_signal_dbm", "gauge", "The signal strength the modem measures, in dBm.");
        text += series("talvo_signal_dbm", "", m.signalDbm);
    }
    text += header("talvo_errors_in_a_row", "gauge",
                   "Commands the modem refused one after the other, up to its last answer.");
    text += series("talvo_errors_in_a_row", "", m.errorsInARow);
    return text;
}
