#include "server/incoming.h"

namespace {

const char kRuler[] = ")\n------------------------\n";
const char kClosingRuler[] = "\n------------------------\n";

// Files `record` under a new name in `folder`, logging it first. True when
// the file was written whole, so that the slot may be freed.
bool fileIncoming(const PollingContext& context, const SmsMessage& record, const char* folder,
                  const char* opening, ReportChannel channel) {
    const EventLog& log = context.log;
    return context.spool.fileNew(folder, record, channel, log, [&](const char* path) {
        char text[SmsMessage::kTextFormSize];
        record.toText(text, sizeof text);
        log.log(2, opening);
        log.log(2, path);
        log.log(2, kRuler);
        log.log(2, text);
        log.log(2, kClosingRuler);
    });
}

}  // namespace

void pollSimSlots(const PollingContext& context, SmsMessage& record, int slotCount) {
    for (int slot = 1; slot <= slotCount; ++slot) {
        if (context.stopRequested()) return;
        readSimSlot(context, record, slot);
    }
}

void readSimSlot(const PollingContext& context, SmsMessage& record, int slot) {
    const EventLog& log = context.log;
    SmsPhone& phone = context.phone;
    {
        record.clear();
        switch (phone.readSlot(slot, context.settings.phoneNumber, record)) {
            case PduResult::kReceivedMessage:
                log.log(2, "Incoming message found....\n");
                if (fileIncoming(context, record, kInboxFolder, "Incoming message (",
                                 ReportChannel::kEventLog)) {
                    phone.deleteSlot(slot);
                }
                break;
            case PduResult::kStatusReport:
                if (fileIncoming(context, record, kReceivedFolder, "Incoming status report (",
                                 ReportChannel::kStandardOutput)) {
                    phone.deleteSlot(slot);
                }
                break;
            case PduResult::kReportNotYetReceived:
                log.log(2, "Incoming status report (message not yet received)!\n");
                phone.deleteSlot(slot);
                break;
            case PduResult::kNothingUsable:
                break;  // the slot is read again next pass
        }
    }
}
