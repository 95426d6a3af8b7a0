#include "tools/modemsim/modem_session.h"

#include <unistd.h>

#include <cctype>
#include <cstdlib>

#include "tools/modemsim/pdu_builder.h"

namespace modemsim {

namespace {

const char kCtrlZ = 26;
const char kEscape = 27;
const char kOk[] = "\r\nOK\r\n";
const char kError[] = "\r\nERROR\r\n";
const char kInvalidIndex[] = "\r\n+CMS ERROR: 321\r\n";

// Commands answered with a plain OK (after "AT"; a trailing "=" takes any value).
const char* const kPlainCommands[] = {
    "",       "Z",      "I",      "&F",     "V1",     "Q0",    "+CMEE=",
    "+CNMI=", "+CPMS=", "+CSCA=", "+CSMS=", "+CSCS=", "+CGMI", "+CGMM",
};

std::string upper(const std::string& text) {
    std::string result = text;
    for (char& c : result) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return result;
}

std::string trimmed(const std::string& text) {
    size_t begin = text.find_first_not_of(' ');
    if (begin == std::string::npos) return "";
    size_t end = text.find_last_not_of(' ');
    return text.substr(begin, end - begin + 1);
}

bool parseNumber(const std::string& text, int* value) {
    if (text.empty() || text.size() > 6) return false;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    *value = std::atoi(text.c_str());
    return true;
}

bool isPlainCommand(const std::string& rest) {
    for (const char* plain : kPlainCommands) {
        std::string name = plain;
        bool takesValue = !name.empty() && name.back() == '=';
        if (takesValue ? rest.compare(0, name.size(), name) == 0 : rest == name) return true;
    }
    return false;
}

}  // namespace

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

ModemSession::ModemSession(const ControlDir& dir, Output output)
    : dir(dir), output(std::move(output)) {}

void ModemSession::lineOpened() {
    line.clear();
    lineTooLong = false;
    inPdu = false;
    pdu.clear();
    firstAtPending = true;
}

void ModemSession::receive(const char* data, size_t length) {
    for (size_t i = 0; i < length; ++i) {
        if (inPdu) {
            takePduByte(data[i]);
        } else {
            takeCommandByte(data[i]);
        }
    }
}

void ModemSession::takeCommandByte(char c) {
    if (c == '\r') {
        std::string command = line;
        bool tooLong = lineTooLong;
        line.clear();
        lineTooLong = false;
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
    if (c == kCtrlZ) {
        inPdu = false;
        finishSend();
    } else if (c == kEscape) {
        inPdu = false;
        dir.appendLog("WARN PDU entry cancelled");
        answer(kOk);
    } else if (c == '\r' || c == '\n') {
        // Some senders break the PDU text; the line ends carry no data.
    } else if (pdu.size() < kMaxLine) {
        pdu.push_back(c);
    }
}

void ModemSession::handleCommand(const std::string& command) {
    flags = dir.readFlags();
    dir.appendLog("CMD " + printable(command));
    if (flags.silent) return;
    if (echo && !flags.noEcho) output(command + "\r");
    std::string text = upper(trimmed(command));
    if (text.empty()) return;
    if (text.compare(0, 2, "AT") != 0) {
        answer(kError);
        return;
    }
    std::string rest = text.substr(2);
    if (rest.empty() && flags.ignoreFirstAt && firstAtPending) {
        firstAtPending = false;
        dir.appendLog("WARN first AT after opening ignored");
    } else if (rest == "E0" || rest == "E1") {
        echo = rest == "E1";
        answer(kOk);
    } else if (rest == "+CMGF=0") {
        answer(flags.cmgfError ? kError : kOk);
    } else if (rest.compare(0, 6, "+CMGR=") == 0) {
        readSlot(rest.substr(6));
    } else if (rest.compare(0, 6, "+CMGD=") == 0) {
        deleteSlot(rest.substr(6));
    } else if (rest.compare(0, 6, "+CMGS=") == 0) {
        startSend(rest.substr(6));
    } else if (isPlainCommand(rest)) {
        if (rest == "Z") echo = true;
        answer(kOk);
    } else {
        answer(kError);
    }
}

void ModemSession::answer(const std::string& text) {
    if (flags.latencyMs > 0) usleep(static_cast<useconds_t>(flags.latencyMs) * 1000);
    output(text);
}

bool ModemSession::parseSlot(const std::string& argument, int* slot) const {
    return parseNumber(argument, slot) && *slot >= 1 && *slot <= dir.slotCount();
}

void ModemSession::readSlot(const std::string& argument) {
    int slot = 0;
    if (!parseSlot(argument, &slot)) {
        answer(kInvalidIndex);
        return;
    }
    int stat = 0;
    std::string stored;
    if (!dir.readSlot(slot, &stat, &stored)) {
        answer(kOk);
        return;
    }
    int length = tpduLength(stored);
    answer("\r\n+CMGR: " + std::to_string(stat) + ",," + std::to_string(length < 0 ? 0 : length) +
           "\r\n" + stored + "\r\n\r\nOK\r\n");
}

void ModemSession::deleteSlot(const std::string& argument) {
    int slot = 0;
    // "AT+CMGD=3,0" names the slot before the comma.
    if (!parseSlot(argument.substr(0, argument.find(',')), &slot)) {
        answer(kInvalidIndex);
        return;
    }
    dir.removeSlot(slot);
    answer(kOk);
}

void ModemSession::startSend(const std::string& argument) {
    if (!parseNumber(argument, &announcedLength) || announcedLength < 1 || announcedLength > 255) {
        answer(kError);
        return;
    }
    inPdu = true;
    pdu.clear();
    answer("\r\n> ");
}

void ModemSession::finishSend() {
    dir.appendLog("PDU " + printable(pdu));
    int length = tpduLength(pdu);
    if (length < 0) {
        dir.appendLog("WARN PDU is not hexadecimal octets: " + printable(pdu));
    } else if (length != announcedLength) {
        dir.appendLog("WARN AT+CMGS=" + std::to_string(announcedLength) + " but the TPDU has " +
                      std::to_string(length) + " octets");
    }
    flags = dir.readFlags();
    if (flags.silent) return;
    if (flags.failSend) {
        answer("\r\n+CMS ERROR: 500\r\n");
        return;
    }
    int reference = nextReference;
    nextReference = (nextReference + 1) % 256;
    answer("\r\n+CMGS: " + std::to_string(reference) + "\r\n\r\nOK\r\n");
}

}  // namespace modemsim
