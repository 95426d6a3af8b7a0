/*
 * Turns the gateway's bytes into modem answers. Input is queued as HeldInput entries and taken
 * byte by byte, into the command line or, after AT+CMGS, into the PDU buffer. A finished line goes
 * to handleCommand, which re-reads flags and settings, echoes the line, and picks an answer
 * through overridingAnswer or answerTo. respond wraps that answer with unsolicited result codes
 * and either sends it at once or holds it as a late answer. While one is late, takeBytes stops and
 * the untaken bytes wait in the held queue until sendDueAnswer releases them.
 */
#include "tools/modemsim/modem_session.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "tools/modemsim/pdu_builder.h"
#include "tools/modemsim/submit_reader.h"

namespace modemsim {

namespace {

// Ctrl-Z ends PDU entry and sends the PDU, while Escape cancels it.
const char kCtrlZ = 26;
const char kEscape = 27;
const char kOk[] = "\r\nOK\r\n";
const char kError[] = "\r\nERROR\r\n";
const char kInvalidIndex[] = "\r\n+CMS ERROR: 321\r\n";
const char kInvalidPdu[] = "\r\n+CMS ERROR: 304\r\n";  // invalid PDU mode parameter
const char kPrompt[] = "\r\n> ";

// AT+CMGR's answer for an empty slot, by EmptySlotAnswer.
const char* const kEmptySlotAnswers[] = {
    kOk, kError, kInvalidIndex,
    "",  // +CME ERROR: 22 (not found), in the form AT+CMEE asks for
};

// Commands answered with a plain OK (after "AT"; a trailing "=" takes any value).
const char* const kPlainCommands[] = {
    "",       "Z",      "I",      "&F",     "V1",     "Q0",    "+CMEE=",
    "+CNMI=", "+CPMS=", "+CSCA=", "+CSMS=", "+CSCS=", "+CGMI", "+CGMM",
};

// The cast to unsigned char keeps bytes above 0x7F from reaching toupper as negative values.
std::string upper(const std::string& text) {
    std::string result = text;
    for (char& c : result) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return result;
}

// Strips leading and trailing spaces only: "  AT  " gives "AT", and an all-space text gives an
// empty string.
std::string trimmed(const std::string& text) {
    size_t begin = text.find_first_not_of(' ');
    if (begin == std::string::npos) return "";
    size_t end = text.find_last_not_of(' ');
    return text.substr(begin, end - begin + 1);
}

// The command line as the modem reads it: control characters other than the
// CR that ends it are ignored (ITU-T V.250), so that, say, an Escape sent to
// end a PDU entry that was not open leaves the "AT" after it intact.
std::string withoutControlCharacters(const std::string& text) {
    // Bytes from 0x80 up are kept, since as unsigned they are not below space.
    std::string result;
    for (char c : text) {
        if (static_cast<unsigned char>(c) >= ' ') result.push_back(c);
    }
    return result;
}

// Accepts one to six decimal digits only, so atoi cannot overflow an int, and a sign, a space or
// an empty argument fails. Leading zeros pass: "007" gives 7.
bool parseNumber(const std::string& text, int* value) {
    if (text.empty() || text.size() > 6) return false;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    *value = std::atoi(text.c_str());
    return true;
}

// A name ending in '=' matches any rest that starts with it, as with +CNMI=2,1. Other names must
// equal the rest exactly, so the empty name matches a bare AT.
bool isPlainCommand(const std::string& rest) {
    for (const char* plain : kPlainCommands) {
        std::string name = plain;
        bool takesValue = !name.empty() && name.back() == '=';
        if (takesValue ? rest.compare(0, name.size(), name) == 0 : rest == name) return true;
    }
    return false;
}

}  // namespace

// A backslash is escaped too, so every backslash in the result starts an escape; Ctrl-Z, 26, comes
// out as \x1A.
std::string printable(const std::string& text) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string result;
    for (char c : text) {
        unsigned char byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F && byte != '\\') {
            result.push_back(c);
        } else {
            result += "\\x";
            result.push_back(kDigits[byte >> 4]);
            result.push_back(kDigits[byte & 0xF]);
        }
    }
    return result;
}

