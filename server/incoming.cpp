#include "server/incoming.h"

#include <cstdio>

#include "server/sms_server.h"
#include "server/spool_files.h"
#include "server/spool_paths.h"
#include "sms/gsm_charset.h"

namespace {

const char kRuler[] = ")\n------------------------\n";
const char kClosingRuler[] = "\n------------------------\n";

// Files `record` under a new name in `folder` (below spoolDir). True when the
// file was written whole, so that the slot may be freed.
bool fileIncoming(const SmsMessage& record, const char* folder, const char* opening,
                  ReportChannel channel) {
    const EventLog& log = *smsServer.log;
    char folderPath[kSpoolPathSize];
    char name[kSpoolNameSize];
    char path[kSpoolPathSize];
    if (!joinPath(folderPath, sizeof folderPath, spoolDir, folder) ||
        !drawFreeSpoolName(folderPath, name, path, sizeof path)) {
        log.log(2, "Cannot create sms file");
        return false;
    }
    char text[SmsMessage::kTextFormSize];
    record.toText(text, sizeof text);
    log.log(2, opening);
    log.log(2, path);
    log.log(2, kRuler);
    log.log(2, text);
    log.log(2, kClosingRuler);
    return writeLocked(path, record, channel, WriteMode::kNewFile, log);
}

}  // namespace

void pollSimSlots(SmsMessage& record, int slotCount) {
    const EventLog& log = *smsServer.log;
    for (int slot = 1; slot <= slotCount; ++slot) {
        if (isStopRequested()) return;
        record.clear();
        PduResult kind = smsServer.modem.readSlot(slot, smsServer.settings.phoneNumber, record);
        bool filed = false;
        switch (kind) {
            case PduResult::kReceivedMessage:
                log.log(2, "Incoming message found....\n");
                filed = fileIncoming(record, kInboxFolder, "Incoming message (",
                                     ReportChannel::kEventLog);
                if (filed) smsServer.modem.deleteSlot(slot);
                break;
            case PduResult::kStatusReport:
                filed = fileIncoming(record, kReceivedFolder, "Incoming status report (",
                                     ReportChannel::kStandardOutput);
                if (filed) smsServer.modem.deleteSlot(slot);
                break;
            case PduResult::kReportNotYetReceived:
                log.log(2, "Incoming status report (message not yet received)!\n");
                smsServer.modem.deleteSlot(slot);
                break;
            default:
                break;  // nothing usable: the slot is read again next pass
        }
    }
}
