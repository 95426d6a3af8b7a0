// GsmModem: the phone link. It owns the serial line to the GSM phone or modem
// (raw 8-bit terminal set-up, signal-driven input, a 1024-byte reply buffer)
// and the AT operations the server uses: connect, readSlot, deleteSlot,
// submitPdu, disconnect, and for a phone that announces new messages the
// slots it named, the storage check and the wait for an announcement; the
// network check (phone/network_status.h). It
// carries PDUs as text both ways and decodes or encodes no message.
//
// Threads. The polling loop and the device monitor share one GsmModem. Its
// operations never overlap:
//   - Every public operation below holds the link's lock (a recursive mutex)
//     from its start to its end; a second thread calling one waits until the
//     first has finished.
//   - GsmModem is BasicLockable. `std::lock_guard<GsmModem> hold(modem);`
//     holds the link across several operations, for example the device
//     monitor around its whole reset (disconnect, pause, nudge, connect), so
//     the loop's next command waits for the reset instead of meeting a closed
//     line. Without such a hold, a command issued between disconnect and
//     connect finds the line closed and behaves as an unanswered one.
//   - The descriptor is used, closed and marked closed only under the lock,
//     so no operation ever touches a closed or reused descriptor; an exchange
//     on a closed line writes nothing, reads nothing, waits its full time-out
//     and returns an empty reply.
//   - The text that sendCommand and sendPdu return lives in the reply buffer
//     until the next exchange by any thread: read it at once, and hold the
//     link around the exchange and the reading when another thread may run
//     an exchange in between.
//   - The answer hook runs on the thread of the operation, with the link
//     held: it must not wait for another thread that uses the link.
//
// Exchanges. An exchange writes one command (or PDU) and collects what the
// phone sends after it, until a final result or the time-out. Input already
// waiting when the command is written belongs to earlier commands: it is read
// and dropped. A final result is a whole line (see phone/reply_lines.h):
// "OK", "ERROR", "+CMS ERROR: <n>", "+CME ERROR: <n>", the other V.250
// final result codes or Huawei's "COMMAND NOT SUPPORT"; where a PDU is
// announced, the "> " prompt too. Unsolicited result codes (RING, +CMTI,
// ^RSSI, ...) may come before, inside or after an answer; they are lines
// like any other, never final results, and the operations pass over them.
// The slots that +CMTI and +CDSI name are collected all the same, from
// every byte the link takes (see phone/indication_scanner.h).
//
// Late answers. A phone may answer after the time-out. Before the next
// exchange the line is then resynchronised: input is set aside until the
// line has been quiet for `timings.quietMs` (at most a command time-out in
// all). An answer later still comes before the next one, as the phone
// answers in order: when that next exchange ends on a final result, it looks
// `timings.quietMs` further and, if a second ending follows, takes that one
// as its own and drops the first. A send whose PDU wait (timings.pduTimeoutMs,
// the sendTimeout setting) times out is left unanswered: from then on every
// byte the link takes is watched for the phone's "+CMGS: <ref>" or
// "+CMS ERROR: <err>" (phone/late_send_watch.h) until it comes, the line is
// closed, or timings.lateSendAnswerMs have passed; lateSendAnswer
// tells what came.
//
// PDU entry. A phone that gave the prompt takes everything up to Ctrl-Z as
// PDU text, commands included. Escape ends that: connect writes it before
// its first command, and a send whose prompt may still come writes it
// instead of the PDU. The phone answers it OK, or nothing when it was not
// in PDU entry; an Escape left unanswered for `timings.quietMs` counts as a
// timed-out exchange.
//
// Waiting. The wait looks at the line at least every `timings.tickMs`, and
// sooner when input arrives (it waits on the descriptor itself, so it wakes
// even when the SIGIO went to another thread). A flood of input cannot hold
// a wait beyond its time-out. `timings` is the seam through which tests
// shorten the 10 s and 19 s time-outs, the quiet period and the 2 s pauses;
// the daemon keeps the defaults.
#ifndef TALVO_PHONE_GSM_MODEM_H_
#define TALVO_PHONE_GSM_MODEM_H_

#include <termios.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "phone/gsm_timings.h"
#include "phone/indication_scanner.h"
#include "phone/late_send_watch.h"
#include "phone/network_status.h"
#include "phone/port_lock.h"
#include "phone/reply_lines.h"
#include "phone/sms_phone.h"

