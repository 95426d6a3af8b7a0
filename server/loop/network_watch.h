// NetworkWatch: the polling loop's view of the modem's network, and the
// hold on the outbox while the modem cannot send.
//
// The network (registration, signal, operator; see phone/network_status.h)
// is checked on the first pass, then every pollInterval seconds, in both
// read modes; in readMode notify that falls on the passes that check the
// store. Each check that changed what is known is handed to the loop's
// listener (LoopEvents::networkChecked); a change of the registration or
// the operator, a signal that moved by kSignalLogStepDb or more or became
// known or unknown, is logged in one line.
//
// While the modem is known not to be registered (no state of +CREG or
// +CEREG home or roaming), the outbox is held: nothing is sent and no try
// is used; the log says so once, and again when sending resumes after a
// check found the modem registered. A modem that tells no registration
// holds nothing. A send refused with a "no network" cause (+CMS ERROR 331
// no network service, 332 network time-out, 500 unknown error, 38 network
// out of order) has the
// network checked at once: when the modem is then not registered, the
// message stays in the outbox without using a try, and the hold begins.
#ifndef TALVO_SERVER_LOOP_NETWORK_WATCH_H_
#define TALVO_SERVER_LOOP_NETWORK_WATCH_H_

#include <ctime>
#include <string>

#include "phone/network_status.h"
#include "server/loop/polling_context.h"

class NetworkWatch {
  public:
    // A smaller move of the signal is not logged (the status files have it).
    static constexpr int kSignalLogStepDb = 6;

    explicit NetworkWatch(int pollIntervalSeconds) : pollIntervalS(pollIntervalSeconds) {}

    // Checks the network when a check is due at `now`.
    void checkIfDue(const PollingContext& context, std::time_t now);
    // True while the outbox is held; logs the hold's beginning once.
    bool holdsOutbox(const PollingContext& context);
    // After a send the phone refused with +CMS ERROR `refusal` (-1: none):
    // true when the message is to stay in the outbox without using a try.
    bool keepsRefusedMessage(const PollingContext& context, int refusal);

    const NetworkStatus& status() const { return known; }

  private:
    void check(const PollingContext& context);

    int pollIntervalS;
    bool checked = false;
    std::time_t lastCheck = 0;
    NetworkStatus known;
    NetworkStatus logged;
    bool everLogged = false;
    bool holding = false;  // the hold was logged and has not ended yet
};

// One line for the event log: "Network: home, signal -73 dBm, operator NAME",
// "not known" for each part not known.
std::string networkLogText(const NetworkStatus& status);
// The words of a registration state, as the status file gives them: "not
// registered", "home", "searching", "denied", "unknown", "roaming".
const char* registrationWords(Registration registration);

#endif  // TALVO_SERVER_LOOP_NETWORK_WATCH_H_
