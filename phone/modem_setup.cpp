// The set-up half of GsmModem: the dialogue that brings a modem from
// whatever state it is in (just powered on, restarted, its SIM busy or
// locked) to PDU mode with the user's initialisation done, and the state the
// device monitor watches afterwards: refusals in a row, a hung-up line.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <string_view>

#include "phone/gsm_modem.h"
#include "util/log_sink.h"

namespace {

// Commands remembered as accepted once on this line, at most.
const size_t kAcceptedKept = 512;

// substr clamps to the text's length, so a text shorter than the prefix never matches.
bool beginsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// The answers of a SIM that is still starting: "SIM busy" in both error
// forms, and the "please wait" of modems still initialising.
bool isBusyAnswer(std::string_view ending) {
    return ending == "+CMS ERROR: 314" || ending == "+CME ERROR: 14" ||
           ending == "+CME ERROR: 515" || ending == "+CMS ERROR: 515" ||
           ending == "+CMS ERROR: 512";
}

// A bare "ERROR" must match exactly, while both extended forms match on their prefix whatever code
// follows.
bool isRefusal(std::string_view ending) {
    return ending == "ERROR" || beginsWith(ending, "+CMS ERROR") || beginsWith(ending, "+CME ERROR");
}

// The value of the "+CPIN: <code>" line of an answer, or "".
std::string pinState(std::string_view answer) {
    ReplyLines lines(answer);
    while (lines.next()) {
        if (lines.beginsWith("+CPIN:")) {
            // Skips the six characters of "+CPIN:" and then any spaces, so "+CPIN: SIM PIN" yields
            // "SIM PIN".
            std::string_view rest = lines.line().substr(6);
            while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
            return std::string(rest);
        }
    }
    return "";
}

// The serial number line (14 to 17 digits) of an answer to AT+CGSN, or "".
std::string serialNumber(std::string_view answer) {
    ReplyLines lines(answer);
    while (lines.next()) {
        std::string_view line = lines.line();
        // Only lines made entirely of digits count, and the first such line wins, so echoed
        // commands and "OK" are never taken for the IMEI.
        if (line.size() >= 14 && line.size() <= 17 &&
            line.find_first_not_of("0123456789") == std::string_view::npos) {
            return std::string(line);
        }
    }
    return "";
}

}  // namespace

int GsmModem::connect(const char* deviceFile, int speed, const char* init1, const char* init2,
                      const char* init3) {
    // connect and reconnect differ only in mayExit, which holds for the open attempt alone.
    const char* const init[3] = {init1, init2, init3};
    return setUp(deviceFile, speed, init, true);
}

int GsmModem::reconnect(const char* deviceFile, int speed, const char* init1, const char* init2,
                        const char* init3) {
    const char* const init[3] = {init1, init2, init3};
    return setUp(deviceFile, speed, init, false);
}

void GsmModem::setPin(const std::string& newPin) {
    std::lock_guard<std::recursive_mutex> hold(linkLock);
    pin = newPin;
}

std::string GsmModem::simState() const {
    std::lock_guard<std::recursive_mutex> hold(linkLock);
    return sim;
}

GsmModem::Health GsmModem::takeHealth() {
    std::lock_guard<std::recursive_mutex> hold(linkLock);
    Health health;
    // A negative port means the line is closed.
    health.open = port >= 0;
    health.setUp = setUpDone;
    health.restartLine = indications.takeRestartLine();
    health.errorsInARow = refusalsInARow;
    return health;
}

long GsmModem::errorsInARow() const {
    std::lock_guard<std::recursive_mutex> hold(linkLock);
    return refusalsInARow;
}

// Opens the port and then runs the dialogue. It returns -2 when the port does not open, and
// kSetUpStopped when the stop check fired during the dialogue. Otherwise it returns the dialogue's
// result: -1 for no answer, a refusal or a stop; 0 when the SIM or modem was still busy or an init
// command stayed busy; 1 when everything was sent.
int GsmModem::setUp(const char* deviceFile, int speed, const char* const init[3], bool mayExit) {
    std::lock_guard<std::recursive_mutex> hold(linkLock);
    setUpDone = false;
    // The flag carries mayExit only for this openPort call and is true at every other time.
    exitWhenUnopenable = mayExit;
    const int opened = openPort(deviceFile, speed);
    exitWhenUnopenable = true;
    if (opened < 0) return -2;
    // Keeps inSetUp true for the dialogue and clears it on every way out, including exceptions.
    // The mark still lives at the check below, so a stop requested during the dialogue is still
    // seen there.
    struct SetUpMark {
        bool& flag;
        explicit SetUpMark(bool& flag) : flag(flag) { flag = true; }
        ~SetUpMark() { flag = false; }
    } mark(inSetUp);
    const int result = talkThroughSetUp(deviceFile, init);
    if (setUpStopped()) {
        setUpDone = false;
        return kSetUpStopped;
    }
    return result;
}