ModemSession::ModemSession(const ControlDir& dir, Output output, Clock clock)
    : dir(dir),
      output(std::move(output)),
      clock(std::move(clock)),
      lateAnswers(dir),
      urcs(dir),
      settings(readSettings(dir)),
      finalResults(dir) {
    cmee = settings.cmee;
    // Any setting makes the modem start in text mode, AT+CMGF=1; without settings it starts in PDU
    // mode.
    textMode = settings.any ? 1 : 0;
    // Uses this->clock because the parameter named clock has been moved from.
    sim.powerOn(this->clock(), settings.simBusySeconds, settings.pin, settings.puk);
}

void ModemSession::lineOpened() {
    // A flush is queued like bytes, so one that comes while an answer is late takes effect only
    // after the input that came before it.
    held.push_back({true, ""});
    handleHeldInput();
}

void ModemSession::receive(const char* data, size_t length) {
    held.push_back({false, std::string(data, length)});
    handleHeldInput();
}

int ModemSession::msUntilLateAnswer() const {
    if (!latePending) return -1;
    // Rounded up, so a caller that waits this long never wakes before lateDue; a due time already
    // past gives 0.
    auto left = std::chrono::ceil<std::chrono::milliseconds>(lateDue - clock()).count();
    return static_cast<int>(std::max<decltype(left)>(left, 0));
}

void ModemSession::sendDueAnswer() {
    if (!latePending || clock() < lateDue) return;
    // Cleared before sending, so the URCs, indications and held input that follow see no answer
    // pending.
    latePending = false;
    output(lateText);
    lateText.clear();
    sendWaitingUrcs();
    sendWaitingIndications();
    handleHeldInput();
}

void ModemSession::sendWaitingUrcs() {
    // A silent modem holds URCs back as well.
    if (latePending || dir.readFlags().silent) return;
    std::vector<std::string> texts = urcs.takeNow();
    if (!texts.empty()) output(urcLines(texts));
}

void ModemSession::handleHeldInput() {
    while (!latePending && !held.empty()) {
        // Bytes left untaken because an answer became late go back to the front, so the order of
        // input is kept.
        HeldInput input = std::move(held.front());
        held.pop_front();
        if (input.flush) {
            forgetHalfCommand();
            continue;
        }
        size_t taken = takeBytes(input.bytes);
        if (taken < input.bytes.size()) held.push_front({false, input.bytes.substr(taken)});
    }
}

size_t ModemSession::takeBytes(const std::string& bytes) {
    size_t taken = 0;
    // Stops right after the byte whose command made an answer late; the next byte is not taken.
    while (taken < bytes.size() && !latePending) {
        char c = bytes[taken++];
        if (inPdu) {
            takePduByte(c);
        } else {
            takeCommandByte(c);
        }
    }
    return taken;
}

void ModemSession::forgetHalfCommand() {
    line.clear();
    lineTooLong = false;
    // Awaits the first AT again for the ignore-first-AT flag; the PDU entry state is untouched.
    firstAtPending = true;
}

void ModemSession::takeCommandByte(char c) {
    if (c == '\r') {
        std::string command = line;
        bool tooLong = lineTooLong;
        // The line and its over-long mark are cleared before answering, so the next line starts
        // fresh.
        line.clear();
        lineTooLong = false;
        // An over-long line is answered with ERROR without being handled, and only its first 40
        // characters are logged.
        if (tooLong) {
            dir.appendLog("WARN command line longer than " + std::to_string(kMaxLine) +
                          " characters: " + printable(command.substr(0, 40)) + "...");
            answer(kError);
            return;
        }
        handleCommand(command);
    } else if (c == '\n') {
        // Line feeds after the carriage return are common; they mean nothing.
    } else if (line.size() < kMaxLine) {
        line.push_back(c);
    } else {
        lineTooLong = true;
    }
}

