// The simulated modem's network commands once DIR/settings holds a setting
// (3GPP TS 27.007 7.2, 7.3, 8.5, 10.1.22): AT+CREG and AT+CEREG (query, and
// the unsolicited +CREG / +CEREG lines <n> 1 and 2 ask for), AT+CSQ and
// AT+COPS?. The states come from DIR/settings, so they change while the modem
// runs; while the SIM is not ready the modem is not registered.
#include "tools/modemsim/modem_session.h"

namespace modemsim {

namespace {

const char kOk[] = "\r\nOK\r\n";
const char kError[] = "\r\nERROR\r\n";
// The location a registered modem gives with <n> 2: location or tracking
// area code and cell id, as hex strings.
const char kAreaCode[] = "\"1A2B\"";
const char kGsmCell[] = "\"3C4D\"";
const char kLteCell[] = "\"01A2B3C4\"";

}  // namespace

int ModemSession::registration(bool eps) const {
    if (sim.state(clock()) != SimCard::State::kReady) return 0;
    if (eps) return settings.cereg < 0 ? 0 : settings.cereg;
    return settings.creg < 0 ? 1 : settings.creg;
}

bool ModemSession::registeredForSending() const {
    return isRegistered(registration(false)) ||
           (settings.cereg >= 0 && isRegistered(registration(true)));
}

std::string ModemSession::registrationLine(bool eps, bool unsolicited) const {
    const int mode = eps ? ceregMode : cregMode;
    const int stat = registration(eps);
    std::string text = eps ? "+CEREG: " : "+CREG: ";
    if (!unsolicited) text += std::to_string(mode) + ",";
    text += std::to_string(stat);
    if (mode == 2 && isRegistered(stat)) {
        text += std::string(",") + kAreaCode + "," + (eps ? kLteCell : kGsmCell);
    }
    return text;
}

bool ModemSession::answerNetworkCommand(const std::string& rest, Answer* reply) {
    if (!realModem()) return false;
    const bool eps = rest.compare(0, 6, "+CEREG") == 0;
    const std::string name = eps ? "+CEREG" : "+CREG";
    if (eps || rest.compare(0, 5, "+CREG") == 0) {
        // A modem without LTE knows no AT+CEREG.
        if (eps && settings.cereg < 0) return false;
        const std::string argument = rest.substr(name.size());
        if (argument == "?") {
            reply->lead = "\r\n" + registrationLine(eps, false) + "\r\n";
            reply->rest = kOk;
        } else if (argument == "=?") {
            reply->lead = "\r\n" + name + ": (0-2)\r\n";
            reply->rest = kOk;
        } else if (argument == "=0" || argument == "=1" || argument == "=2") {
            (eps ? ceregMode : cregMode) = argument[1] - '0';
            (eps ? reportedCereg : reportedCreg) = registration(eps);
            reply->rest = kOk;
        } else {
            reply->rest = kError;
        }
        return true;
    }
    if (rest == "+CSQ") {
        reply->lead = "\r\n+CSQ: " + std::to_string(settings.rssi) + "," +
                      std::to_string(settings.ber) + "\r\n";
        reply->rest = kOk;
    } else if (rest == "+COPS?") {
        reply->lead = "\r\n+COPS: 0";
        if (registeredForSending()) {
            reply->lead += ",0,\"" + settings.operatorName + "\"," + std::to_string(settings.act);
        }
        reply->lead += "\r\n";
        reply->rest = kOk;
    } else {
        return false;
    }
    return true;
}

void ModemSession::tick() {
    settings = readSettings(dir);
    if (!realModem()) return;
    for (bool eps : {false, true}) {
        const int mode = eps ? ceregMode : cregMode;
        int& reported = eps ? reportedCereg : reportedCreg;
        if (mode == 0 || (eps && settings.cereg < 0)) continue;
        const int stat = registration(eps);
        if (stat == reported) continue;
        reported = stat;
        waitingIndications.push_back(registrationLine(eps, true));
    }
    checkAcknowledgement();
    sendWaitingIndications();
}

}  // namespace modemsim
