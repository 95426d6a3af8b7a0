// Delivery tracking (reportWindow above 0): the daemon's side of the
// delivery index (delivery_index.h). Every message filed in sent is added
// to it; at start it is filled from the sent files of the window, newest
// last; every status report received is matched to the message it is about
// and tells how far that message has come.
#ifndef TALVO_SERVER_LOOP_DELIVERY_TRACKING_H_
#define TALVO_SERVER_LOOP_DELIVERY_TRACKING_H_

#include <ctime>
#include <string>
#include <vector>

#include "server/loop/delivery_index.h"
#include "server/loop/polling_context.h"
#include "sms/received_pdu.h"
#include "spool/acceptance_record.h"

// Adds the message just filed in sent at `filedAs` (to `recipient`, its
// parts accepted as `acceptances` say) to the run's index; nothing when
// tracking is off.
void trackSentMessage(const PollingContext& context, const std::string& filedAs,
                      const std::string& recipient, const std::vector<Acceptance>& acceptances);

// Fills `index` from the sent folder: every file with a References line
// whose time lies within the window, oldest first (at most the index's
// bound: the newest). Returns how many it added.
size_t loadDeliveryIndex(DeliveryIndex& index, const Spool& spool, const LogSink& log,
                         std::time_t now);

// What a status report came to.
struct ReportMatch {
    bool matched = false;
    std::string sentPath;    // the sent file it is about
    size_t part = 0;         // 0-based
    size_t partCount = 0;
    DeliveryState partState = DeliveryState::kNone;
    DeliveryState messageState = DeliveryState::kNone;
    bool finishedNow = false;  // this report made the message delivered or failed
};

// Matches `report` (a kStatusReport PDU) and records its part's state;
// unmatched when tracking is off or no message in the window fits.
ReportMatch matchStatusReport(const PollingContext& context, const ReceivedPdu& report);

// The line the report's file gets after its own: "Sent: PATH\n".
std::string matchedSentLine(const ReportMatch& match);

#endif  // TALVO_SERVER_LOOP_DELIVERY_TRACKING_H_