void ModemSession::takePduByte(char c) {
    // inPdu is cleared before finishSend, so the bytes after Ctrl-Z are read as command bytes.
    if (c == kCtrlZ) {
        inPdu = false;
        finishSend();
    } else if (c == kEscape) {
        inPdu = false;
        dir.appendLog("WARN PDU entry cancelled");
        answer(kOk);
    } else if (c == '\r' || c == '\n') {
        // The PDU is one line of text; line ends in it carry no data.
    } else if (pdu.size() < kMaxLine) {
        // Characters past kMaxLine are dropped without any mark, unlike an over-long command line.
        pdu.push_back(c);
    }
}

void ModemSession::handleCommand(const std::string& command) {
    // Flags and settings are re-read before every command, so changes in the control directory
    // apply to the next line.
    flags = dir.readFlags();
    settings = readSettings(dir);
    dir.appendLog("CMD " + printable(command));
    // A silent modem logs the command but neither echoes nor answers it.
    if (flags.silent) return;
    // The echo is the raw line, control characters included, followed by CR.
    if (echo && !flags.noEcho) output(command + "\r");
    std::string read = trimmed(withoutControlCharacters(command));
    if (read.empty()) return;
    // Only the matching uses upper case; respond gets the line as it was read, in its own case.
    std::string text = upper(read);
    Answer reply;
    // A line not starting with AT gets ERROR and skips both answer paths.
    if (text.compare(0, 2, "AT") != 0) {
        reply.rest = kError;
    } else if (overridingAnswer(read, text.substr(2), &reply)) {
        // answers in a row, another final result, a SIM not ready
    } else if (!answerTo(text.substr(2), &reply)) {
        // No answer at all comes only for an ignored first AT or an AT+CMGS without a prompt;
        // pending direct deliveries then wait too.
        return;
    }
    respond(read, reply);
    // A direct delivery held back until AT+CNMA acknowledged the one before.
    sendNextDirectDelivery();
}

bool ModemSession::answerTo(const std::string& rest, Answer* reply) {
    // Only a bare AT is ignored, and only once after each line opening.
    if (rest.empty() && flags.ignoreFirstAt && firstAtPending) {
        firstAtPending = false;
        dir.appendLog("WARN first AT after opening ignored");
        return false;
    }
    if (rest == "E0" || rest == "E1") {
        echo = rest == "E1";
        reply->rest = kOk;
    } else if (rest == "+CMGF=0") {
        // With cmgf-error, AT+CMGF=0 fails and the mode stays as it was.
        reply->rest = flags.cmgfError ? kError : kOk;
        if (!flags.cmgfError) textMode = 0;
    } else if (answerSimCommand(rest, reply) || answerNetworkCommand(rest, reply) ||
               answerMessageService(rest, reply)) {
        // AT+CPIN, AT+CMEE, AT+CGSN, AT+CMGF; AT+CREG, AT+CSQ, ...; AT+CSMS, AT+CNMA
    } else if (textMode == 1 && (rest.compare(0, 5, "+CMGR") == 0 ||
                                 rest.compare(0, 5, "+CMGL") == 0 ||
                                 rest.compare(0, 5, "+CMGS") == 0)) {
        // The modem speaks PDU mode only.
        dir.appendLog("WARN PDU-mode command in text mode: " + printable(rest));
        // In text mode the PDU commands are refused before their arguments are parsed.
        reply->rest = cmsError(kCmsOperationNotAllowed);
    } else if (rest.compare(0, 6, "+CMGR=") == 0) {
        *reply = readSlot(rest.substr(6));
    } else if (rest.compare(0, 6, "+CMGD=") == 0) {
        *reply = deleteSlot(rest.substr(6));
    } else if (rest.compare(0, 6, "+CMGS=") == 0) {
        // Returns startSend's result: false leaves the line unanswered while PDU entry starts.
        return startSend(rest.substr(6), reply);
    } else if (answerStorageCommand(rest, reply)) {
        // AT+CNMI, AT+CPMS?, AT+CMGL
    } else if (isPlainCommand(rest)) {
        // ATZ turns echo back on; the other plain commands change nothing.
        if (rest == "Z") echo = true;
        reply->rest = kOk;
    } else {
        reply->rest = kError;
    }
    return true;
}

