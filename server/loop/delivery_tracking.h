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
// bound: the newest), each part in the state its Delivery parts line
// gives; removes what a stop left of a delivery state being written.
// Returns how many it added.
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
    std::vector<DeliveryState> parts;  // every part's state with this report
    std::string recipient;  // as the sent file gives it
    TrackedMessage* message = nullptr;  // in the index, until it changes
};

// Matches `report` (a kStatusReport PDU) and tells what its part's state
// makes of the message, without recording it yet; unmatched when tracking
// is off or no message in the window fits.
ReportMatch matchStatusReport(const PollingContext& context, const ReceivedPdu& report);

// Records the match's part states in the index, once the report is filed
// (one not filed is read again and matched again).
void applyStatusReport(const ReportMatch& match);

// Writes the message's delivery state into its sent file (spool/
// delivery_record.h); false when it could not (logged).
bool recordDeliveryState(const PollingContext& context, const ReportMatch& match);

// The line the report's file gets after its own: "Sent: PATH\n".
std::string matchedSentLine(const ReportMatch& match);

#endif  // TALVO_SERVER_LOOP_DELIVERY_TRACKING_H_
