// The simulated modem's SIM and set-up commands once DIR/settings holds a
// setting (3GPP TS 27.007 8.3, 9.1; TS 27.005 3.2.3): AT+CPIN? / AT+CPIN=,
// AT+CMEE, AT+CGSN, AT+CMGF=1 and AT+CMGF?; the refusals of a SIM that is
// busy or locked; answers in a row and other final results; and the restart
// to the power-on state.
#include <unistd.h>

#include <cstdlib>
#include <sstream>

#include "tools/modemsim/modem_session.h"

namespace modemsim {

namespace {

// Final results are framed by CR LF on both sides.
const char kOk[] = "\r\nOK\r\n";
const char kError[] = "\r\nERROR\r\n";

bool startsWith(const std::string& text, const char* prefix) {
    // A text shorter than the prefix compares unequal, so it yields false.
    return text.compare(0, std::char_traits<char>::length(prefix), prefix) == 0;
}

// Commands that need the SIM's message store (TS 27.005 3.2.5: +CMS ERROR
// 310-316 while it cannot be used).
bool isSmsCommand(const std::string& rest) {
    // Matching is by prefix, so forms such as "+CMGR=1" or "+CPMS?" match too.
    for (const char* name : {"+CMGR", "+CMGD", "+CMGL", "+CMGS", "+CMGW", "+CMSS", "+CPMS", "+CSCA"}) {
        if (startsWith(rest, name)) return true;
    }
    return false;
}

// Other commands that read the SIM (TS 27.007: +CME ERROR 10-16).
bool isSimCommand(const std::string& rest) {
    for (const char* name : {"+CIMI", "+CCID", "+CNUM", "+CPBR", "+CPBS"}) {
        if (startsWith(rest, name)) return true;
    }
    return false;
}

// The final result text of DIR/settings's error-answer, "+CME ERROR: <n>" in
// the form AT+CMEE asks for.
std::string chosenError(const std::string& text, int cmee) {
    const char kCme[] = "+CME ERROR: ";
    if (startsWith(text, kCme)) {
        // sizeof kCme - 1 skips the 12 prefix characters without the terminating NUL. For "+CME
        // ERROR: 10" the code is "10", which cmeError formats in the current AT+CMEE mode.
        const std::string code = text.substr(sizeof kCme - 1);
        if (!code.empty() && code.find_first_not_of("0123456789") == std::string::npos) {
            return cmeError(std::atoi(code.c_str()), cmee);
        }
    }
    // A non-numeric code or any other text is sent as it stands, framed by CR LF.
    return "\r\n" + text + "\r\n";
}

}  // namespace

bool ModemSession::overridingAnswer(const std::string& command, const std::string& rest,
                                    Answer* reply) {
    // This is checked first, so the configured error answer wins over final results and SIM
    // refusals. It applies only while settings.errors is nonzero and countDownSetting returns
    // nonzero.
    if (settings.errors != 0 && countDownSetting(dir, "errors") != 0) {
        reply->rest = chosenError(settings.errorAnswer, cmee);
        dir.appendLog("WARN answered " + printable(settings.errorAnswer) + " in a row");
        return true;
    }
    std::string result;
    // A final result configured for this exact command replaces the normal answer.
    if (finalResults.find(command, &result)) {
        reply->rest = "\r\n" + result + "\r\n";
        return true;
    }
    // SIM refusals apply only when realModem() holds.
    if (!realModem()) return false;
    if (isSmsCommand(rest)) return simRefuses(true, reply);
    if (isSimCommand(rest)) return simRefuses(false, reply);
    return false;
}

bool ModemSession::simRefuses(bool sms, Answer* reply) {
    // Only a ready card returns false and lets the command run. SMS commands get a +CMS error code
    // and the rest get a +CME code, chosen per state.
    switch (sim.state(clock())) {
        case SimCard::State::kReady:
            return false;
        case SimCard::State::kBusy:
            reply->rest = sms ? cmsError(kCmsSimBusy) : cme(kCmeSimBusy);
            break;
        case SimCard::State::kPin:
            reply->rest = sms ? cmsError(kCmsSimPinRequired) : cme(kCmeSimPinRequired);
            break;
        case SimCard::State::kPuk:
            reply->rest = sms ? cmsError(kCmsSimPukRequired) : cme(kCmeSimPukRequired);
            break;
        case SimCard::State::kBlocked:
            reply->rest = sms ? cmsError(kCmsSimFailure) : cme(kCmeSimFailure);
            break;
    }
    return true;
}

bool ModemSession::answerSimCommand(const std::string& rest, Answer* reply) {
    // "+CMEE=<n>" is handled even when not realModem(). "+CMEE=?" is excluded here and answered
    // below.
    if (startsWith(rest, "+CMEE=") && rest != "+CMEE=?") {
        const std::string value = rest.substr(6);
        if (value == "0" || value == "1" || value == "2") {
            cmee = value[0] - '0';
            reply->rest = kOk;
        } else {
            // A value such as "3" gets ERROR when realModem() holds, and is silently accepted
            // otherwise.
            reply->rest = realModem() ? kError : kOk;
        }
        return true;
    }
    if (!realModem()) return false;
    if (rest == "+CMEE?") {
        reply->lead = "\r\n+CMEE: " + std::to_string(cmee) + "\r\n";
        reply->rest = kOk;
    } else if (rest == "+CMEE=?") {
        reply->lead = "\r\n+CMEE: (0-2)\r\n";
        reply->rest = kOk;
    } else if (rest == "+CMGF=1") {
        textMode = 1;
        reply->rest = kOk;
    } else if (rest == "+CMGF?") {
        reply->lead = "\r\n+CMGF: " + std::to_string(textMode) + "\r\n";
        reply->rest = kOk;
    } else if (rest == "+CGSN" || rest == "+GSN") {
        reply->lead = "\r\n" + settings.imei + "\r\n";
        reply->rest = kOk;
    } else if (rest == "+CPIN?") {
        // The table is indexed by the State enum order (kBusy, kReady, kPin, kPuk, kBlocked). The
        // two empty entries are never used, because busy and blocked are answered before the
        // lookup.
        const char* const kStates[] = {"", "READY", "SIM PIN", "SIM PUK", ""};
        SimCard::State state = sim.state(clock());
        if (state == SimCard::State::kBusy) {
            // settings.cpinNotReady chooses whether a busy card answers "+CPIN: NOT READY" with OK
            // or a SIM-busy error.
            if (!settings.cpinNotReady) {
                reply->rest = cme(kCmeSimBusy);
                return true;
            }
            reply->lead = "\r\n+CPIN: NOT READY\r\n";
        } else if (state == SimCard::State::kBlocked) {
            reply->rest = cme(kCmeSimFailure);
            return true;
        } else {
            reply->lead = std::string("\r\n+CPIN: ") + kStates[static_cast<int>(state)] + "\r\n";
        }
        reply->rest = kOk;
    } else if (startsWith(rest, "+CPIN=")) {
        switch (sim.enter(rest.substr(6), clock())) {
            case SimCard::Entry::kAccepted:
                dir.appendLog("SIM ready");
                reply->rest = kOk;
                break;
            case SimCard::Entry::kWrong:
            // Both cases give incorrect password, but only kWrong cost an attempt inside SimCard.
            case SimCard::Entry::kBadArgument:
                reply->rest = cme(kCmeIncorrectPassword);
                break;
            case SimCard::Entry::kPukNeeded:
                reply->rest = cme(kCmeSimPukRequired);
                break;
            case SimCard::Entry::kNotNeeded:
                // A PIN sent to a ready card is answered with operation not allowed.
                reply->rest = cme(kCmeOperationNotAllowed);
                break;
            case SimCard::Entry::kBusy:
                reply->rest = cme(kCmeSimBusy);
                break;
            case SimCard::Entry::kBlocked:
                reply->rest = cme(kCmeSimFailure);
                break;
        }
    } else {
        return false;
    }
    return true;
}

std::vector<std::string> ModemSession::defaultRestartLines() const {
    // The settings are read fresh from DIR rather than taken from the member. The PIN line depends
    // only on whether a PIN is configured.
    const ModemSettings now = readSettings(dir);
    return {"RDY", "+CFUN: 1", now.pin.empty() ? "+CPIN: READY" : "+CPIN: SIM PIN", "Call Ready",
            "SMS Ready"};
}

bool ModemSession::restartIfAsked() {
    std::string text;
    if (!readFile(dir.file("restart"), &text)) return false;
    // The file is removed after reading, so each request triggers one restart.
    unlink(dir.file("restart").c_str());
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        // Trailing CRs are stripped and blank lines dropped. "RDY\r\n\r\nSMS Ready" gives {"RDY",
        // "SMS Ready"}, and a file with no lines falls back to the defaults.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) lines.push_back(line);
    }
    restart(lines.empty() ? defaultRestartLines() : lines);
    return true;
}

void ModemSession::restart(const std::vector<std::string>& lines) {
    dir.appendLog("RESTART");
    // This runs first, while the session's pending state is still intact.
    storeUndelivered();
    line.clear();
    lineTooLong = false;
    inPdu = false;
    pdu.clear();
    held.clear();
    latePending = false;
    lateText.clear();
    waitingIndications.clear();
    echo = true;
    firstAtPending = true;
    indicationMt = 0;
    indicationDs = 0;
    restarted = true;
    // The settings are reread so that changes to DIR/settings take effect, and cmee starts from
    // the configured value.
    settings = readSettings(dir);
    cmee = settings.cmee;
    textMode = 1;
    cregMode = 0;
    ceregMode = 0;
    readStore = writeStore = receiveStore = "SM";
    messageService = 0;
    // The SIM's busy window starts at the restart time. Its counters and any PIN set through the
    // PUK survive.
    sim.powerOn(clock(), settings.simBusySeconds, settings.pin, settings.puk);
    // The startup lines replace any indications that were waiting, then they are sent.
    waitingIndications = lines;
    sendWaitingIndications();
}

}  // namespace modemsim
