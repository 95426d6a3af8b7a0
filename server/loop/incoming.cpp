#include "server/loop/incoming.h"

#include <ctime>
#include <string>

#include "sms/gsm_charset.h"
#include "sms/received_pdu.h"
#include "sms/unicode_deliver.h"
#include "sms/user_data.h"
#include "spool/incoming_log.h"
#include "spool/received_parts.h"
#include "spool/received_record.h"
#include "spool/unicode_message_file.h"

namespace {

// Files `form` under a new name in `folder`, logging it first, and reports
// `event` once it is there. True when the file was written whole, so that
// the slot may be freed.
bool fileIncoming(const PollingContext& context, const std::string& form, const char* folder,
                  const char* opening, ReportChannel channel, MessageEvent event,
                  const char* sender) {
    const LogSink& log = context.log;
    std::string filedAs;
    bool filed = context.spool.fileNew(folder, form, channel, log, [&](const char* path) {
        filedAs = path;
        logIncomingFile(log, opening, path, form);
    });
    if (filed) context.events.messageFiled(event, filedAs.c_str(), sender);
    return filed;
}

std::string latinForm(const SmsMessage& record) {
    char text[SmsMessage::kTextFormSize];
    return record.toText(text, sizeof text);
}

// In UTF-8 mode: decodes the PDU just read (whose other fields are in
// `record`) and files it, a part of a longer message into the parts folder.
// True when the slot may be freed; false also when the PDU is undecodable,
// which keeps it on the SIM as any unusable PDU.
bool fileIncomingUnicode(const PollingContext& context, const SmsMessage& record,
                         const UnicodeDeliver& decoded) {
    UnicodeMessage message;
    message.fields = record;
    message.fields.text[0] = '\0';
    message.text = decoded.text;
    if (decoded.encoding == TextEncoding::kEightBit) {
        context.log.event("Incoming message holds 8-bit data: its text is filed as hexadecimal "
                           "digits of the user data");
    }
    if (decoded.concat.present && decoded.concat.count > 1) {
        ReceivedParts parts(context.spool, context.log, context.settings.messages.partTimeoutS);
        return parts.keep(message, decoded.concat) != ReceivedParts::Kept::kFailed;
    }
    return fileIncoming(context, unicodeFileText(message), kInboxFolder, "Incoming message (",
                        ReportChannel::kEventLog, MessageEvent::kReceived, record.sender);
}

bool fileReceivedMessage(const PollingContext& context, const SmsMessage& record,
                         const ReceivedPdu& pdu) {
    if (!context.settings.messages.isUtf8()) {
        context.log.event("Incoming message found....\n");
        return fileIncoming(context, latinForm(record), kInboxFolder, "Incoming message (",
                            ReportChannel::kEventLog, MessageEvent::kReceived, record.sender);
    }
    UnicodeDeliver decoded = unicodeDeliverOf(pdu);
    if (decoded.result != PduResult::kReceivedMessage) return false;  // read again next pass
    context.log.event("Incoming message found....\n");
    return fileIncomingUnicode(context, record, decoded);
}

}  // namespace

void pollSimSlots(const PollingContext& context, SmsMessage& record, int slotCount) {
    for (int slot = 1; slot <= slotCount; ++slot) {
        if (context.stopRequested()) return;
        readSimSlot(context, record, slot);
    }
    if (context.settings.messages.isUtf8()) fileReadyParts(context, std::time(nullptr));
}

void readSimSlot(const PollingContext& context, SmsMessage& record, int slot) {
    const LogSink& log = context.log;
    SmsPhone& phone = context.phone;
    {
        record.clear();
        const ReceivedPdu pdu = decodeReceivedPdu(phone.readSlot(slot).pdu.c_str());
        if (pdu.result != PduResult::kNothingUsable) {
            GsmCharset charset;
            const bool received = pdu.result == PduResult::kReceivedMessage;
            record = receivedRecord(pdu, context.settings.phoneNumber,
                                    received ? latin1TextOf(charset, pdu) : kReportText);
        }
        switch (pdu.result) {
            case PduResult::kReceivedMessage:
                if (fileReceivedMessage(context, record, pdu)) phone.deleteSlot(slot);
                break;
            case PduResult::kStatusReport:
                if (fileIncoming(context, latinForm(record), kReceivedFolder,
                                 "Incoming status report (", ReportChannel::kStandardOutput,
                                 MessageEvent::kReport, record.sender)) {
                    phone.deleteSlot(slot);
                }
                break;
            case PduResult::kReportNotYetReceived:
                log.event("Incoming status report (message not yet received)!\n");
                phone.deleteSlot(slot);
                break;
            case PduResult::kNothingUsable:
                break;  // the slot is read again next pass
        }
    }
}

void fileReadyParts(const PollingContext& context, std::time_t now) {
    ReceivedParts parts(context.spool, context.log, context.settings.messages.partTimeoutS);
    parts.fileReady(now, [&](const std::string& path, const std::string& sender) {
        context.events.messageFiled(MessageEvent::kReceived, path.c_str(), sender.c_str());
    });
}
