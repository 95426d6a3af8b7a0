/*
 * Holds the SIM's PIN and PUK rules. powerOn() starts a busy window and loads the PIN and PUK.
 * state() derives the current state from the clock, the counters and the PIN entry in a fixed
 * order of precedence. enter() checks an AT+CPIN argument against that state and moves the
 * counters, so the next state() call sees the result.
 */
#include "tools/modemsim/sim_card.h"

#include <vector>

namespace modemsim {

namespace {

// "1234", "\"1234\"" or "\"12345678\",\"1234\"": the fields without their quotes.
bool splitArgument(const std::string& argument, std::vector<std::string>* fields) {
    std::string field;
    bool quoted = false;
    for (char c : argument) {
        if (c == '"') {
            // A quote toggles quoting, so a comma between quotes stays in the field. For
            // "\"12345678\",\"1234\"" the fields are {"12345678", "1234"}.
            quoted = !quoted;
        } else if (c == ',' && !quoted) {
            fields->push_back(field);
            field.clear();
        } else {
            field.push_back(c);
        }
    }
    fields->push_back(field);
    // This rejects an unbalanced quote or more than two fields. An empty argument yields one empty
    // field, which the digit check then rejects.
    if (quoted || fields->size() > 2) return false;
    for (const std::string& each : *fields) {
        if (each.empty() || each.find_first_not_of("0123456789") != std::string::npos) return false;
    }
    return true;
}

}  // namespace

void SimCard::powerOn(TimePoint now, int busySeconds, const std::string& newPin,
                      const std::string& newPuk) {
    busyUntil = now + std::chrono::seconds(busySeconds);
    // A PIN set through the PUK survives power-on and overrides the configured one.
    if (!pinReplaced) pin = newPin;
    puk = newPuk;
    // Each power-on forgets the PIN entry but keeps both attempt counters.
    pinGiven = false;
}

SimCard::State SimCard::state(TimePoint now) const {
    if (now < busyUntil) return State::kBusy;
    // Blocked is checked before PUK, because a blocked card also has pinLeft at 0.
    if (pukLeft == 0) return State::kBlocked;
    if (pinLeft == 0) return State::kPuk;
    // An empty PIN means the card is ready without any entry.
    if (pin.empty() || pinGiven) return State::kReady;
    return State::kPin;
}

SimCard::Entry SimCard::enter(const std::string& argument, TimePoint now) {
    std::vector<std::string> fields;
    State before = state(now);
    if (before == State::kBusy) return Entry::kBusy;
    if (before == State::kBlocked) return Entry::kBlocked;
    // The argument is checked only after busy and blocked, so a malformed argument to a busy card
    // still gets kBusy. A ready card given a malformed argument gets kBadArgument, not kNotNeeded.
    if (!splitArgument(argument, &fields)) return Entry::kBadArgument;
    if (before == State::kReady) return Entry::kNotNeeded;
    if (before == State::kPin) {
        if (fields.size() != 1) return Entry::kBadArgument;
        if (fields[0] != pin) {
            // When pinLeft reaches 0, state() reports kPuk from then on.
            --pinLeft;
            return Entry::kWrong;
        }
        pinLeft = kPinAttempts;
        pinGiven = true;
        return Entry::kAccepted;
    }
    // While the card waits for its PUK, a lone field costs no attempt.
    if (fields.size() != 2) return Entry::kPukNeeded;
    if (fields[0] != puk) {
        --pukLeft;
        return Entry::kWrong;
    }
    // A correct PUK resets both counters and leaves the card ready with the new PIN.
    pin = fields[1];
    pinReplaced = true;
    pinGiven = true;
    pinLeft = kPinAttempts;
    pukLeft = kPukAttempts;
    return Entry::kAccepted;
}

}  // namespace modemsim
