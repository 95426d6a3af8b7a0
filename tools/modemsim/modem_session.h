// ModemSession: the simulated modem's answering logic, free of any terminal.
// It takes the bytes the gateway writes, splits them into command lines (and,
// after "AT+CMGS=", a PDU up to Ctrl-Z), logs them in the control directory
// and hands its answers to an output function.
//
// Answers: echo of the command line (on unless switched off); "\r\nOK\r\n"
// for AT, AT+CMGF=0 and the plain set-up commands; "\r\nERROR\r\n" for what it
// does not know; +CMGR with the slot's PDU; AT+CMGD; the "\r\n> " prompt and
// "\r\n+CMGS: <ref>\r\n\r\nOK\r\n" for a send (or "+CMS ERROR: <n>" when the
// flags say to refuse it). An empty line is not answered,
// like a real modem. The flags of the control directory are re-read before
// every command. Every PDU is logged as "PDU <hex>", and one that is answered
// also as "ACCEPTED mr=<ref> ..." or "REFUSED err=<n> ..." with what it
// carries (submit_reader.h).
//
// Like a real modem it handles one command at a time: while an answer is due
// late (DIR/late), the input that comes is held and handled, in order, once
// the answer has gone. Unsolicited result codes (DIR/urc) go around answers,
// or at once when no answer is pending.
#ifndef TALVO_TOOLS_MODEMSIM_MODEM_SESSION_H_
#define TALVO_TOOLS_MODEMSIM_MODEM_SESSION_H_

#include <chrono>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "tools/modemsim/control_dir.h"
#include "tools/modemsim/late_answers.h"
#include "tools/modemsim/urc_list.h"

namespace modemsim {

class ModemSession {
  public:
    using Output = std::function<void(const std::string&)>;
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    // Longest command line or PDU kept; the rest of an over-long one is dropped.
    static const size_t kMaxLine = 1024;

    ModemSession(const ControlDir& dir, Output output,
                 Clock clock = std::chrono::steady_clock::now);

    // The line was (re)opened or flushed by the other side: forget any half
    // command, and await the first "AT" again. PDU entry goes on: a modem
    // never sees the other side flush its input.
    void lineOpened();

    void receive(const char* data, size_t length);

    // Milliseconds until the pending late answer is due (0: now); -1 when
    // none is pending.
    int msUntilLateAnswer() const;
    // Sends the late answer once it is due, then handles the input held
    // meanwhile.
    void sendDueAnswer();
    // Sends the unsolicited result codes due "now", unless an answer is
    // pending (they then follow it).
    void sendWaitingUrcs();

    // New-message indications (indications.cpp). Slot `slot` was filled:
    // once AT+CNMI asked for it, the modem announces it with
    // +CMTI: "SM",<slot> (a received message) or +CDSI: "SM",<slot> (a
    // status report), as soon as no answer is pending.
    void slotStored(int slot);
    // Sends the announcements that had to wait.
    void sendWaitingIndications();

  private:
    // Input that came while an answer was pending: bytes, or a flush.
    struct HeldInput {
        bool flush;
        std::string bytes;
    };
    // An answer in two parts; unsolicited result codes "inside" it go between.
    struct Answer {
        std::string lead;
        std::string rest;
        bool prompt = false;
    };

    void handleHeldInput();
    // Takes bytes until an answer is pending; returns how many it took.
    size_t takeBytes(const std::string& bytes);
    void takeCommandByte(char c);
    void takePduByte(char c);
    void forgetHalfCommand();
    void handleCommand(const std::string& line);
    // The answer to a command line in upper case without "AT"; false for none.
    bool answerTo(const std::string& rest, Answer* reply);
    // Sends `reply` to `command` with its unsolicited result codes, at once or late.
    void respond(const std::string& command, const Answer& reply);
    void answer(const std::string& text);
    // The texts as unsolicited result code lines; logs each.
    std::string urcLines(const std::vector<std::string>& texts) const;
    Answer readSlot(const std::string& argument);
    Answer deleteSlot(const std::string& argument);
    bool startSend(const std::string& argument, Answer* reply);
    // AT+CNMI, AT+CPMS? and AT+CMGL (indications.cpp); false for another command.
    bool answerStorageCommand(const std::string& rest, Answer* reply);
    Answer setIndications(const std::string& argument);
    Answer listSlots(const std::string& argument);
    Answer countSlots();
    void finishSend();
    // True when this PDU is to be refused: fail-send, or the one a
    // refuse-send flag counts down to (which the flag then leaves).
    bool refusesThisPdu();
    // Parses a slot number of the SIM's range; false otherwise.
    bool parseSlot(const std::string& argument, int* slot) const;

    const ControlDir& dir;
    Output output;
    Clock clock;
    LateAnswers lateAnswers;
    UrcList urcs;
    ModemFlags flags;
    std::string line;
    bool lineTooLong = false;
    bool inPdu = false;
    std::string pdu;
    int announcedLength = 0;
    bool echo = true;
    bool firstAtPending = true;
    int nextReference = 1;
    std::deque<HeldInput> held;
    bool latePending = false;
    std::chrono::steady_clock::time_point lateDue;
    std::string lateText;
    // What AT+CNMI asked for: +CMTI for received messages (<mt> 1), +CDSI
    // for status reports (<ds> 2); and the announcements still to send.
    int indicationMt = 0;
    int indicationDs = 0;
    std::vector<std::string> waitingIndications;
};

// The text with every byte outside printable ASCII written as \xNN, so one
// log line stays one line.
std::string printable(const std::string& text);

}  // namespace modemsim

#endif  // TALVO_TOOLS_MODEMSIM_MODEM_SESSION_H_