void ModemSession::respond(const std::string& command, const Answer& reply, int delayMs) {
    // URCs are split into those before the answer, those between its lead and rest, and those
    // after it. Those before go out at once even when the answer is late.
    UrcList::AnswerUrcs around = urcs.takeForAnswer(command, reply.prompt);
    if (!around.before.empty()) output(urcLines(around.before));
    std::string text = reply.lead + urcLines(around.inside) + reply.rest + urcLines(around.after);
    int ms = delayMs;
    // The answer goes late when DIR/late names this command or delayMs is positive, and take may
    // set ms. A send delay of 500 with no DIR/late entry holds the answer 500 ms.
    if (!lateAnswers.take(command, &ms) && ms <= 0) {
        answer(text);
        return;
    }
    dir.appendLog("LATE " + printable(command) + " " + std::to_string(ms));
    // While this is set, takeBytes stops and all input is held until sendDueAnswer.
    latePending = true;
    lateDue = clock() + std::chrono::milliseconds(ms);
    lateText = text;
}

void ModemSession::answer(const std::string& text) {
    // The latency flag blocks the session for that long before each answer sent through here; late
    // answers are output without it.
    if (flags.latencyMs > 0) usleep(static_cast<useconds_t>(flags.latencyMs) * 1000);
    output(text);
}

std::string ModemSession::urcLines(const std::vector<std::string>& texts) const {
    std::string lines;
    for (const std::string& text : texts) {
        dir.appendLog("URC " + printable(text));
        // Each text is framed as its own line between CR LF pairs.
        lines += "\r\n" + text + "\r\n";
    }
    return lines;
}

bool ModemSession::parseIndex(const std::string& argument, SlotFile* slot) const {
    int index = 0;
    // A non-number and an index outside the read store both fail, and both get the invalid-index
    // answer.
    return parseNumber(argument, &index) && stores().locate(readStore, index, slot);
}

ModemSession::Answer ModemSession::readSlot(const std::string& argument) {
    Answer reply;
    SlotFile slot;
    int stat = 0;
    std::string stored;
    if (!parseIndex(argument, &slot)) {
        reply.rest = kInvalidIndex;
    } else if (!dir.readSlot(slot.number, &stat, &stored, slot.folder)) {
        // The empty-slot answer follows the flag: the CME form is built as AT+CMEE asks, and the
        // others come from the table by the enum's value.
        reply.rest = flags.emptySlot == EmptySlotAnswer::kCmeError
                         ? cme(kCmeNotFound)
                         : kEmptySlotAnswers[static_cast<int>(flags.emptySlot)];
    } else {
        // A stored text that is not hexadecimal octets reports a length of 0 but is still sent as
        // stored.
        int length = tpduLength(stored);
        // A status-1 slot with a 30-octet TPDU gives "+CMGR: 1,,30", with the alpha field left
        // empty.
        reply.lead = "\r\n+CMGR: " + std::to_string(stat) + ",," +
                     std::to_string(length < 0 ? 0 : length) + "\r\n";
        reply.rest = stored + "\r\n" + kOk;
    }
    return reply;
}

ModemSession::Answer ModemSession::deleteSlot(const std::string& argument) {
    Answer reply;
    SlotFile slot;
    // "AT+CMGD=3,0" names the slot before the comma.
    if (parseIndex(argument.substr(0, argument.find(',')), &slot)) {
        // Re-read so that a refuse-deletes count changed in the directory is seen; a refused
        // delete leaves the slot in place.
        settings = readSettings(dir);
        if (settings.refuseDeletes > 0 && countDownSetting(dir, "refuse-deletes") > 0) {
            // As a modem answers a delete it could not do (its store busy).
            dir.appendLog("REFUSED DELETE " + std::to_string(slot.number));
            reply.rest = cmsError(kCmsUnknownError);
            return reply;
        }
        // The answer is OK whatever removeSlot finds.
        dir.removeSlot(slot.number, slot.folder);
        reply.rest = kOk;
    } else {
        reply.rest = kInvalidIndex;
    }
    return reply;
}