class LogSink;

class GsmModem : public SmsPhone {
  public:
    static constexpr int kReplySize = 1024;  // at most 1023 characters and a zero byte
    static constexpr int kReadChunk = 255;
    static constexpr char kCtrlZ = 26;
    static constexpr char kEscape = 27;  // cancels PDU entry

    GsmModem();
    // Closes a line still open (unless another thread holds the link then).
    ~GsmModem();
    GsmModem(const GsmModem&) = delete;
    GsmModem& operator=(const GsmModem&) = delete;

    // Where close messages and the command trace go; may be null (nothing is logged).
    void setLog(const LogSink* linkLog);

    // Called on the calling thread each time the phone answered an exchange
    // with a final result, and at the end of the pause after every send; the
    // server moves its heartbeat with it, so that only a phone that stops
    // answering looks stalled (connect's pauses do not count: a reconnect to
    // a dead phone must still look stalled). May be empty.
    void setAnswerHook(std::function<void()> hook);
    // Called on the calling thread about every timings.sendBeatMs while a
    // send waits for the phone's answer to its PDU, which the phone took
    // after prompting for it: a phone busy sending is not a stalled one. A
    // phone that gave no prompt, or that answers nothing after the send's
    // wait, calls nothing. May be empty.
    void setSendWaitHook(std::function<void()> hook);

    GsmTimings timings;
    // Where the port's lock file goes (see phone/port_lock.h); tests use
    // their own folder.
    std::string lockFolder = kDefaultLockFolder;

    // How openPort sets the line beyond `speed`: an exact rate in bit/s
    // (one util/baud_rates.h offers) used instead of speed's mapping, 0 for
    // none; and RTS/CTS hardware flow control, on or off. Taken at the next
    // open of the line.
    struct LineOptions {
        int exactRate = 0;
        bool rtsCts = true;
    };
    void setLineOptions(LineOptions options);

    // --- the phone operations ---

    // The set-up (phone/modem_setup.cpp). Opens the line, cancels any PDU
    // entry the phone was left in (Escape), wakes the phone with "AT" twice,
    // turns the echo off (ATE0) and asks for numeric errors (AT+CMEE=1);
    // asks AT+CPIN? until the SIM is ready (a busy SIM for at most
    // timings.setUpWaitMs, asked again after a doubling pause), entering the
    // PIN (setPin) when the SIM asks for it and the PIN was never refused
    // since this GsmModem was made; then sets PDU mode (AT+CMGF=0) and sends
    // the three initialisation texts, each sent again while the SIM answers
    // it busy. Every refusal is logged with its code.
    // 1 when all of it went through; 0 when the phone answers but the set-up
    // could not finish (SIM locked, still busy, or a command still refused
    // as busy); -1 when the phone did not answer OK to the second AT or
    // refused AT+CMGF=0 for another reason (the line then stays open). Ends
    // the process (status 255) when the device cannot be opened.
    int connect(const char* deviceFile, int speed, const char* init1, const char* init2,
                const char* init3);
    // The same, for a line opened anew after a loss: -2 (nothing logged on
    // standard error) when the device cannot be opened, where connect ends
    // the process. Logs when the modem's IMEI (AT+CGSN) is not that of the
    // modem first set up.
    int reconnect(const char* deviceFile, int speed, const char* init1, const char* init2,
                  const char* init3);
    // A set-up (connect, reconnect) given a stop check ends at its next wait
    // once the check returns true, and returns kSetUpStopped then (the line
    // stays open). The check is called on the set-up's thread; null for none.
    static constexpr int kSetUpStopped = -3;
    void setSetUpStop(bool (*stopCheck)());
    void setPin(const std::string& pin);
    // The SIM's state as AT+CPIN? last gave it ("READY", "SIM PIN", "SIM
    // PUK", "NOT READY" for a busy SIM, ...); "" before any answer.
    std::string simState() const;
    // What the device monitor watches: whether the line is open, whether the
    // last set-up went through, the last unasked power-on line since the last
    // call (see isRestartLine; "" when none) and the commands refused in a row
    // that the phone had accepted before on this line.
    struct Health {
        bool open = false;
        bool setUp = false;
        std::string restartLine;
        long errorsInARow = 0;
    };
    Health takeHealth();
    // The refusals in a row of commands accepted before (as in Health);
    // for the answer hook, which runs with the link held.
    long errorsInARow() const;
    // Reads SIM slot `slot` (AT+CMGR): the PDU is the first line of PDU text
    // after the "+CMGR:" header of an answer that ended on OK, the stat the
    // header's first number. Nothing is found when there is no such line (an
    // empty slot, an error, a time-out); an error answer marks it refused.
    SlotRead readSlot(int slot) override;
    // Frees SIM slot `slot` (AT+CMGD); the answer is not examined.
    void deleteSlot(int slot) override;
    // Sends `pdu` (AT+CMGS=<tpduLength>, then the PDU once the phone prompts
    // for it in answer to that command). Without that prompt, and unless the
    // phone clearly refused the command, writes Escape in case the prompt
    // comes late. Returns the message reference of the phone's
    // "+CMGS: <ref>", -1 when the message was not accepted, or
    // kSendUnanswered when no answer came within timings.pduTimeoutMs (see
    // "Late answers"). Returns as soon as the phone answered: the caller
    // files the result, then calls pauseAfterSend.
    int submitPdu(const std::string& pdu, int tpduLength) override;
    // While the answer is awaited, first takes (and sets aside) the input
    // waiting on the line, so that an answer that came between two
    // exchanges is seen without another command.
    LateSendAnswer lateSendAnswer() override;
    // Pauses timings.sendPauseMs, the rest a phone needs after a send.
    void pauseAfterSend() override;
    // Closes the line, restoring the terminal settings it found.
    void disconnect();

