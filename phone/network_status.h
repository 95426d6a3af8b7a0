// NetworkStatus: what the modem says of its network: registration, signal
// and operator, each possibly not known. NetworkQueries: what a modem on the
// open line has shown it does not answer, so that it is not asked again
// until the line is opened anew, and whether the operator's name form has
// been asked for on this line.
//
// GsmModem::checkNetwork (phone/network_status.cpp) asks, on one check:
//   - AT+COPS=3,0 once per line opened, so that AT+COPS? names the operator
//     in long alphanumeric form; its answer is not examined;
//   - the registration: AT+CREG? and, on a modem that knows it (LTE),
//     AT+CEREG?, the better state of the two. The one that said registered
//     last is asked first; when it says home, the other is not asked;
//   - the signal: AT+CSQ;
//   - the operator: AT+COPS?, on the first check of a line, when the
//     registration changed and while a registered modem's operator is not
//     known.
// A command the modem refuses (ERROR, COMMAND NOT SUPPORT, +CME ERROR 3 or
// 4: not allowed, not supported) is not sent again on that line. A command
// left unanswered ends the check: what it had not learnt yet is not known,
// and the next check asks again (AT+COPS=3,0 too when it went unanswered). A
// modem that answers neither registration query leaves the registration not
// known.
#ifndef TALVO_PHONE_NETWORK_STATUS_H_
#define TALVO_PHONE_NETWORK_STATUS_H_

#include <optional>
#include <string>

#include "phone/network_replies.h"

struct NetworkStatus {
    std::optional<Registration> registration;  // nothing: not known
    std::optional<int> signalDbm;              // nothing: not known
    std::string operatorName;                  // "": not known

    // Known, and neither home nor roaming: nothing can be sent.
    bool knownUnregistered() const { return registration && !isRegistered(*registration); }
    bool operator==(const NetworkStatus& other) const {
        return registration == other.registration && signalDbm == other.signalDbm &&
               operatorName == other.operatorName;
    }
    bool operator!=(const NetworkStatus& other) const { return !(*this == other); }
};

struct NetworkQueries {
    bool operatorFormatAsked = false;
    bool cregRefused = false;
    bool ceregRefused = false;
    bool csqRefused = false;
    bool copsRefused = false;
    bool epsFirst = false;  // AT+CEREG? said registered last: asked first
    // The last check's registration and operator on this line.
    bool checked = false;
    std::optional<Registration> registration;
    std::string operatorName;
};

#endif  // TALVO_PHONE_NETWORK_STATUS_H_
