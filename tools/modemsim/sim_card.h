// SimCard: the simulated modem's SIM as AT+CPIN sees it (3GPP TS 27.007
// 8.3): busy for a while after power-on, then ready, or waiting for its PIN.
// Three wrong PINs in a row leave it waiting for the PUK; AT+CPIN="<puk>",
// "<new pin>" unblocks it and makes <new pin> its PIN. Ten wrong PUKs block
// it for good. The attempt counters and a PIN changed by the PUK belong to
// the card and outlive a restart of the modem; the PIN entry does not.
#ifndef TALVO_TOOLS_MODEMSIM_SIM_CARD_H_
#define TALVO_TOOLS_MODEMSIM_SIM_CARD_H_

#include <chrono>
#include <string>

namespace modemsim {

class SimCard {
  public:
    using TimePoint = std::chrono::steady_clock::time_point;
    static constexpr int kPinAttempts = 3;
    static constexpr int kPukAttempts = 10;

    enum class State {
        kBusy,     // still starting up
        kReady,    // no PIN needed, or the PIN was given
        kPin,      // waiting for the PIN
        kPuk,      // waiting for the PUK (three wrong PINs)
        kBlocked,  // ten wrong PUKs
    };

    // What AT+CPIN=<argument> did.
    enum class Entry {
        kAccepted,
        kWrong,          // wrong PIN or PUK: one attempt fewer
        kPukNeeded,      // a PIN alone while the card waits for its PUK
        kNotNeeded,      // the card is ready: nothing to enter
        kBusy,           // still starting up
        kBlocked,
        kBadArgument,    // not "<pin>" or "<puk>","<new pin>"
    };

    // Power-on (or a restart): busy for `busySeconds` from `now`, then
    // waiting for `pin` (none when empty), unless the card waits for its
    // PUK or is blocked. A PIN set by the PUK replaces `pin`.
    void powerOn(TimePoint now, int busySeconds, const std::string& pin, const std::string& puk);

    State state(TimePoint now) const;
    Entry enter(const std::string& argument, TimePoint now);
    int pinAttemptsLeft() const { return pinLeft; }
    int pukAttemptsLeft() const { return pukLeft; }

  private:
    TimePoint busyUntil;
    std::string pin;
    std::string puk;
    bool pinReplaced = false;
    bool pinGiven = false;
    int pinLeft = kPinAttempts;
    int pukLeft = kPukAttempts;
};

}  // namespace modemsim

#endif  // TALVO_TOOLS_MODEMSIM_SIM_CARD_H_
