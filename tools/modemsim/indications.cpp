// The simulated modem's new-message indications and storage commands (3GPP
// TS 27.005): AT+CNMI=<mode>,<mt>,<bm>,<ds>,<bfr> and its query, AT+CPMS?
// (how many messages the stores hold), AT+CPMS=... (the stores selected,
// once DIR/settings holds a setting) and AT+CMGL=<stat> (the messages of the
// read store, PDU mode), and the +CMTI / +CDSI lines that announce a slot
// filled once AT+CNMI asked for them.
#include <cstdlib>
#include <sstream>

#include "tools/modemsim/modem_session.h"
#include "tools/modemsim/pdu_builder.h"
#include "tools/modemsim/stored_pdu.h"

namespace modemsim {

namespace {

const char kOk[] = "\r\nOK\r\n";
const char kError[] = "\r\nERROR\r\n";
const char kNotSupported[] = "\r\n+CMS ERROR: 303\r\n";
const char kInvalidParameter[] = "\r\n+CMS ERROR: 304\r\n";  // invalid PDU mode parameter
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
    } else if (rest.compare(0, 6, "+CPMS=") == 0 && realModem()) {
        *reply = selectStores(rest.substr(6));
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

MessageStores ModemSession::stores() const { return MessageStores(dir, flags, settings); }

ModemSession::Answer ModemSession::countSlots() {
    const MessageStores known = stores();
    std::string text;
    for (const std::string* store : {&readStore, &writeStore, &receiveStore}) {
        text += (text.empty() ? "\"" : ",\"") + *store + "\"," + std::to_string(known.used(*store)) +
                "," + std::to_string(known.capacity(*store));
    }
    Answer reply;
    reply.lead = "\r\n+CPMS: " + text + "\r\n";
    reply.rest = kOk;
    return reply;
}

// AT+CPMS=?, or AT+CPMS=<mem1>[,<mem2>[,<mem3>]]: answered with the
// used and total slots of each store selected (TS 27.005 3.2.2).
ModemSession::Answer ModemSession::selectStores(const std::string& argument) {
    const MessageStores known = stores();
    Answer reply;
    if (argument == "?") {
        std::string readable, writable;
        for (const char* name : {"SM", "ME", "MT", "SR"}) {
            if (!known.exists(name)) continue;
            const std::string quoted = std::string(readable.empty() ? "" : ",") + "\"" + name + "\"";
            readable += quoted;
            if (std::string(name) != "SR") writable += quoted;
        }
        reply.lead = "\r\n+CPMS: (" + readable + "),(" + writable + "),(" + writable + ")\r\n";
        reply.rest = kOk;
        return reply;
    }
    std::vector<std::string> names;
    std::stringstream in(argument);
    for (std::string field; std::getline(in, field, ',');) {
        if (field.size() < 2 || field.front() != '"' || field.back() != '"') {
            reply.rest = kError;
            return reply;
        }
        names.push_back(field.substr(1, field.size() - 2));
    }
    if (names.empty() || names.size() > 3) {
        reply.rest = kError;
        return reply;
    }
    for (size_t i = 0; i < names.size(); ++i) {
        // A status-report store is only read from (<mem1>).
        if (!known.exists(names[i]) || (i > 0 && names[i] == "SR")) {
            reply.rest = cmsError(kCmsOperationNotAllowed);
            return reply;
        }
    }
    std::string* selected[] = {&readStore, &writeStore, &receiveStore};
    for (size_t i = 0; i < names.size(); ++i) *selected[i] = names[i];
    std::string text;
    for (const std::string* store : selected) {
        text += (text.empty() ? "" : ",") + std::to_string(known.used(*store)) + "," +
                std::to_string(known.capacity(*store));
    }
    reply.lead = "\r\n+CPMS: " + text + "\r\n";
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
    const MessageStores known = stores();
    for (int index : known.indexes(readStore)) {
        int stat = 0;
        std::string pdu;
        SlotFile slot;
        if (!known.locate(readStore, index, &slot) ||
            !dir.readSlot(slot.number, &stat, &pdu, slot.folder)) {
            continue;
        }
        if (fields[0] != kAllMessages && stat != fields[0]) continue;
        int length = tpduLength(pdu);
        reply.lead += "\r\n+CMGL: " + std::to_string(index) + "," + std::to_string(stat) + ",," +
                      std::to_string(length < 0 ? 0 : length) + "\r\n" + pdu;
    }
    if (!reply.lead.empty()) reply.lead += "\r\n";
    reply.rest = kOk;
    return reply;
}

void ModemSession::slotStored(int number, const std::string& folder) {
    int stat = 0;
    std::string pdu;
    flags = dir.readFlags();
    settings = readSettings(dir);
    const ModemFlags& now = flags;
    const std::string store = folder == "me" ? "ME" : folder == "sr" ? "SR" : "SM";
    const SlotFile slot{folder, number};
    const int index = stores().indexOf(store, slot);
    if (index < 0 || !dir.readSlot(number, &stat, &pdu, folder)) return;
    // A message stored to be sent (stat 2 or 3) is nothing new to announce.
    if (stat >= 2) return;
    if (realModem() && deliverDirectly(slot, stat, pdu)) return;
    const bool report = messageTypeOf(pdu) == 2;
    // With <mt> 2 or 3, what was not delivered directly is stored and
    // announced as with <mt> 1.
    const bool announced = report ? indicationDs == 2
                                  : indicationMt == 1 || (realModem() && indicationMt >= 2);
    if (!announced) return;
    if (now.dropIndications) {
        dir.appendLog("WARN indication dropped for slot " + std::to_string(index));
        return;
    }
    waitingIndications.push_back(std::string(report ? "+CDSI: \"" : "+CMTI: \"") + store + "\"," +
                                 std::to_string(index));
    sendWaitingIndications();
}

void ModemSession::sendWaitingIndications() {
    if (latePending || waitingIndications.empty() || dir.readFlags().silent) return;
    std::vector<std::string> texts;
    texts.swap(waitingIndications);
    output(urcLines(texts));
}

}  // namespace modemsim
