// LoopEvents: what the polling loop tells the rest of the daemon as it
// works: a message file filed under its final name, a send the phone
// accepted or refused, a pass beginning, a change of the modem's network. The event hooks, the status
// counters and the service watchdog listen; the phases know none of them.
//
// A message event comes only once its file is complete on disk under its
// final path, so a listener may hand that path to another program at once.
// The calls come on the loop's thread and must return quickly: a listener
// that has slow work to do queues it.
#ifndef TALVO_SERVER_LOOP_LOOP_EVENTS_H_
#define TALVO_SERVER_LOOP_LOOP_EVENTS_H_

#include <initializer_list>
#include <vector>

struct NetworkStatus;
struct SmsMessage;

// The message events, named as the keys of the [hooks] settings group.
enum class MessageEvent {
    kReceived,  // a received message filed in the inbox
    kReport,    // a delivery report filed in the received folder
    kSent,      // a message the phone accepted, filed in the sent folder
    kFailed,    // a message given up, moved to the deleted folder
    // Delivery tracking: a sent message finally reported (its sent file the
    // path), once each.
    kDelivered,    // every part delivered
    kUndelivered,  // a part failed for good
};
constexpr int kMessageEventCount = 6;
// "received", "report", "sent", "failed", "delivered", "undelivered".
const char* messageEventName(MessageEvent event);

class LoopEvents {
  public:
    virtual ~LoopEvents() = default;

    // `path` is the file's final path; `number` the other party: the sender
    // of a received message, the number a report is about, the recipient
    // of a sent or failed message.
    virtual void messageFiled(MessageEvent /*event*/, const char* /*path*/,
                              const char* /*number*/) {}
    // Delivery tracking: a delivery report filed at `path`, matched to the
    // sent file `sentPath`, whose message is now `delivery` ("delivered",
    // "pending", "failed"); both "" when it matched no sent message. Comes
    // instead of messageFiled(kReport, ...), which it is taken for unless
    // overridden.
    virtual void reportFiled(const char* path, const char* number, const char* /*sentPath*/,
                             const char* /*delivery*/) {
        messageFiled(MessageEvent::kReport, path, number);
    }
    // The phone was asked to send a message and accepted it, or not.
    virtual void sendAttempted(bool /*accepted*/) {}
    // A pass of the polling loop begins.
    virtual void passBegins() {}
    // A check of the modem's network found `status`, other than before.
    virtual void networkChecked(const NetworkStatus& /*status*/) {}
};

// A listener that ignores everything: the default of a PollingContext.
LoopEvents& ignoredLoopEvents();

// After an outbox message was filed at `filedAs`: a message the phone
// accepted is sent, one given up (filed in the deleted folder: its tries
// used up or refused for good) failed; one that waits for another try is
// no event.
void reportOutgoingFiled(LoopEvents& events, bool accepted, bool givenUp, const SmsMessage& record,
                         const char* filedAs);

// Hands every event to each of its listeners, in order.
class LoopEventsFanout : public LoopEvents {
  public:
    LoopEventsFanout(std::initializer_list<LoopEvents*> listeners) : listeners(listeners) {}

    void messageFiled(MessageEvent event, const char* path, const char* number) override;
    void reportFiled(const char* path, const char* number, const char* sentPath,
                     const char* delivery) override;
    void sendAttempted(bool accepted) override;
    void passBegins() override;
    void networkChecked(const NetworkStatus& status) override;

  private:
    std::vector<LoopEvents*> listeners;
};

#endif  // TALVO_SERVER_LOOP_LOOP_EVENTS_H_