    // --- announcements of new messages (phone/modem_announcements.cpp) ---

    // Sends `command` (e.g. AT+CNMI=2,1,0,2,0); true when the phone answered OK.
    bool commandAccepted(const char* command);
    std::vector<int> takeAnnouncedSlots() override;
    // AT+CMGL=4 (all messages, PDU mode): the slots listed, slot 0 included,
    // however long the listing, with their <stat>; on the first check after
    // a set-up and every kAllStoresEvery-th one, the other stores worth
    // checking too (see phone/store_replies.h), each selected in turn, and
    // the read store selected again after them. A phone that refuses it is asked AT+CPMS?
    // instead, from then on until the line is opened again: the count of
    // messages in the store read from.
    StorageCheck checkStorage() override;
    // Holds the link only while it takes input, not while it waits, so that
    // a reset of the device monitor never waits for it; one wake-up when
    // nothing comes.
    PhoneWake awaitAnnouncement(int ms, int wakeFd) override;

    // --- message stores and direct delivery (phone/modem_stores.cpp) ---

    // The set-up learns the stores: AT+CPMS=? (the stores offered; a modem
    // that refuses it has the SIM store alone), AT+CPMS? (the store read
    // from, "SM" when it does not tell) and AT+CSMS? (service 1: messages
    // handed over directly are acknowledged with AT+CNMA).
    // Announced slots with their stores; a slot of the read store has store "".
    std::vector<SlotAddress> takeAnnouncements() override;
    // A slot of another store is read or freed between AT+CPMS="<store>" and
    // AT+CPMS="<read store>" (each the first store alone, or all three where
    // the modem refuses that). A store the modem refuses to select is logged
    // once and not asked for again until the line is opened anew; its slots
    // stay unread and untouched.
    SlotRead readSlotAt(const SlotAddress& slot) override;
    void deleteSlotAt(const SlotAddress& slot) override;
    std::vector<DirectDelivery> takeDirectDeliveries() override;
    // AT+CNMA where the modem needs it (service 1), else nothing.
    void acknowledgeDelivery(const DirectDelivery& delivery) override;
    // Every how many storage checks the stores other than the read store
    // are listed too (and on the first check after each set-up).
    static constexpr int kAllStoresEvery = 20;

    // --- the network (phone/network_status.cpp) ---

    // Registration, signal and operator, as phone/network_status.h tells.
    NetworkStatus checkNetwork() override;
    // The "+CMS ERROR: <err>" code of the last exchange, or -1.
    int lastSendRefusal() override;
    // The "+CME ERROR: <err>" code of the last exchange, or -1.
    int lastSendCmeError() override;

