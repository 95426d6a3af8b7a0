/*
 * Keeps the polling loop's view of the modem's network and the outbox hold. checkIfDue limits
 * checks to one per poll interval, and check does the work: it asks the phone, logs a notable
 * change, hands any change to the listener and ends a hold once the modem is no longer known to be
 * unregistered. holdsOutbox begins the hold, logging it once, and keepsRefusedMessage re-checks
 * after a network-cause refusal before asking holdsOutbox. The fields known (last status seen),
 * logged (last status logged) and holding are shared across these calls.
 */
#include "server/loop/network_watch.h"

#include <cstdlib>

namespace {

// The causes a modem gives a send it cannot make for want of a network:
// 331 no network service, 332 network time-out, 500 unknown error (what
// many modems answer then), and the network's own 38, network out of order.
bool isNetworkRefusal(int refusal) {
    return refusal == 331 || refusal == 332 || refusal == 500 || refusal == 38;
}

// A change worth a line in the event log.
bool worthLogging(const NetworkStatus& before, const NetworkStatus& now) {
    // A change of registration or operator is always logged.
    if (before.registration != now.registration || before.operatorName != now.operatorName) {
        return true;
    }
    // A signal that became known or unknown is logged.
    if (before.signalDbm.has_value() != now.signalDbm.has_value()) return true;
    // Measured from the last logged signal, not the last seen, so small moves add up: logged -73,
    // then -69 is 4 dB (no line), then -67 is 6 dB (logged). Both unknown gives false.
    return before.signalDbm &&
           std::abs(*before.signalDbm - *now.signalDbm) >= NetworkWatch::kSignalLogStepDb;
}

}  // namespace

const char* registrationWords(Registration registration) {
    switch (registration) {
        case Registration::kNotRegistered: return "not registered";
        case Registration::kHome: return "home";
        case Registration::kSearching: return "searching";
        case Registration::kDenied: return "denied";
        case Registration::kUnknown: return "unknown";
        case Registration::kRoaming: return "roaming";
    }
    return "unknown";
}

std::string networkLogText(const NetworkStatus& status) {
    std::string text = "Network: ";
    // Each part falls back on its own, so an empty status gives "Network: registration not known,
    // signal not known, operator not known".
    text += status.registration ? registrationWords(*status.registration) : "registration not known";
    text += status.signalDbm ? ", signal " + std::to_string(*status.signalDbm) + " dBm"
                             : ", signal not known";
    text += status.operatorName.empty() ? ", operator not known"
                                        : ", operator " + status.operatorName;
    return text;
}

void NetworkWatch::checkIfDue(const PollingContext& context, std::time_t now) {
    // Due on the first call, after the interval (interval 30, last check at 1000: 1029 is not due,
    // 1030 is), or when the clock went back.
    const bool due = !checked || now - lastCheck >= pollIntervalS || now < lastCheck;
    // A stop request skips the check without moving lastCheck, so the next call is still due.
    if (!due || context.stopRequested()) return;
    checked = true;
    lastCheck = now;
    check(context);
}

void NetworkWatch::check(const PollingContext& context) {
    NetworkStatus found = context.phone.checkNetwork();
    if (!everLogged || worthLogging(logged, found)) {
        context.log.event(networkLogText(found));
        logged = found;
        everLogged = true;
    }
    // Compared with the last status seen, so every change reaches the listener, small signal moves
    // included; an unchanged status does not.
    const bool changed = found != known;
    known = found;
    if (changed) context.events.networkChecked(known);
    // The hold ends only here, which is why keepsRefusedMessage checks before calling holdsOutbox.
    if (holding && !known.knownUnregistered()) {
        holding = false;
        context.log.event(known.registration
                              ? "Sending resumes: the modem is registered to a network"
                              : "Sending resumes: the modem's registration is not known");
    }
}

bool NetworkWatch::holdsOutbox(const PollingContext& context) {
    if (!known.knownUnregistered()) return false;
    if (!holding) {
        holding = true;
        context.log.event(std::string("Outbox held: the modem is not registered to a network (") +
                          registrationWords(*known.registration) +
                          "); nothing is sent and no try is used until it registers");
    }
    return true;
}

bool NetworkWatch::keepsRefusedMessage(const PollingContext& context, int refusal) {
    // Other refusals return at once, without asking the phone.
    if (!isNetworkRefusal(refusal)) return false;
    check(context);
    return holdsOutbox(context);
}
