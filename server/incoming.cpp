/*
 * Runs phase 1 of the polling loop. It reads each SIM slot in turn and files a received message in
 * the inbox and a status report in the received folder. A slot is freed only once its file was
 * written whole. Each filed message is logged as one multi-piece entry and reported to the loop's
 * events with its final path.
 */
#include "server/incoming.h"

#include <string>

namespace {

// The leading ")" closes the parenthesis that the opening text ("Incoming message (") leaves open
// after the path.
const char kRuler[] = ")\n------------------------\n";
const char kClosingRuler[] = "\n------------------------\n";

// Files `record` under a new name in `folder`, logging it first. True when
// the file was written whole, so that the slot may be freed.
bool fileIncoming(const PollingContext& context, const SmsMessage& record, const char* folder,
                  const char* opening, ReportChannel channel, MessageEvent event) {
    const EventLog& log = context.log;
    std::string filedAs;
    // fileNew calls the callback with the file's path. The entry is built there, and the path is
    // saved so the event below can name it.
    bool filed = context.spool.fileNew(folder, record, channel, log, [&](const char* path) {
        filedAs = path;
        char text[SmsMessage::kTextFormSize];
        record.toText(text, sizeof text);
        log.log(2, opening);
        log.log(2, path);
        log.log(2, kRuler);
        log.log(2, text);
        log.log(2, kClosingRuler);
    });
    // The event is reported only for a file that was filed, so a failed write reports nothing and
    // keeps the slot.
    if (filed) context.events.messageFiled(event, filedAs.c_str(), record.sender);
    return filed;
}

}  // namespace

void pollSimSlots(const PollingContext& context, SmsMessage& record, int slotCount) {
    const EventLog& log = context.log;
    SmsPhone& phone = context.phone;
    for (int slot = 1; slot <= slotCount; ++slot) {
        // The stop is checked before each slot, so no command is sent to the phone once a stop was
        // requested.
        if (context.stopRequested()) return;
        record.clear();
        switch (phone.readSlot(slot, context.settings.phoneNumber, record)) {
            case PduResult::kReceivedMessage:
                log.log(2, "Incoming message found....\n");
                if (fileIncoming(context, record, kInboxFolder, "Incoming message (",
                                 ReportChannel::kEventLog, MessageEvent::kReceived)) {
                    phone.deleteSlot(slot);
                }
                break;
            case PduResult::kStatusReport:
                if (fileIncoming(context, record, kReceivedFolder, "Incoming status report (",
                                 ReportChannel::kStandardOutput, MessageEvent::kReport)) {
                    phone.deleteSlot(slot);
                }
                break;
            // A report with no message to match is only logged. Its slot is freed anyway, since
            // nothing is filed.
            case PduResult::kReportNotYetReceived:
                log.log(2, "Incoming status report (message not yet received)!\n");
                phone.deleteSlot(slot);
                break;
            case PduResult::kNothingUsable:
                break;  // the slot is read again next pass
        }
    }
}