    // --- the serial line ---

    // Takes the port's lock file, opens the line for this process alone
    // (TIOCEXCL) and sets it up; 0, or ends the process with status 255 and
    // "path: reason" on standard error when the device cannot be opened or
    // another running program holds its lock ("held by NAME (process PID),
    // lock file PATH"). Within reconnect, a device that cannot be opened
    // gives -1 instead.
    int openPort(const char* deviceFile, int speed);
    // Logs "Closing connection...", restores the terminal settings, discards
    // unsent and unread data and closes the line. 0.
    int closePort();
    // Writes `command` and a carriage return, waits at most
    // timings.commandTimeoutMs for a final result and returns the reply.
    const char* sendCommand(const char* command);
    // The same for a command that announces a PDU (AT+CMGS): the prompt
    // ends the wait too.
    const char* sendCommandAwaitingPrompt(const char* command);
    // Writes `pdu` and Ctrl-Z, waits at most timings.pduTimeoutMs for a final
    // result and returns the reply.
    const char* sendPdu(const char* pdu);
    // How the last exchange ended: Ending::kNone when it timed out.
    Ending lastEnding() const { return ending.kind; }
    // Empties the reply and clears the input flag.
    void clearReply();
    // The terminal speed constant for a speed in bit/s: 50 to 19200 as
    // listed in the source, any other number 38400.
    static speed_t speedCode(int speed);
    // The terminal speed constant the line is set to: the exact rate of
    // `options` when it names one the system offers, else speedCode(speed).
    static speed_t lineSpeedCode(int speed, const LineOptions& options);
    // The SIGIO handler: sets the process-wide input flag.
    static void onSerialInput(int signalNumber);

    bool isOpen();
    // The current reply (zero-terminated) and its length.
    const char* replyText() const { return reply; }
    int replyTextLength() const { return replyLength; }

    // BasicLockable: holds the link across several operations (see above).
    void lock() override { linkLock.lock(); }
    void unlock() override { linkLock.unlock(); }

  private:
    // Where input read from the line goes.
    enum class Keep { kInReply, kNothing };

    // --- the AT side ---

    // AT+CMGS for a TPDU of `tpduLength` octets, then `pdu` after the
    // prompt; the message reference, or -1.
    int submit(int tpduLength, const char* pdu);
    // The last exchange ended on OK.
    bool answeredOk() const;

    // --- the serial-line side ---

    const char* commandExchange(const char* command, bool promptAwaited);
    const char* exchange(const char* text, char terminator, int timeoutMs, bool promptAwaited);
    // Collects input into the reply until it holds an ending (see above), or
    // `timeoutMs` have passed, or (when above 0) the line was quiet for
    // `quietMs`; true on an ending. The reply is not emptied first.
    bool collectAnswer(int timeoutMs, bool promptAwaited, int quietMs = 0);
    // After an exchange that follows a timed-out one ended: when a second
    // ending comes within timings.quietMs, the first was the late answer and
    // is dropped from the reply.
    void preferLaterAnswer(bool promptAwaited);
    // Records how the exchange ended and calls the answer hook for an answer.
    void noteEnding();
    // Writes Escape, which ends a PDU entry the phone may be in, and waits
    // for its OK, or for the line to be quiet for timings.quietMs; what came
    // is dropped.
    void cancelPduEntry();
    // Reads and drops what is waiting on the line, without waiting.
    void setAsideWaitingInput();
    // Reads and drops input until the line was quiet for timings.quietMs, or
    // a command time-out passed.
    void setAsideUntilQuiet();
    // Takes input as it comes, for at most `timeoutMs` and, when `quietMs` is
    // above 0, until no input came for `quietMs`. True as soon as
    // `finished()` says so (asked first, and after every input taken).
    bool watchLine(int timeoutMs, int quietMs, Keep keep, const std::function<bool()>& finished);
    // Writes to the line, waiting for room at most a command time-out in all;
    // what the phone has not taken by then is dropped.
    void writeToLine(const char* data, size_t length);
    // Waits up to `ms` for input on the line, or just sleeps when the line is
    // closed or flooded; true when input should be taken.
    bool awaitInput(int ms);
    // Reads what is waiting (a bounded amount); the number of bytes read.
    // Every byte read goes through the indication scanner.
    long takeInput(Keep keep);
    // AT+CMGL=4 and AT+CPMS?, the two forms of the storage check.
    StorageCheck listStorage();
    StorageCheck countStorage();
    void appendToReply(const char* data, size_t length);
    void closeLine();
    void trace(const char* text);
    // Sleeps `ms`, going on after the input signal.
    void pause(int ms);
    // One of the link's own pauses (in connect, after a send): sleeps `ms`
    // and then calls the answer hook.
    void linkPause(int ms);
    void callAnswerHook();

