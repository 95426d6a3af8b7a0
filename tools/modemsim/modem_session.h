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
//
// The behaviours of real modems asked for in DIR/settings (modem_settings.h)
// come on top: the SIM and its PIN (sim_commands.cpp), registration, signal
// and operator (network_commands.cpp), several message stores and direct
// delivery (indications.cpp, direct_delivery.cpp), answers in a row and
// other final results (DIR/final, final_results.h), slow and refused sends,
// and a restart to the power-on state (DIR/restart).
#ifndef TALVO_TOOLS_MODEMSIM_MODEM_SESSION_H_
#define TALVO_TOOLS_MODEMSIM_MODEM_SESSION_H_

#include <chrono>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "tools/modemsim/control_dir.h"
#include "tools/modemsim/error_results.h"
#include "tools/modemsim/final_results.h"
#include "tools/modemsim/late_answers.h"
#include "tools/modemsim/message_stores.h"
#include "tools/modemsim/modem_settings.h"
#include "tools/modemsim/pdu_builder.h"
#include "tools/modemsim/sim_card.h"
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

    // New-message indications (indications.cpp). Slot `slot` of the folder
    // `folder` ("sim", "me", "sr") was filled: once AT+CNMI asked for it,
    // the modem announces it with +CMTI: "<store>",<index> (a received
    // message) or +CDSI: "<store>",<index> (a status report), as soon as no
    // answer is pending; or, when AT+CNMI asked for direct delivery (and
    // DIR/settings holds a setting), sends it as +CMT / +CDS and empties the
    // slot (direct_delivery.cpp).
    void slotStored(int slot, const std::string& folder = "sim");
    // Sends the announcements that had to wait.
    void sendWaitingIndications();

    // Automatic status reports (auto_reports.cpp, DIR/settings auto-report):
    // every SUBMIT accepted that asks for a report (TP-SRR) gets one from the
    // "network" auto-report-delay ms later, an SMS-STATUS-REPORT on its
    // recipient and message reference stored in the status-report store
    // (SR when sr-slots gave it slots, else the SIM), as a network's report
    // is stored; the slot watch then announces it (+CDSI) or delivers it
    // (+CDS) as AT+CNMI asks. At most kMaxAutoReports wait at once; one
    // past that, or one for a full store, is dropped, logged.
    static const size_t kMaxAutoReports = 1024;
    // Milliseconds until the next report is due (0: now); -1 when none waits.
    int msUntilAutoReport() const;
    // Stores the reports that are due.
    void storeDueReports();
    // The wall-clock time the reports carry (the local time by default).
    void setWallClock(std::function<PduTime()> now) { wallClock = std::move(now); }

    // What comes with time: the +CREG / +CEREG lines of a registration
    // that changed (DIR/settings), a direct delivery not acknowledged in time.
    void tick();
    // When DIR/restart exists: removes it and restarts (below) with its
    // lines (the default ones when it is empty). True when it restarted.
    bool restartIfAsked();
    // Back to the power-on state while the line stays open: echo on, no
    // indications, text mode (AT+CMGF=1), the power-on AT+CMEE, the SIM's
    // store selected, no acknowledgements awaited, the PIN to be entered and
    // the SIM busy again; a PDU entry, a late answer and held input are
    // lost. Then sends each of `lines` as an unsolicited line.
    void restart(const std::vector<std::string>& lines);
    // The lines a restart sends when none are asked for: those of a SIMCom
    // module ("RDY", "+CFUN: 1", "+CPIN: READY" or "+CPIN: SIM PIN", "Call
    // Ready", "SMS Ready").
    std::vector<std::string> defaultRestartLines() const;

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
    // `delayMs` > 0 holds it back that long unless DIR/late names another delay.
    void respond(const std::string& command, const Answer& reply, int delayMs = 0);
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
    Answer selectStores(const std::string& argument);
    MessageStores stores() const;
    // The slot file behind `argument`, an index of the read store; false
    // when it is not one.
    bool parseIndex(const std::string& argument, SlotFile* slot) const;

    // True once DIR/settings holds a setting or the modem was restarted: it
    // then answers as a real modem does besides.
    bool realModem() const { return settings.any || restarted; }
    // The answer that comes before the command's own: DIR/settings's answers
    // in a row, DIR/final, a SIM that is busy or locked; false for none.
    bool overridingAnswer(const std::string& command, const std::string& rest, Answer* reply);
    // AT+CPIN, AT+CMEE, AT+CGSN, AT+CMGF=1 / AT+CMGF? (sim_commands.cpp);
    // false for another command.
    bool answerSimCommand(const std::string& rest, Answer* reply);
    // The refusal of an SMS command (`sms`) or another SIM command while
    // the SIM is not ready; false when it is.
    bool simRefuses(bool sms, Answer* reply);
    // AT+CREG, AT+CEREG, AT+CSQ, AT+COPS? (network_commands.cpp).
    bool answerNetworkCommand(const std::string& rest, Answer* reply);
    // The registration states now: the set ones, or 0 while the SIM is not ready.
    int registration(bool eps) const;
    std::string registrationLine(bool eps, bool unsolicited) const;
    // AT+CSMS, AT+CNMA (direct_delivery.cpp).
    bool answerMessageService(const std::string& rest, Answer* reply);
    // Sends slot's message or report as +CMT / +CDS; false when AT+CNMI
    // does not route it to the host.
    bool deliverDirectly(const SlotFile& slot, int stat, const std::string& pdu);
    void sendNextDirectDelivery();
    void checkAcknowledgement();
    // Puts the deliveries not yet acknowledged into the receive store (the
    // status-report store for a report, when there is one).
    void storeUndelivered();
    // A +CME ERROR in the form AT+CMEE asks for.
    std::string cme(int code) const { return cmeError(code, cmee); }
    void finishSend();
    // Schedules the report on the SUBMIT accepted as `reference`, when
    // auto-report is on and the SUBMIT asks for one.
    void scheduleAutoReport(int reference);
    // True when this PDU is to be refused: fail-send, or the one a
    // refuse-send flag counts down to (which the flag then leaves).
    bool refusesThisPdu();
    // The +CMS ERROR code a network refuses this PDU with (DIR/settings: not
    // registered, refuse-to, refuse-sends), or -1 when it takes it.
    int networkRefusal();
    bool registeredForSending() const;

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

    // The real-modem state (DIR/settings), re-read before every command.
    ModemSettings settings;
    FinalResults finalResults;
    SimCard sim;
    bool restarted = false;
    int cmee = 1;
    int textMode = 0;  // AT+CMGF
    int cregMode = 0;  // AT+CREG=<n>
    int ceregMode = 0;
    int reportedCreg = -1;  // the states the last +CREG / +CEREG lines told
    int reportedCereg = -1;
    std::string readStore = "SM";  // AT+CPMS <mem1>, <mem2>, <mem3>
    std::string writeStore = "SM";
    std::string receiveStore = "SM";
    int messageService = 0;  // AT+CSMS
    // Direct deliveries (+CMT / +CDS lines) not yet sent, and the one sent
    // that awaits AT+CNMA (with AT+CSMS=1).
    struct DirectDelivery {
        std::string text;
        std::string pdu;
        int stat = 0;
        int redeliveries = 0;
    };
    std::deque<DirectDelivery> directDeliveries;
    bool awaitingAcknowledgement = false;
    std::chrono::steady_clock::time_point acknowledgementDue;

    struct AutoReport {
        std::chrono::steady_clock::time_point due;
        std::string recipient;
        int reference = 0;
        int status = 0;
        bool thenDelivered = false;  // a temporary error: delivered a delay later
    };
    std::deque<AutoReport> autoReports;  // in the order they fall due
    void queueAutoReport(const AutoReport& report);
    std::function<PduTime()> wallClock;
};

// The text with every byte outside printable ASCII written as \xNN, so one
// log line stays one line.
std::string printable(const std::string& text);

}  // namespace modemsim

#endif  // TALVO_TOOLS_MODEMSIM_MODEM_SESSION_H_
