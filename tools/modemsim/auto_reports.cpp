// The network's status reports on the messages the simulated modem sent
// (ModemSession::storeDueReports, modem_session.h).
#include <algorithm>

#include "tools/modemsim/message_stores.h"
#include "tools/modemsim/modem_session.h"
#include "tools/modemsim/submit_reader.h"

namespace modemsim {

namespace {

// TP-ST of a temporary error after which the service centre keeps trying
// (0x21, SME busy), and of delivery (0x00) (3GPP TS 23.040 9.2.3.15).
constexpr int kStillTrying = 0x21;
constexpr int kDelivered = 0x00;

}  // namespace

// The queue stays sorted by due time, so its front is always the next report due. upper_bound puts
// a report after any that fall due at the same moment.
void ModemSession::queueAutoReport(const AutoReport& report) {
    // Kept in the order they fall due (the delay may change between sends).
    auto at = std::upper_bound(
        autoReports.begin(), autoReports.end(), report.due,
        [](std::chrono::steady_clock::time_point due, const AutoReport& queued) {
            return due < queued.due;
        });
    autoReports.insert(at, report);
}

void ModemSession::scheduleAutoReport(int reference) {
    if (settings.autoReport == ModemSettings::kAutoReportOff) return;
    SubmitSummary summary;
    // Reads the PDU last sent. No report is queued unless that PDU parses and asks for one.
    if (!readSubmit(pdu, &summary) || !summary.reportRequested) return;
    if (autoReports.size() >= kMaxAutoReports) {
        dir.appendLog("WARN auto-report dropped mr=" + std::to_string(reference) +
                      ": too many waiting");
        return;
    }
    AutoReport report;
    // After the answer to the send: the network reports on what it took.
    report.due = clock() + std::chrono::milliseconds(settings.sendDelayMs) +
                 std::chrono::milliseconds(settings.autoReportDelayMs);
    report.recipient = summary.recipient;
    report.reference = reference;
    const bool pending = settings.autoReport == ModemSettings::kAutoReportPending;
    // In pending mode a still-trying report comes first and a delivered one follows. Otherwise the
    // autoReport setting itself is used as the report status.
    report.status = pending ? kStillTrying : settings.autoReport;
    report.thenDelivered = pending;
    queueAutoReport(report);
}

int ModemSession::msUntilAutoReport() const {
    if (autoReports.empty()) return -1;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        autoReports.front().due - clock());
    // Returns -1 with nothing queued and 0 for a report already due. Otherwise it returns the
    // milliseconds left, capped at 600000.
    return left.count() <= 0 ? 0 : static_cast<int>(std::min<long long>(left.count(), 600000));
}

void ModemSession::storeDueReports() {
    const auto now = clock();
    if (autoReports.empty() || autoReports.front().due > now) return;
    // Settings are read again so that a change made while reports wait takes effect. With srSlots
    // above 0 the reports go to the own SR store, otherwise to the SIM's SM store.
    settings = readSettings(dir);
    const bool ownStore = settings.srSlots > 0;
    const std::string folder = ownStore ? "sr" : "sim";
    const std::vector<int> indexes =
        MessageStores(dir, dir.readFlags(), settings).indexes(ownStore ? "SR" : "SM");
    // Handles every report due by now. A report that cannot be built is logged and skipped, and
    // the rest are still handled.
    while (!autoReports.empty() && autoReports.front().due <= now) {
        AutoReport report = autoReports.front();
        autoReports.pop_front();
        std::string reportPdu, error;
        const PduTime time = wallClock ? wallClock() : localTimeNow();
        const std::string what = "mr=" + std::to_string(report.reference) +
                                 " to=" + report.recipient + " st=" + std::to_string(report.status);
        if (!buildStatusReport(report.recipient, report.reference, report.status, false, time,
                               &reportPdu, &error)) {
            dir.appendLog("WARN auto-report " + what + " not made: " + error);
            continue;
        }
        // With no index in the chosen store the slot is -1 and the report is logged as dropped.
        const int slot = indexes.empty()
                             ? -1
                             : dir.storeInFreeSlot(0, reportPdu, indexes.front(),
                                                   static_cast<int>(indexes.size()), folder);
        if (slot < 0) {
            dir.appendLog("WARN auto-report " + what + " dropped: no free slot in " + folder);
        } else {
            dir.appendLog("AUTOREPORT " + what + " " + folder + " " + std::to_string(slot));
        }
        if (report.thenDelivered) {
            // The delivered report falls due autoReportDelayMs after now. If that delay is 0 its
            // due time equals now, so this same loop stores it too.
            report.due = now + std::chrono::milliseconds(settings.autoReportDelayMs);
            report.status = kDelivered;
            report.thenDelivered = false;
            queueAutoReport(report);
        }
    }
}

}  // namespace modemsim
