#include "server/loop/incoming.h"

#include <ctime>
#include <string>

#include "sms/received_pdu.h"
#include "spool/incoming_log.h"
#include "spool/received_parts.h"

namespace {

// Files `form` under a new name in `folder`, logging it first, and reports
// `event` once it is there. True when the file was written whole, so that
// the slot may be freed.
bool fileIncoming(const PollingContext& context, const std::string& form, const char* folder,
                  const char* opening, ReportChannel channel, MessageEvent event,
                  const std::string& sender) {
    const LogSink& log = context.log;
    std::string filedAs;
    bool filed = context.spool.fileNew(folder, form, channel, log, [&](const char* path) {
        filedAs = path;
        logIncomingFile(log, opening, path, form);
    });
    if (filed) context.events.messageFiled(event, filedAs.c_str(), sender.c_str());
    return filed;
}

// Runs `use` on the run's parts store, or on one made for this use.
template <typename Use>
void withParts(const PollingContext& context, const Use& use) {
    if (context.parts != nullptr) {
        use(*context.parts);
        return;
    }
    ReceivedParts parts(context.spool, context.log, context.settings.messages.partTimeoutS);
    use(parts);
}

ReceivedParts::FiledHook filedHook(const PollingContext& context) {
    return [&context](const std::string& path, const std::string& sender) {
        context.events.messageFiled(MessageEvent::kReceived, path.c_str(), sender.c_str());
    };
}

// Files a received SMS-DELIVER as the message form says; `pduHex` is the
// PDU as the phone gave it. True when the slot may be freed; false also when
// the form cannot read it, which keeps it on the SIM as any unusable PDU.
bool fileReceivedMessage(const PollingContext& context, const ReceivedPdu& pdu,
                         const std::string& pduHex) {
    const ReceivedFiling filing = context.form.fileReceived(pdu, context.settings.phoneNumber.c_str());
    if (filing.action == ReceivedFiling::Action::kLeaveOnSim) return false;
    context.log.event("Incoming message found....\n");
    if (!filing.note.empty()) context.log.event(filing.note);
    if (filing.action == ReceivedFiling::Action::kKeepPart) {
        bool kept = false;
        withParts(context, [&](ReceivedParts& parts) {
            kept = parts.keep(filing.part, filing.concat, pduHex, filedHook(context)) !=
                   ReceivedParts::Kept::kFailed;
        });
        return kept;
    }
    return fileIncoming(context, filing.fileText, kInboxFolder, "Incoming message (",
                        ReportChannel::kEventLog, MessageEvent::kReceived, filing.sender);
}

}  // namespace

void pollSimSlots(const PollingContext& context, int slotCount) {
    for (int slot = 1; slot <= slotCount; ++slot) {
        if (context.stopRequested()) return;
        readSimSlot(context, slot);
    }
    if (context.form.keepsParts()) fileReadyParts(context);
}

void readSimSlot(const PollingContext& context, int slot) {
    SmsPhone& phone = context.phone;
    const SlotRead read = phone.readSlot(slot);
    if (!read.found) return;  // empty, or no answer: read again next pass
    const ReceivedPdu pdu = decodeReceivedPdu(read.pdu.c_str());
    switch (pdu.result) {
        case PduResult::kReceivedMessage:
            if (fileReceivedMessage(context, pdu, read.pdu)) phone.deleteSlot(slot);
            break;
        case PduResult::kStatusReport:
            if (fileIncoming(context,
                             context.form.reportFileText(pdu, context.settings.phoneNumber.c_str()),
                             kReceivedFolder, "Incoming status report (",
                             ReportChannel::kStandardOutput, MessageEvent::kReport, pdu.number)) {
                phone.deleteSlot(slot);
            }
            break;
        case PduResult::kReportNotYetReceived:
            context.log.event("Incoming status report (message not yet received)!\n");
            phone.deleteSlot(slot);
            break;
        case PduResult::kNothingUsable:
            break;  // the slot is read again next pass
    }
}

void fileReadyParts(const PollingContext& context) {
    withParts(context, [&](ReceivedParts& parts) { parts.fileReady(filedHook(context)); });
}
