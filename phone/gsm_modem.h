// GsmModem: the phone link. It owns the serial line to the GSM phone or modem
// (raw 8-bit terminal set-up, signal-driven input, a 1024-byte reply buffer
// filled until a final result code or a time-out) and the AT operations the
// server uses: connect, readSlot, deleteSlot, sendMessage, disconnect.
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
//
// Waiting. The wait looks at the line at least every `timings.tickMs`, and
// sooner when input arrives (it waits on the descriptor itself, so it wakes
// even when the SIGIO went to another thread). `timings` is the seam through
// which tests shorten the 10 s and 19 s time-outs and the 2 s pauses; the
// daemon keeps the defaults.
#ifndef TALVO_PHONE_GSM_MODEM_H_
#define TALVO_PHONE_GSM_MODEM_H_

#include <termios.h>

#include <atomic>
#include <mutex>

#include "phone/gsm_timings.h"
#include "phone/sms_phone.h"

class LinkLog;
struct SmsMessage;

class GsmModem : public SmsPhone {
  public:
    static constexpr int kReplySize = 1024;  // at most 1023 characters and a zero byte
    static constexpr int kReadChunk = 255;
    static constexpr char kCtrlZ = 26;

    GsmModem();
    // Closes a line still open (unless another thread holds the link then).
    ~GsmModem();
    GsmModem(const GsmModem&) = delete;
    GsmModem& operator=(const GsmModem&) = delete;

    // Where close messages and the command trace go; may be null (nothing is logged).
    void setLog(const LinkLog* linkLog);

    GsmTimings timings;

    // --- the phone operations ---

    // Opens the line, wakes the phone with "AT" twice, sets PDU mode
    // (AT+CMGF=0) and sends the three initialisation texts. 1 when the phone
    // answered OK to the second AT and to AT+CMGF=0, else -1 (the line then
    // stays open). Ends the process (status 255) when the device cannot be opened.
    int connect(const char* deviceFile, int speed, const char* init1, const char* init2,
                const char* init3);
    // Reads SIM slot `slot` (AT+CMGR) and decodes it into `message`. Returns
    // what the slot held (kNothingUsable when nothing could be read). The
    // record is left as it was when the reply holds no PDU line.
    PduResult readSlot(int slot, const char* ownNumber, SmsMessage& message) override;
    // Frees SIM slot `slot` (AT+CMGD); the answer is not examined.
    void deleteSlot(int slot) override;
    // Sends `text` to `destination` (AT+CMGS, then the PDU after the prompt).
    // Returns the message reference the phone gave, or -1 when the message
    // was not accepted. Always pauses timings.pauseMs before returning.
    int sendMessage(const char* destination, const char* text, const char* serviceCenter,
                    int statusReport) override;
    // Closes the line, restoring the terminal settings it found.
    void disconnect();

    // --- the serial line ---

    // Opens and sets up the line; 0, or ends the process with status 255 and
    // "path: reason" on standard error when the device cannot be opened.
    int openPort(const char* deviceFile, int speed);
    // Logs "Closing connection...", restores the terminal settings, discards
    // unsent and unread data and closes the line. 0.
    int closePort();
    // Writes `command` and a carriage return, waits at most
    // timings.commandTimeoutMs for a final result and returns the reply.
    const char* sendCommand(const char* command);
    // Writes `pdu` and Ctrl-Z, waits at most timings.pduTimeoutMs and returns the reply.
    const char* sendPdu(const char* pdu);
    // Collects input into the reply until it holds a final result
    // ("\nOK\r", "\rOK\r", "\nERROR\r", the prompt "\n>", or "\n+CMS ERROR"
    // and one tick more for its number) or `timeoutMs` have passed.
    void waitForReply(int timeoutMs);
    // Empties the reply and clears the input flag.
    void clearReply();
    // The terminal speed constant for a speed in bit/s: 50 to 19200 as
    // listed in the source, any other number 38400.
    static speed_t speedCode(int speed);
    // The SIGIO handler: sets the process-wide input flag.
    static void onSerialInput(int signalNumber);

    bool isOpen();
    // The current reply (zero-terminated) and its length.
    const char* replyText() const { return reply; }
    int replyTextLength() const { return replyLength; }

    // BasicLockable: holds the link across several operations (see above).
    void lock() { linkLock.lock(); }
    void unlock() { linkLock.unlock(); }

  private:
    const char* exchange(const char* text, char terminator, int timeoutMs);
    // Writes to the line, waiting for room at most a command time-out in all;
    // what the phone has not taken by then is dropped.
    void writeToLine(const char* data, size_t length);
    // Waits up to `ms` for input on the line, or just sleeps when the line is
    // closed or flooded; true when input should be taken.
    bool awaitInput(int ms);
    void takeInput();
    void appendToReply(const char* data, size_t length);
    void closeLine();
    void trace(const char* text);
    // Sleeps `ms`, going on after the input signal.
    void pause(int ms);

    static std::atomic<int> inputPending;

    std::recursive_mutex linkLock;
    const LinkLog* log = nullptr;
    struct termios savedSettings;
    struct termios lineSettings;
    char reply[kReplySize];
    int replyLength = 0;
    int port = -1;
    // Bytes taken from the line in this exchange, kept or not; a flood stops
    // the wait from polling the line and makes it sleep whole ticks.
    long inputTaken = 0;
};

#endif  // TALVO_PHONE_GSM_MODEM_H_