void GsmModem::setSetUpStop(bool (*stopCheck)()) {
    std::lock_guard<std::recursive_mutex> hold(linkLock);
    setUpStop = stopCheck;
}

// The stop check is consulted only while a set-up is running, so outside set-up this is always
// false.
bool GsmModem::setUpStopped() const { return inSetUp && setUpStop != nullptr && setUpStop(); }

int GsmModem::talkThroughSetUp(const char* deviceFile, const char* const init[3]) {
    // A phone left waiting for PDU text would take the commands for it.
    cancelPduEntry();
    // Plain pauses: a connect that is never answered must not look like a
    // phone that answers.
    pause(timings.pauseMs);
    sendCommand("AT");  // many phones miss the first command after the line opens
    pause(timings.pauseMs);
    sendCommand("AT");
    // Only the second AT must answer OK; the first may be lost.
    if (!answeredOk()) return -1;
    sendCommand("ATE0");
    sendCommand("AT+CMEE=1");
    sendCommand("AT+CGSN");
    // The serial number is read from the whole reply. A different IMEI from an earlier set-up is
    // logged, and the newest one is kept.
    const std::string imei = serialNumber(std::string_view(reply, replyLength));
    if (!imei.empty()) {
        if (!firstImei.empty() && imei != firstImei) {
            logEvent("The modem on " + std::string(deviceFile) + " is another one: IMEI " + imei +
                     ", before " + firstImei);
        }
        firstImei = imei;
    }
    const bool simReady = awaitSim();
    if (setUpStopped()) return -1;
    const Sent pduMode = sendUntilNotBusy("AT+CMGF=0");
    // A refused or unanswered PDU mode fails the set-up. A busy one, like a SIM that is not ready,
    // ends it with 0 so it is tried again.
    if (pduMode == Sent::kRefused || pduMode == Sent::kNoAnswer) return -1;
    if (pduMode == Sent::kBusy || !simReady) {
        indications.takeRestartLine();
        return 0;
    }
    bool allSent = true;
    for (int i = 0; i < 3; ++i) {
        if (setUpStopped()) return -1;
        // Only a busy init command clears allSent; a refused or unanswered one does not, and an
        // empty string is sent like any other.
        if (sendUntilNotBusy(init[i]) == Sent::kBusy) allSent = false;
    }
    if (setUpStopped()) return -1;
    learnStores();
    // What the modem printed while it was set up was asked for.
    indications.takeRestartLine();
    // Refusals counted before this set-up no longer count toward the monitor's row.
    refusalsInARow = 0;
    setUpDone = allSent;
    return allSent ? 1 : 0;
}

