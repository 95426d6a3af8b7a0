// The delivery index: the sent messages that still wait for their delivery
// reports (delivery tracking, reportWindow), so that a report received finds
// the message it is about.
//
// A report matches the newest message in the index that went to the same
// recipient (sameRecipient below), had a part accepted under the report's
// reference, is not finally reported yet, and was sent within the window.
// Each part's state follows the reports on it (partStateOf): the message is
// delivered once every part is, failed once any part failed for good, and
// pending otherwise (messageState).
//
// Bounded: at most `maxMessages` messages (the oldest go first) and none
// older than the window (pruned as messages are added and reports come).
#ifndef TALVO_SERVER_LOOP_DELIVERY_INDEX_H_
#define TALVO_SERVER_LOOP_DELIVERY_INDEX_H_

#include <cstddef>
#include <ctime>
#include <deque>
#include <string>
#include <vector>

enum class DeliveryState {
    kNone,       // no report yet
    kPending,    // a temporary error, the service centre still trying
    kDelivered,  // received by the recipient
    kFailed,     // a permanent error, or a temporary one the centre gave up on
};

// "delivered", "pending", "failed" ("" for kNone).
const char* deliveryStateName(DeliveryState state);

// A report's TP-ST (0-255) as a part's state: 0x00-0x1F delivered,
// 0x20-0x3F pending, 0x40-0x7F and the reserved 0x80-0xFF failed.
DeliveryState partStateOf(int status);

// A message's state from its parts': kFailed when any part failed,
// kDelivered when every part was delivered, kNone when no part has a
// report, kPending otherwise.
DeliveryState messageState(const std::vector<DeliveryState>& parts);

// True when the numbers are the same recipient. Blanks, dashes, dots and
// brackets are ignored; "+" or "00" begins an international number; a
// national number (one leading 0: 0170 1234567, 06 30 1234567) is the same
// as an international one that ends with its digits after that 0, when at
// least seven digits remain; two numbers of the same form must be equal.
bool sameRecipient(const std::string& one, const std::string& other);

struct TrackedMessage {
    std::string name;       // the sent file's name
    std::string recipient;  // as the file gives it
    // Per part, every reference it was accepted under (References line).
    std::vector<std::vector<int>> references;
    std::vector<DeliveryState> parts;  // per part
    std::time_t sentAt = 0;            // wall-clock seconds

    DeliveryState state() const { return messageState(parts); }
    bool finished() const {
        const DeliveryState now = state();
        return now == DeliveryState::kDelivered || now == DeliveryState::kFailed;
    }
};

class DeliveryIndex {
  public:
    static constexpr size_t kDefaultMaxMessages = 10000;

    DeliveryIndex(std::time_t windowSeconds, size_t maxMessages = kDefaultMaxMessages)
        : window(windowSeconds), maxMessages(maxMessages) {}

    // Adds a message just sent (or found at start, oldest first); its parts
    // take the size of its references when it has none.
    void add(TrackedMessage message, std::time_t now);

    // The message and part a report on `reference` to `recipient` is
    // about, at `now`; nullptr when none.
    TrackedMessage* match(const std::string& recipient, int reference, std::time_t now,
                          size_t* part);

    // Drops what is older than the window.
    void prune(std::time_t now);
    size_t size() const { return messages.size(); }

  private:
    std::time_t window;
    size_t maxMessages;
    std::deque<TrackedMessage> messages;  // oldest first
};

#endif  // TALVO_SERVER_LOOP_DELIVERY_INDEX_H_
