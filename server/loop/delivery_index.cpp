/*
 * Normalises phone numbers so that two spellings of one recipient compare equal, maps report
 * status codes to part states, combines part states into a message state, and keeps the bounded
 * deque of sent messages that reports are matched against. add trims the deque first by count and
 * then by age; match prunes by age before it searches from the newest message back. As a result,
 * match never returns a message older than the window at the time it is given.
 */
#include "server/loop/delivery_index.h"

#include <algorithm>

namespace {

constexpr size_t kLeastMatchedDigits = 7;

struct NumberForm {
    bool international = false;
    bool national = false;  // began with a single trunk 0
    std::string digits;     // without "+", "00" or the trunk 0
    bool valid = false;
};

// A "+" counts only before any digit and only once; any character other than digits, blanks,
// dashes, dots and brackets makes the form invalid. Example: "0036 30 1234567" gives international
// digits 36301234567.
NumberForm formOf(const std::string& number) {
    NumberForm form;
    std::string digits;
    bool plus = false;
    for (char c : number) {
        if (c >= '0' && c <= '9') {
            digits += c;
        } else if (c == '+' && digits.empty() && !plus) {
            plus = true;
        } else if (c != ' ' && c != '-' && c != '.' && c != '(' && c != ')') {
            return form;  // not a phone number
        }
    }
    if (digits.empty()) return form;
    form.valid = true;
    if (plus) {
        form.international = true;
    } else if (digits.compare(0, 2, "00") == 0) {
        form.international = true;
        digits.erase(0, 2);
    } else if (digits[0] == '0') {
        form.national = true;
        digits.erase(0, 1);
    }
    form.digits = digits;
    return form;
}

bool endsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

const char* deliveryStateName(DeliveryState state) {
    switch (state) {
        case DeliveryState::kNone:
            return "";
        case DeliveryState::kPending:
            return "pending";
        case DeliveryState::kDelivered:
            return "delivered";
        case DeliveryState::kFailed:
            return "failed";
    }
    return "";
}

DeliveryState partStateOf(int status) {
    if (status >= 0x00 && status <= 0x1F) return DeliveryState::kDelivered;
    if (status >= 0x20 && status <= 0x3F) return DeliveryState::kPending;
    return DeliveryState::kFailed;
}

// A failed part ends the loop at once; a kNone part clears `all` without setting `any`. Example:
// {delivered, none, delivered} gives all false and any true, so kPending.
DeliveryState messageState(const std::vector<DeliveryState>& parts) {
    if (parts.empty()) return DeliveryState::kNone;
    bool all = true, any = false;
    for (DeliveryState part : parts) {
        if (part == DeliveryState::kFailed) return DeliveryState::kFailed;
        all = all && part == DeliveryState::kDelivered;
        any = any || part != DeliveryState::kNone;
    }
    if (all) return DeliveryState::kDelivered;
    return any ? DeliveryState::kPending : DeliveryState::kNone;
}

bool sameRecipient(const std::string& one, const std::string& other) {
    const NumberForm a = formOf(one), b = formOf(other);
    if (!a.valid || !b.valid) return false;
    if (a.international == b.international && a.national == b.national)
        return a.digits == b.digits;
    // One national, one international: the national digits end the other.
    const NumberForm& national = a.national ? a : b;
    const NumberForm& international = a.international ? a : b;
    // Reached when one number is plain (no "+", "00" or trunk 0): the digits are compared as they
    // stand, so +36301234567 matches 36301234567.
    if (!national.national || !international.international) return a.digits == b.digits;
    // Example: 01701234567 leaves 1701234567 (ten digits), which ends 491701234567, so they match.
    return national.digits.size() >= kLeastMatchedDigits &&
           endsWith(international.digits, national.digits);
}

void DeliveryIndex::add(TrackedMessage message, std::time_t now) {
    // Parts whose count differs from the references' count are replaced by one kNone per part, so
    // states read from a file that disagree are dropped.
    if (message.parts.size() != message.references.size())
        message.parts.assign(message.references.size(), DeliveryState::kNone);
    messages.push_back(std::move(message));
    while (messages.size() > maxMessages) messages.pop_front();
    prune(now);
}

void DeliveryIndex::prune(std::time_t now) {
    // Oldest first, but a message found at start may be older than one
    // added after it: drop every one out of the window.
    messages.erase(std::remove_if(messages.begin(), messages.end(),
                                  [&](const TrackedMessage& message) {
                                      // Only messages strictly older than the window go: one
                                      // exactly window seconds old still matches.
                                      return now - message.sentAt > window;
                                  }),
                   messages.end());
}

TrackedMessage* DeliveryIndex::match(const std::string& recipient, int reference,
                                     std::time_t now, size_t* part) {
    prune(now);
    for (auto it = messages.rbegin(); it != messages.rend(); ++it) {
        // Finished messages are skipped, so a reused reference on a recipient falls to the next
        // older message that is still unfinished.
        if (it->finished() || !sameRecipient(it->recipient, recipient)) continue;
        for (size_t index = 0; index < it->references.size(); ++index) {
            const std::vector<int>& references = it->references[index];
            if (std::find(references.begin(), references.end(), reference) == references.end())
                continue;
            *part = index;
            return &*it;
        }
    }
    return nullptr;
}