    static std::atomic<int> inputPending;

    mutable std::recursive_mutex linkLock;
    std::function<void()> answerHook;
    std::function<void()> sendWaitHook;
    // A send's PDU wait is under way: the send-wait hook is called.
    bool inSendWait = false;
    // The answer of the last send left unanswered.
    LateSendWatch lateSend;
    const LogSink* log = nullptr;
    struct termios savedSettings;
    struct termios lineSettings;
    char reply[kReplySize];
    int replyLength = 0;
    ReplyEnding ending;  // of the last exchange, in the reply
    // The last exchange on the open line timed out: its answer may still come.
    bool answerMayFollow = false;
    // The last exchange followed one that timed out: it may have ended on
    // that one's late answer.
    bool followedTimeOut = false;
    int port = -1;
    // Bytes taken from the line in this wait, kept or not; a flood stops the
    // wait from polling the line and makes it sleep whole ticks.
    long inputTaken = 0;
    IndicationScanner indications;
    PortLock portLock;
    bool lockWarned = false;  // the lock folder could not be written: said once
    // While true, a full reply drops its oldest half instead of new input,
    // so that a long listing still ends on its final result.
    bool keepReplyTail = false;
    // The phone refused AT+CMGL=4 on this line: storage checks count instead.
    bool listingRefused = false;
    // What the network check learnt of the modem on this line.
    NetworkQueries networkQueries;

    // --- message stores and direct delivery (phone/modem_stores.cpp) ---

    void learnStores();
    // Selects `store` for reading and freeing; false (logged once) when the
    // modem refuses it.
    bool selectStore(const std::string& store);
    // The store to select for `slot`, or "" when it is the read store.
    std::string storeFor(const SlotAddress& slot) const;
    // Lists the stores other than the read store, when due (see checkStorage).
    void listOtherStores(StorageCheck& check);
    std::string readStore = "SM";
    std::vector<std::string> selected;       // as AT+CPMS? named them: read, write, receive
    std::vector<std::string> checkedStores;  // the read store first
    std::vector<std::string> refusedStores;
    bool acknowledging = false;
    // The hand-overs seen when the last AT+CNMA went out.
    unsigned long acknowledgedThrough = 0;
    int checksUntilAllStores = 0;

    // --- the set-up's state (phone/modem_setup.cpp) ---

    int setUp(const char* deviceFile, int speed, const char* const init[3], bool mayExit);
    // The dialogue of setUp on the opened line: its result as setUp's.
    int talkThroughSetUp(const char* deviceFile, const char* const init[3]);
    // A set-up is under way and its stop check asks it to end.
    bool setUpStopped() const;
    bool (*setUpStop)() = nullptr;
    // AT+CPIN? until the SIM is ready: true when it is.
    bool awaitSim();
    enum class Sent { kOk, kNoAnswer, kRefused, kBusy };
    // Sends `command` again while the SIM answers it busy, for at most
    // timings.setUpWaitMs; kBusy when it was still busy then. A refusal is
    // logged with its answer.
    Sent sendUntilNotBusy(const char* command);
    void logEvent(const std::string& text);
    // Counts the refusals in a row of commands that were accepted before.
    void countRefusal(const char* command);
    // The line hung up (POLLHUP, EIO, end of file): closes it at once.
    void lineHungUp();
    std::string pin;
    bool pinRefused = false;  // never entered again by this GsmModem
    std::string sim;
    std::string firstImei;
    bool inSetUp = false;
    bool exitWhenUnopenable = true;  // openPort ends the process, or returns -1
    LineOptions lineOptions;
    bool setUpDone = false;
    long refusalsInARow = 0;
    std::vector<std::string> acceptedCommands;
};

#endif  // TALVO_PHONE_GSM_MODEM_H_