bool GsmModem::awaitSim() {
    // Retry pauses double but are capped at the wait still left, never below 1 ms. With a 500 ms
    // retry and a 4000 ms wait, the pauses are 500, 1000, 2000, then 500 and 1; the next busy
    // answer gives up.
    int waitedMs = 0;
    int stepMs = timings.setUpRetryMs;
    bool busySaid = false;
    for (;;) {
        sendCommand("AT+CPIN?");
        // answer holds just the final result line, while state is searched for in the whole reply.
        const std::string answer(reply + ending.begin, ending.end - ending.begin);
        std::string state = pinState(std::string_view(reply, replyLength));
        // Without a final result the SIM is assumed ready.
        if (ending.kind != Ending::kFinalResult) {
            // No answer: the set-up goes on and what follows tells.
            return true;
        }
        // A SIM counts as still starting on a busy error or on OK with "+CPIN: NOT READY".
        if (isBusyAnswer(answer) || (answeredOk() && state == "NOT READY")) {
            sim = "NOT READY";
            if (waitedMs >= timings.setUpWaitMs) {
                logEvent("The SIM is still not ready: the set-up is tried again later");
                return false;
            }
            if (!busySaid) {
                logEvent("The SIM is not ready yet (" + (state.empty() ? answer : state) +
                         "): asking again");
                busySaid = true;
            }
            pause(stepMs);
            if (setUpStopped()) return false;
            waitedMs += stepMs;
            stepMs = std::min(stepMs * 2, std::max(timings.setUpWaitMs - waitedMs, 1));
            continue;
        }
        // Error 10 sets the SIM state to NOT INSERTED and error 13 to FAILURE, and the change is
        // logged only when the state differs. Any other error lets the set-up go on.
        if (!answeredOk()) {
            // A modem that knows no AT+CPIN? (or no SIM states) is taken as ready.
            if (answer == "+CME ERROR: 10" || answer == "+CME ERROR: 13") {
                const std::string was = sim;
                sim = answer == "+CME ERROR: 10" ? "NOT INSERTED" : "FAILURE";
                if (was != sim) logEvent("The SIM is not usable (" + answer + "): checked again later");
                return false;
            }
            return true;
        }
        const std::string was = sim;
        // An OK without a +CPIN line is taken as READY.
        sim = state.empty() ? "READY" : state;
        if (sim == "READY") {
            // "Ready" is logged only after a known state that was not ready, not on the first
            // check.
            if (was != "" && was != "READY") logEvent("The SIM is ready");
            return true;
        }
        // The PIN is tried once. On OK the loop asks for the state again; on refusal pinRefused
        // makes every later check skip this branch.
        if (sim == "SIM PIN" && !pin.empty() && !pinRefused) {
            sendCommand(("AT+CPIN=\"" + pin + "\"").c_str());
            if (answeredOk()) {
                logEvent("The PIN was entered");
                continue;
            }
            pinRefused = true;
            logEvent("The SIM refused the PIN (" +
                     std::string(reply + ending.begin, ending.end - ending.begin) +
                     "): it is not entered again until the daemon is restarted");
            return false;
        }
        // A state that has not changed since the last check is not logged again.
        if (was == sim) return false;  // said already
        if (sim == "SIM PIN") {
            logEvent(pin.empty()
                         ? "The SIM asks for its PIN (SIM PIN) and no pin is set: the SIM is "
                           "checked again later"
                         : "The SIM asks for its PIN (SIM PIN), which it refused before: the "
                           "PIN is not entered again until the daemon is restarted");
        } else {
            logEvent("The SIM is locked (" + sim +
                     "): nothing is entered; unlock it by hand. The SIM is checked again later");
        }
        return false;
    }
}

// Returns kOk on OK, and kNoAnswer when no final result came or the stop check fired while
// waiting. A non-busy error gives kRefused, as does any error to an empty command (without
// logging). A busy answer is retried with the same doubling pauses as awaitSim and gives kBusy
// once the wait is spent.
GsmModem::Sent GsmModem::sendUntilNotBusy(const char* command) {
    int waitedMs = 0;
    int stepMs = timings.setUpRetryMs;
    bool busySaid = false;
    for (;;) {
        sendCommand(command);
        if (answeredOk()) return Sent::kOk;
        if (ending.kind != Ending::kFinalResult) return Sent::kNoAnswer;
        const std::string answer(reply + ending.begin, ending.end - ending.begin);
        if (command[0] != '\0' && !isBusyAnswer(answer)) {
            logEvent("The modem refused " + std::string(command) + " (" + answer + ")");
            return Sent::kRefused;
        }
        if (command[0] == '\0') return Sent::kRefused;
        if (waitedMs >= timings.setUpWaitMs) {
            logEvent("The modem still refused " + std::string(command) + " (" + answer +
                     "): the set-up is tried again later");
            return Sent::kBusy;
        }
        if (!busySaid) {
            logEvent("The modem refused " + std::string(command) + " while the SIM is busy (" +
                     answer + "): sending it again");
            busySaid = true;
        }
        pause(stepMs);
        if (setUpStopped()) return Sent::kNoAnswer;
        waitedMs += stepMs;
        stepMs = std::min(stepMs * 2, std::max(timings.setUpWaitMs - waitedMs, 1));
    }
}

// Set-up traffic and unfinished answers are ignored. An OK resets the row and remembers the
// command, up to kAcceptedKept of them. A refusal counts only for a command that was accepted
// before, so commands the modem never supports do not add to the row.
void GsmModem::countRefusal(const char* command) {
    if (inSetUp || ending.kind != Ending::kFinalResult) return;
    const std::string_view answer(reply + ending.begin, ending.end - ending.begin);
    const bool known =
        std::find(acceptedCommands.begin(), acceptedCommands.end(), command) != acceptedCommands.end();
    if (answer == "OK") {
        refusalsInARow = 0;
        if (!known && acceptedCommands.size() < kAcceptedKept) acceptedCommands.push_back(command);
    } else if (isRefusal(answer) && known) {
        ++refusalsInARow;
    }
}

void GsmModem::lineHungUp() {
    logEvent("The device hung up: the line is closed until it is back");
    closeLine();
}

void GsmModem::logEvent(const std::string& text) {
    // Without a log sink, events are dropped.
    if (log != nullptr) log->event(text.c_str());
}
