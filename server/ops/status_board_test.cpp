// The status figures: how the loop's events count, and the two forms they
// are written in, against texts written out by hand.
#include "server/ops/status_board.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

namespace {

// Sets the time zone for one test and puts the old one back afterwards.
class TimeZone {
  public:
    // Sets TZ and calls tzset so that localtime_r in localTimeText uses the new zone. The old
    // value, or the fact that there was none, is kept so the destructor can put it back.
    explicit TimeZone(const char* zone) {
        const char* old = std::getenv("TZ");
        hadZone = old != nullptr;
        if (hadZone) previous = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    // Restores TZ or removes it, then calls tzset again, so later tests run in the process's
    // original zone.
    ~TimeZone() {
        if (hadZone) {
            setenv("TZ", previous.c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }

  private:
    bool hadZone;
    std::string previous;
};

// This POSIX TZ rule is CET at UTC+1 and CEST at UTC+2 from the last Sunday of March until 03:00
// on the last Sunday of October. That gives +02:00 for the April times and +01:00 for the January
// time below.
const char kCentralEurope[] = "CET-1CEST,M3.5.0,M10.5.0/3";
const std::time_t kStarted = 1713360232;  // 2024-04-17 13:23:52 UTC

TEST(StatusBoardTest, CountsTheLoopsEventsAndTheLinksNews) {
    StatusBoard board(4242, kStarted);
    board.sendAttempted(true);
    // kSent adds nothing. The sent count of 2 comes from the two sendAttempted(true) calls.
    board.messageFiled(MessageEvent::kSent, "/var/sms/folders/sent/A", "+1");
    board.sendAttempted(true);
    board.sendAttempted(false);
    board.sendAttempted(false);
    // Each kFailed adds to deleted whether or not a refused attempt came before it. So deleted is
    // 2, and failed is 2 from the two refused attempts.
    board.messageFiled(MessageEvent::kFailed, "/var/sms/folders/deleted/B", "+1");
    board.messageFiled(MessageEvent::kFailed, "/var/sms/folders/deleted/C", "bad");  // no attempt
    board.messageFiled(MessageEvent::kReceived, "/var/sms/folders/inbox/D", "+2");
    board.messageFiled(MessageEvent::kReport, "/var/sms/folders/received/E", "+1");
    // The expected figures show that this pass changes none of the counts.
    board.passBegins();
    board.phoneAnswered(kStarted + 5);
    board.deviceReset();

    // stopped stays 0 because figures() never sets it.
    StatusFigures figures = board.figures();
    EXPECT_EQ(figures.pid, 4242);
    EXPECT_EQ(figures.started, kStarted);
    EXPECT_EQ(figures.lastAnswer, kStarted + 5);
    EXPECT_EQ(figures.sent, 2);
    EXPECT_EQ(figures.failed, 2);
    EXPECT_EQ(figures.deleted, 2);
    EXPECT_EQ(figures.received, 1);
    EXPECT_EQ(figures.reports, 1);
    EXPECT_EQ(figures.resets, 1);
    EXPECT_EQ(figures.stopped, 0);
}

// Delivery tracking: delivered and undelivered messages and reports on no
// known message are counted, and shown only while tracking is on.
TEST(StatusBoardTest, DeliveryCountsAreShownOnlyWhileTrackingIsOn) {
    StatusBoard board(4242, kStarted);
    // The four reportFiled calls give reports 4, and the two with an empty sentPath give unmatched
    // 2. The kDelivered and kUndelivered events add one each.
    board.reportFiled("/var/sms/folders/received/A", "+1", "/var/sms/folders/sent/X", "delivered");
    board.messageFiled(MessageEvent::kDelivered, "/var/sms/folders/sent/X", "+1");
    board.reportFiled("/var/sms/folders/received/B", "+2", "", "");
    board.reportFiled("/var/sms/folders/received/C", "+3", "/var/sms/folders/sent/Y", "failed");
    board.messageFiled(MessageEvent::kUndelivered, "/var/sms/folders/sent/Y", "+3");
    board.reportFiled("/var/sms/folders/received/D", "+4", "", "");

    StatusFigures figures = board.figures();
    // Tracking is still off, yet the counts are already kept. Only the two texts leave them out.
    EXPECT_FALSE(figures.tracking);
    EXPECT_EQ(figures.reports, 4);
    EXPECT_EQ(figures.delivered, 1);
    EXPECT_EQ(figures.undelivered, 1);
    EXPECT_EQ(figures.unmatched, 2);
    const std::string off = statusFileText(figures);
    // "delivered" also matches inside "undelivered", so finding neither word shows that every
    // delivery line is absent.
    EXPECT_EQ(off.find("delivered"), std::string::npos) << off;
    EXPECT_EQ(prometheusText(figures, "/var/sms").find("delivered"), std::string::npos);

    board.trackDeliveries();
    figures = board.figures();
    const std::string on = statusFileText(figures);
    // The three delivery lines sit between resets and sim, in this order.
    EXPECT_NE(on.find("resets: 0\ndelivered: 1\nundelivered: 1\nunmatched_reports: 2\nsim: "),
              std::string::npos)
        << on;
    const std::string prometheus = prometheusText(figures, "/var/sms");
    for (const char* series :
         {"talvo_messages_total{event=\"delivered\",spool=\"/var/sms\"} 1\n",
          "talvo_messages_total{event=\"undelivered\",spool=\"/var/sms\"} 1\n",
          "talvo_messages_total{event=\"unmatched_reports\",spool=\"/var/sms\"} 2\n"}) {
        EXPECT_NE(prometheus.find(series), std::string::npos) << series << prometheus;
    }
}

StatusFigures sampleFigures() {
    StatusFigures f;
    f.pid = 4242;
    f.started = kStarted;
    // Two hours and 65 seconds after the start: 1713360232 + 7265 = 1713367497. This prints as
    // 17:24:57 in CEST and appears as that number in the Prometheus text.
    f.lastAnswer = kStarted + 3600 * 2 + 65;
    f.sent = 12;
    f.failed = 3;
    f.deleted = 1;
    f.received = 40;
    f.reports = 11;
    f.outbox = 2;
    f.waiting = 1;
    f.resets = 0;
    return f;
}

TEST(StatusBoardTest, StatusFileHasOneKeyValueLineForEachFigure) {
    TimeZone zone(kCentralEurope);
    StatusFigures f = sampleFigures();
    // With nothing known of the modem, sim, registration, signal_dbm and operator have empty
    // values and errors_in_a_row is 0. There are no delivery lines because tracking is false.
    const std::string running =
        "pid: 4242\n"
        "started: 2024-04-17T15:23:52+02:00\n"
        "last_answer: 2024-04-17T17:24:57+02:00\n"
        "sent: 12\n"
        "failed: 3\n"
        "deleted: 1\n"
        "received: 40\n"
        "reports: 11\n"
        "outbox: 2\n"
        "waiting: 1\n"
        "resets: 0\n"
        "sim: \n"
        "registration: \n"
        "signal_dbm: \n"
        "operator: \n"
        "errors_in_a_row: 0\n";
    EXPECT_EQ(statusFileText(f), running) << "nothing known of the modem yet";
    f.stopped = 1705500000;  // in winter time
    // 1705500000 is 14:00:00 UTC, so CET gives 15:00:00+01:00, and stopped is appended as the last
    // line.
    EXPECT_EQ(statusFileText(f), running + "stopped: 2024-01-17T15:00:00+01:00\n");
}

TEST(StatusBoardTest, ModemStateLinesTellTheSimTheNetworkAndTheErrorsInARow) {
    StatusBoard board(4242, kStarted);
    // setSim returns true only when the shown state changes, so setting the same state again
    // returns false.
    EXPECT_TRUE(board.setSim("SIM PUK"));
    EXPECT_FALSE(board.setSim("SIM PUK")) << "unchanged";
    // Registration 5 shows as "roaming".
    EXPECT_TRUE(board.setNetwork(5, -71, "Vodafone HU"));
    EXPECT_TRUE(board.setErrorsInARow(12));
    std::string text = statusFileText(board.figures());
    EXPECT_NE(text.find("resets: 0\n"
                        "sim: SIM PUK\n"
                        "registration: roaming\n"
                        "signal_dbm: -71\n"
                        "operator: Vodafone HU\n"
                        "errors_in_a_row: 12\n"),
              std::string::npos)
        << text;
    // The <stat> values of 3GPP TS 27.007 +CREG.
    const char* const words[] = {"not registered", "home",    "searching",
                                 "denied",         "unknown", "roaming"};
    for (int stat = 0; stat <= 5; ++stat) EXPECT_EQ(registrationText(stat), words[stat]);
    EXPECT_EQ(registrationText(ModemState::kUnknown), "");
    EXPECT_EQ(registrationText(11), "unknown") << "a value the standard adds later";
}

TEST(StatusBoardTest, TimesCarryTheirOffsetFromUtc) {
    // "<-03>3" is a fixed zone three hours behind UTC with no summer time. So 14:00 UTC shows as
    // 11:00, and the offset keeps its minus sign.
    TimeZone zone("<-03>3");
    EXPECT_EQ(localTimeText(1705500000), "2024-01-17T11:00:00-03:00");
}

TEST(StatusBoardTest, PrometheusTextHasTheSameFiguresLabelledWithTheSpool) {
    const std::string expected =
        "# HELP talvo_start_time_seconds When the gateway daemon started, in seconds since the "
        "epoch.\n"
        "# TYPE talvo_start_time_seconds gauge\n"
        "talvo_start_time_seconds{spool=\"/var/sms\"} 1713360232\n"
        "# HELP talvo_last_answer_time_seconds When the phone last answered a command, in "
        "seconds since the epoch.\n"
        "# TYPE talvo_last_answer_time_seconds gauge\n"
        "talvo_last_answer_time_seconds{spool=\"/var/sms\"} 1713367497\n"
        "# HELP talvo_messages_total Messages since the start by event: sent (accepted by the "
        "phone), failed (send attempts refused), deleted (given up), received, reports "
        "(delivery reports).\n"
        "# TYPE talvo_messages_total counter\n"
        "talvo_messages_total{event=\"sent\",spool=\"/var/sms\"} 12\n"
        "talvo_messages_total{event=\"failed\",spool=\"/var/sms\"} 3\n"
        "talvo_messages_total{event=\"deleted\",spool=\"/var/sms\"} 1\n"
        "talvo_messages_total{event=\"received\",spool=\"/var/sms\"} 40\n"
        "talvo_messages_total{event=\"reports\",spool=\"/var/sms\"} 11\n"
        "# HELP talvo_spool_messages Messages now in a spool folder.\n"
        "# TYPE talvo_spool_messages gauge\n"
        "talvo_spool_messages{folder=\"outbox\",spool=\"/var/sms\"} 2\n"
        "talvo_spool_messages{folder=\"waiting\",spool=\"/var/sms\"} 1\n"
        "# HELP talvo_device_resets_total Resets of the phone link by the device monitor since "
        "the start.\n"
        "# TYPE talvo_device_resets_total counter\n"
        "talvo_device_resets_total{spool=\"/var/sms\"} 0\n"
        "# HELP talvo_modem_info Always 1; its labels tell the SIM state, the network "
        "registration and the operator, empty where not known.\n"
        "# TYPE talvo_modem_info gauge\n"
        "talvo_modem_info{sim=\"READY\",registration=\"home\",operator=\"T \\\"One\\\"\","
        "spool=\"/var/sms\"} 1\n"
        "# HELP talvo_sim_ready 1 when the SIM is ready, else 0.\n"
        "# TYPE talvo_sim_ready gauge\n"
        "talvo_sim_ready{spool=\"/var/sms\"} 1\n"
        "# HELP talvo_network_registered 1 when the modem is registered on its home network or "
        "roaming, else 0.\n"
        "# TYPE talvo_network_registered gauge\n"
        "talvo_network_registered{spool=\"/var/sms\"} 1\n"
        "# HELP talvo_signal_dbm The signal strength the modem measures, in dBm.\n"
        "# TYPE talvo_signal_dbm gauge\n"
        "talvo_signal_dbm{spool=\"/var/sms\"} -83\n"
        "# HELP talvo_errors_in_a_row Commands the modem refused one after the other, up to its "
        "last answer.\n"
        "# TYPE talvo_errors_in_a_row gauge\n"
        "talvo_errors_in_a_row{spool=\"/var/sms\"} 2\n";
    // sampleFigures leaves the modem unknown. These fields fill it in so that every modem series
    // appears, the signal series included.
    StatusFigures figures = sampleFigures();
    figures.modem.sim = "READY";
    figures.modem.registration = 1;
    figures.modem.signalDbm = -83;
    // The quotes are expected back as T \"One\" inside the operator label.
    figures.modem.operatorName = "T \"One\"";
    figures.modem.errorsInARow = 2;
    EXPECT_EQ(prometheusText(figures, "/var/sms"), expected);
    // No signal series while the signal is not known.
    EXPECT_EQ(prometheusText(sampleFigures(), "/var/sms").find("talvo_signal_dbm{"),
              std::string::npos);
}

TEST(StatusBoardTest, SpoolLabelEscapesBackslashQuoteAndLineFeed) {
    // The spool path holds a backslash, a quote and a line feed. Each comes out escaped as \\, \"
    // and \n in the label, checked here on the resets series.
    std::string text = prometheusText(sampleFigures(), "/srv/a\\b\"c\nd");
    EXPECT_NE(text.find("talvo_device_resets_total{spool=\"/srv/a\\\\b\\\"c\\nd\"} 0\n"),
              std::string::npos)
        << text;
}

}  // namespace