bool ModemSession::refusesThisPdu() {
    bool refuseOnce = false;
    // The refuse-send count is decremented in the directory. refuseOnce is true only for the PDU
    // that takes it to zero: with refuse-send 2, the first PDU passes and the second is refused.
    flags = dir.updateFlags([&refuseOnce](ModemFlags* pending) {
        if (pending->refuseSend <= 0) return false;
        refuseOnce = --pending->refuseSend == 0;
        return true;
    });
    // fail-send refuses every PDU, whatever the count.
    return refuseOnce || flags.failSend;
}

bool ModemSession::startSend(const std::string& argument, Answer* reply) {
    // The announced TPDU length must be 1 to 255 octets; otherwise the answer is ERROR and PDU
    // entry does not start.
    if (!parseNumber(argument, &announcedLength) || announcedLength < 1 || announcedLength > 255) {
        reply->rest = kError;
        return true;
    }
    inPdu = true;
    pdu.clear();
    // With no-prompt, PDU entry starts but nothing is sent back.
    if (flags.noPrompt) return false;
    reply->rest = kPrompt;
    reply->prompt = true;
    return true;
}

void ModemSession::finishSend() {
    dir.appendLog("PDU " + printable(pdu));
    // A negative length, for text that is not hexadecimal octets, never equals the announced
    // length, so it is answered with 304 below.
    int length = tpduLength(pdu);
    if (length < 0) {
        dir.appendLog("WARN PDU is not hexadecimal octets: " + printable(pdu));
    } else if (length != announcedLength) {
        dir.appendLog("WARN AT+CMGS=" + std::to_string(announcedLength) + " but the TPDU has " +
                      std::to_string(length) + " octets");
    }
    flags = dir.readFlags();
    // Flags are re-read because they may have changed during PDU entry; a silent modem logs the
    // PDU but does not answer.
    if (flags.silent) return;
    Answer reply;
    if (length != announcedLength) {
        reply.rest = kInvalidPdu;
        // The PDU's answer goes through respond under kPduAnswer, so DIR/late and the URCs can
        // match it like a command.
        respond(kPduAnswer, reply);
        return;
    }
    // The flags' refusal is checked first, and only a PDU they let through is checked against the
    // network; -1 means accepted.
    int refusal = refusesThisPdu() ? flags.sendError : networkRefusal();
    if (refusal >= 0) {
        reply.rest = "\r\n+CMS ERROR: " + std::to_string(refusal) + "\r\n";
        dir.appendLog("REFUSED err=" + std::to_string(refusal) + describeSubmit(pdu));
    } else {
        reply.lead = "\r\n+CMGS: " + std::to_string(nextReference) + "\r\n";
        reply.rest = kOk;
        dir.appendLog("ACCEPTED mr=" + std::to_string(nextReference) + describeSubmit(pdu));
        scheduleAutoReport(nextReference);
        // Message references run 1, 2, ... 255, 0, 1, wrapping at 256.
        nextReference = (nextReference + 1) % 256;
    }
    // Only an accepted or refused send uses the send delay; a length mismatch is answered without
    // it.
    respond(kPduAnswer, reply, settings.sendDelayMs);
}

int ModemSession::networkRefusal() {
    // Without DIR/settings or a restart, the network never refuses.
    if (!realModem()) return -1;
    settings = readSettings(dir);
    // Registration is checked before the recipient and count rules.
    if (!registeredForSending()) return settings.unregisteredError;
    SubmitSummary summary;
    // refuse-to matches only when the PDU reads as a SUBMIT whose recipient is exactly the one
    // set.
    if (!settings.refuseTo.empty() && readSubmit(pdu, &summary) &&
        summary.recipient == settings.refuseTo) {
        return settings.refuseError;
    }
    // refuse-sends counts down across sends and refuses with the same error as refuse-to.
    if (settings.refuseSends > 0 && countDownSetting(dir, "refuse-sends") > 0) {
        return settings.refuseError;
    }
    return -1;
}

}  // namespace modemsim
