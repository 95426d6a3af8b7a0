// The simulated modem's new-message indications and storage commands (3GPP
// TS 27.005): AT+CNMI=<mode>,<mt>,<bm>,<ds>,<bfr> and its query, AT+CPMS?
// (how many messages the store holds) and AT+CMGL=<stat> (the stored
// messages, PDU mode), and the +CMTI / +CDSI lines that announce a slot
// filled once AT+CNMI asked for them.
#include <cstdlib>
#include <sstream>

#include "tools/modemsim/modem_session.h"
#include "tools/modemsim/pdu_builder.h"

namespace modemsim {

namespace {

const char kOk[] = "\r\nOK\r\n";
const char kError[] = "\r\nERROR\r\n";
const char kNotSupported[] = "\r\n+CMS ERROR: 303\r\n";
const char kInvalidParameter[] = "\r\n+CMS ERROR: 304\r\n";  // invalid PDU mode parameter
// The one store the modem has, named as a SIM's.
const char kStore[] = "\"SM\"";
// AT+CMGL=4: every stored message, whatever its status.
const int kAllMessages = 4;

// The numbers of "a,b,,d" (an empty field is 0); false on anything else.
bool parseFields(const std::string& text, std::vector<int>* fields) {
    std::stringstream in(text);
    std::string field;
    while (std::getline(in, field, ',')) {
        if (field.size() > 3 || field.find_first_not_of("0123456789") != std::string::npos) {
            return false;
        }
        fields->push_back(field.empty() ? 0 : std::atoi(field.c_str()));
    }
    return !fields->empty() && fields->size() <= 5;
}

// The TP-MTI of a stored PDU (service-centre part first): 2 for a status report.
int messageTypeOf(const std::string& pdu) {
    if (pdu.size() < 2) return -1;
    size_t scaOctets = std::strtoul(pdu.substr(0, 2).c_str(), nullptr, 16);
    size_t first = 2 + 2 * scaOctets;
    if (pdu.size() < first + 2) return -1;
    return static_cast<int>(std::strtoul(pdu.substr(first, 2).c_str(), nullptr, 16) & 0x03);
}

}  // namespace

bool ModemSession::answerStorageCommand(const std::string& rest, Answer* reply) {
    if (rest == "Z" || rest == "&F") {
        // Back to the profile: no indications. The command itself is a plain one.
        indicationMt = 0;
        indicationDs = 0;
        return false;
    }
    if (rest.compare(0, 6, "+CNMI=") == 0 && rest != "+CNMI=?") {
        *reply = setIndications(rest.substr(6));
    } else if (rest == "+CNMI?") {
        reply->lead = "\r\n+CNMI: 2," + std::to_string(indicationMt) + ",0," +
                      std::to_string(indicationDs) + ",0\r\n";
        reply->rest = kOk;
    } else if (rest == "+CPMS?") {
        *reply = countSlots();
    } else if (rest.compare(0, 6, "+CMGL=") == 0 || rest == "+CMGL") {
        *reply = listSlots(rest.size() > 6 ? rest.substr(6) : "0");
    } else {
        return false;
    }
    return true;
}

ModemSession::Answer ModemSession::setIndications(const std::string& argument) {
    Answer reply;
    std::vector<int> fields;
    if (flags.cnmi == IndicationAnswer::kError) {
        reply.rest = kError;
    } else if (flags.cnmi == IndicationAnswer::kCmsError) {
        reply.rest = kNotSupported;
    } else if (!parseFields(argument, &fields) || fields[0] > 3) {
        reply.rest = kError;
    } else {
        fields.resize(5, 0);
        indicationMt = fields[1];
        indicationDs = fields[3];
        reply.rest = kOk;
    }
    return reply;
}

ModemSession::Answer ModemSession::countSlots() {
    int used = 0;
    const int first = flags.firstSlot();
    const int total = dir.slotCount();
    for (int slot = first; slot < first + total; ++slot) {
        int stat = 0;
        std::string pdu;
        used += dir.readSlot(slot, &stat, &pdu);
    }
    std::string store = std::string(kStore) + "," + std::to_string(used) + "," +
                        std::to_string(total);
    Answer reply;
    reply.lead = "\r\n+CPMS: " + store + "," + store + "," + store + "\r\n";
    reply.rest = kOk;
    return reply;
}

ModemSession::Answer ModemSession::listSlots(const std::string& argument) {
    Answer reply;
    std::vector<int> fields;
    if (!parseFields(argument, &fields) || fields.size() != 1 || fields[0] > kAllMessages) {
        reply.rest = kInvalidParameter;
        return reply;
    }
    const int first = flags.firstSlot();
    for (int slot = first; slot < first + dir.slotCount(); ++slot) {
        int stat = 0;
        std::string pdu;
        if (!dir.readSlot(slot, &stat, &pdu)) continue;
        if (fields[0] != kAllMessages && stat != fields[0]) continue;
        int length = tpduLength(pdu);
        reply.lead += "\r\n+CMGL: " + std::to_string(slot) + "," + std::to_string(stat) + ",," +
                      std::to_string(length < 0 ? 0 : length) + "\r\n" + pdu;
    }
    if (!reply.lead.empty()) reply.lead += "\r\n";
    reply.rest = kOk;
    return reply;
}

void ModemSession::slotStored(int slot) {
    int stat = 0;
    std::string pdu;
    const ModemFlags now = dir.readFlags();
    const int first = now.firstSlot();
    if (slot < first || slot >= first + dir.slotCount() || !dir.readSlot(slot, &stat, &pdu)) {
        return;
    }
    const bool report = messageTypeOf(pdu) == 2;
    if (report ? indicationDs != 2 : indicationMt != 1) return;
    if (now.dropIndications) {
        dir.appendLog("WARN indication dropped for slot " + std::to_string(slot));
        return;
    }
    waitingIndications.push_back(std::string(report ? "+CDSI: " : "+CMTI: ") + kStore + "," +
                                 std::to_string(slot));
    sendWaitingIndications();
}

void ModemSession::sendWaitingIndications() {
    if (latePending || waitingIndications.empty() || dir.readFlags().silent) return;
    std::vector<std::string> texts;
    texts.swap(waitingIndications);
    output(urcLines(texts));
}

}  // namespace modemsim
