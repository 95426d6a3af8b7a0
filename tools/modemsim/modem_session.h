// ModemSession: the simulated modem's answering logic, free of any terminal.
// It takes the bytes the gateway writes, splits them into command lines (and,
// after "AT+CMGS=", a PDU up to Ctrl-Z), logs them in the control directory
// and hands its answers to an output function.
//
// Answers: echo of the command line (on unless switched off); "\r\nOK\r\n"
// for AT, AT+CMGF=0 and the plain set-up commands; "\r\nERROR\r\n" for what it
// does not know; +CMGR with the slot's PDU; AT+CMGD; the "\r\n> " prompt and
// "\r\n+CMGS: <ref>\r\n\r\nOK\r\n" for a send. An empty line is not answered,
// like a real modem. The flags of the control directory are re-read before
// every command.
#ifndef TALVO_TOOLS_MODEMSIM_MODEM_SESSION_H_
#define TALVO_TOOLS_MODEMSIM_MODEM_SESSION_H_

#include <functional>
#include <string>

#include "tools/modemsim/control_dir.h"

namespace modemsim {

class ModemSession {
  public:
    using Output = std::function<void(const std::string&)>;
    // Longest command line or PDU kept; the rest of an over-long one is dropped.
    static const size_t kMaxLine = 1024;

    ModemSession(const ControlDir& dir, Output output);

    // The line was (re)opened or flushed by the other side: forget any half
    // command or PDU, and await the first "AT" again.
    void lineOpened();

    void receive(const char* data, size_t length);

  private:
    void takeCommandByte(char c);
    void takePduByte(char c);
    void handleCommand(const std::string& line);
    void answer(const std::string& text);
    void readSlot(const std::string& argument);
    void deleteSlot(const std::string& argument);
    void startSend(const std::string& argument);
    void finishSend();
    // Parses a slot number in 1..slot count; false otherwise.
    bool parseSlot(const std::string& argument, int* slot) const;

    const ControlDir& dir;
    Output output;
    ModemFlags flags;
    std::string line;
    bool lineTooLong = false;
    bool inPdu = false;
    std::string pdu;
    int announcedLength = 0;
    bool echo = true;
    bool firstAtPending = true;
    int nextReference = 1;
};

// The text with every byte outside printable ASCII written as \xNN, so one
// log line stays one line.
std::string printable(const std::string& text);

}  // namespace modemsim

#endif  // TALVO_TOOLS_MODEMSIM_MODEM_SESSION_H_
